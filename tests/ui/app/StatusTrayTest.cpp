#include "app/StatusTray.h"

#include "app/SupportLink.h"
#include "app/TrayIconImage.h"
#include "ui/BrandInfo.h"
#include "ui/BrandPalette.h"
#include "ui/ControllerTest.h"

#include <QDBusConnection>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QUrl>

#include <gmock/gmock.h>

using parlino::AppState;
using parlino::AppStatus;

namespace {

using StatusTray = parlino::testing::ControllerTest;

// Receives the links the application asks the desktop to open.
class LinkCatcher : public QObject {
    Q_OBJECT
public:
    LinkCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open"); }
    ~LinkCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url); }
};

TEST_F(StatusTray, TheTrayIconsTooltipIsTheStatusLineAndFollowsIt) {
    AppState& state = *this->state;
    parlino::StatusTray tray(state);

    // The test services run a tray host.
    ASSERT_TRUE(tray.usesTrayIcon());
    auto* icon = tray.findChild<QSystemTrayIcon*>();
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->isVisible());
    EXPECT_FALSE(icon->icon().isNull());
    EXPECT_EQ(icon->toolTip(), QStringLiteral("Preparing Parlino..."));

    parlino::AppStateTestAccess::setStatus(
        state, AppStatus::downloading(QStringLiteral("Parakeet TDT v3"), 0.29));
    EXPECT_EQ(icon->toolTip(), QStringLiteral("Downloading Parakeet TDT v3... 29%"));
    parlino::AppStateTestAccess::setStatus(state, AppStatus::plain(AppStatus::Kind::recovered));
    EXPECT_EQ(icon->toolTip(), state.statusText());
}

// The colour of the icon's dot (grid point 13.32, 13.32 of 18) when drawn at 18 pixels.
QColor dotColour(const QSystemTrayIcon& icon) {
    return icon.icon().pixmap(QSize(18, 18), 1.0).toImage().pixelColor(13, 13);
}

TEST_F(StatusTray, TheTrayIconSwitchesToItsRecordingVariantWhileRecording) {
    AppState& state = *this->state;
    parlino::StatusTray tray(state);
    auto* icon = tray.findChild<QSystemTrayIcon*>();
    ASSERT_NE(icon, nullptr);

    // Idle: the dot is cut out of the tile and shows the rim's tone.
    const QColor idleDot = parlino::trayIconRimColor(parlino::trayForegroundColor());
    EXPECT_EQ(dotColour(*icon), idleDot);
    parlino::AppStateTestAccess::setRecording(state, true, false);
    EXPECT_EQ(dotColour(*icon).rgba(), parlino::BrandPalette::coral().rgba());
    parlino::AppStateTestAccess::setRecording(state, false, false);
    EXPECT_EQ(dotColour(*icon), idleDot);
}

// Holds the name of a StatusNotifierWatcher on the session bus (the test services' private one)
// for its span, as a desktop whose tray speaks StatusNotifierItem does.
class StatusNotifierWatcherName {
public:
    StatusNotifierWatcherName()
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName)) {
        EXPECT_TRUE(m_bus.registerService(serviceName));
    }
    ~StatusNotifierWatcherName() {
        m_bus.unregisterService(serviceName);
        QDBusConnection::disconnectFromBus(connectionName);
    }

private:
    static inline const QString connectionName = QStringLiteral("fake-watcher");
    static inline const QString serviceName = QStringLiteral("org.kde.StatusNotifierWatcher");
    QDBusConnection m_bus;
};

TEST_F(StatusTray, AStatusNotifierWatcherOnTheSessionBusMakesTheHostOneThatRecolours) {
    EXPECT_FALSE(parlino::statusNotifierHostAvailable());
    {
        StatusNotifierWatcherName watcher;
        EXPECT_TRUE(parlino::statusNotifierHostAvailable());
    }
    EXPECT_FALSE(parlino::statusNotifierHostAvailable());
}

// An icon theme in a temporary folder, made the application's for the test's span.
class IconTheme {
public:
    explicit IconTheme(bool withSymbolicIcon)
        : m_searchPaths(QIcon::themeSearchPaths())
        , m_themeName(QIcon::themeName()) {
        QDir root(m_dir.path());
        root.mkpath(QStringLiteral("hicolor/scalable/apps"));
        write(root.filePath(QStringLiteral("hicolor/index.theme")),
              "[Icon Theme]\nName=Hicolor\nDirectories=scalable/apps\n\n"
              "[scalable/apps]\nSize=16\nMinSize=8\nMaxSize=512\nType=Scalable\n");
        if (withSymbolicIcon)
            write(root.filePath(QStringLiteral("hicolor/scalable/apps/") +
                                QString::fromLatin1(parlino::symbolicTrayIconName) +
                                QStringLiteral(".svg")),
                  "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'>"
                  "<rect x='1' y='1' width='14' height='14' rx='4' fill='#bebebe'/></svg>");
        QIcon::setThemeSearchPaths({m_dir.path()});
        QIcon::setThemeName(QStringLiteral("hicolor"));
    }
    ~IconTheme() {
        QIcon::setThemeSearchPaths(m_searchPaths);
        QIcon::setThemeName(m_themeName);
    }

private:
    static void write(const QString& path, const char* text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QTemporaryDir m_dir;
    QStringList m_searchPaths;
    QString m_themeName;
};

// A host that speaks StatusNotifierItem gets the installed symbolic icon by its theme name (Qt's
// tray sends the name, and the host recolours the icon for its panel); any other host, or a
// theme without the icon, gets the drawn icon. The recording icon is always drawn.
TEST_F(StatusTray, TheIdleIconIsTheThemesSymbolicIconOnlyForAStatusNotifierHost) {
    const QString symbolic = QString::fromLatin1(parlino::symbolicTrayIconName);
    {
        IconTheme theme(true);
        EXPECT_EQ(parlino::idleTrayIcon(true).name(), symbolic);
        EXPECT_TRUE(parlino::idleTrayIcon(false).name().isEmpty());
        EXPECT_FALSE(parlino::idleTrayIcon(false).isNull());
    }
    {
        // The tray as the application builds it.
        IconTheme theme(true);
        StatusNotifierWatcherName watcher;
        parlino::StatusTray tray(*state);
        auto* icon = tray.findChild<QSystemTrayIcon*>();
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->icon().name(), symbolic);
        parlino::AppStateTestAccess::setRecording(*state, true, false);
        EXPECT_TRUE(icon->icon().name().isEmpty());
        EXPECT_EQ(dotColour(*icon).rgba(), parlino::BrandPalette::coral().rgba());
        parlino::AppStateTestAccess::setRecording(*state, false, false);
        EXPECT_EQ(icon->icon().name(), symbolic);
    }
    {
        IconTheme theme(false);
        const QIcon drawn = parlino::idleTrayIcon(true);
        EXPECT_TRUE(drawn.name().isEmpty());
        EXPECT_EQ(drawn.pixmap(QSize(18, 18), 1.0).toImage().pixelColor(13, 13),
                  parlino::trayIconRimColor(parlino::trayForegroundColor()));
    }
}

// The tray menu is the application's menu: "Settings…", "Help ▸ Parlino Support" and, after a
// separator, "Quit Parlino".
TEST_F(StatusTray, TheTrayMenuOpensTheSettingsTheSupportLinkAndQuits) {
    parlino::StatusTray tray(*state);
    auto* icon = tray.findChild<QSystemTrayIcon*>();
    ASSERT_NE(icon, nullptr);
    ASSERT_NE(icon->contextMenu(), nullptr);

    const QList<QAction*> entries = icon->contextMenu()->actions();
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries[0]->text(), QString::fromUtf8("Settings\u2026"));
    QSignalSpy settingsRequested(&tray, &parlino::StatusTray::settingsRequested);
    QSignalSpy quitRequested(&tray, &parlino::StatusTray::quitRequested);
    entries[0]->trigger();
    EXPECT_EQ(settingsRequested.count(), 1);
    EXPECT_EQ(quitRequested.count(), 0);

    EXPECT_EQ(entries[1]->text(), QStringLiteral("Help"));
    QMenu* help = entries[1]->menu();
    ASSERT_NE(help, nullptr);
    ASSERT_EQ(help->actions().size(), 1);
    EXPECT_EQ(help->actions()[0]->text(), QStringLiteral("Parlino Support"));

    LinkCatcher links;
    help->actions()[0]->trigger();
    EXPECT_EQ(links.opened, QList<QUrl>{parlino::BrandInfo::supportURL()});
    EXPECT_EQ(parlino::BrandInfo::supportURL().scheme(), QStringLiteral("https"));

    EXPECT_TRUE(entries[2]->isSeparator());
    EXPECT_EQ(entries[3]->text(), QStringLiteral("Quit Parlino"));
    entries[3]->trigger();
    EXPECT_EQ(quitRequested.count(), 1);
    EXPECT_EQ(settingsRequested.count(), 1);
}

} // namespace

#include "StatusTrayTest.moc"
