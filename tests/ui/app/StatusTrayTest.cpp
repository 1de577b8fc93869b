#include "app/StatusTray.h"

#include "app/SupportLink.h"
#include "ui/BrandInfo.h"
#include "ui/BrandPalette.h"
#include "ui/ControllerTest.h"

#include <QDesktopServices>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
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

    // Idle: the dot is a hole in the tile.
    EXPECT_EQ(dotColour(*icon).alpha(), 0);
    parlino::AppStateTestAccess::setRecording(state, true, false);
    EXPECT_EQ(dotColour(*icon).rgba(), parlino::BrandPalette::coral().rgba());
    parlino::AppStateTestAccess::setRecording(state, false, false);
    EXPECT_EQ(dotColour(*icon).alpha(), 0);
}

TEST_F(StatusTray, TheTrayMenuOpensTheSettingsAndItsHelpTheSupportLink) {
    parlino::StatusTray tray(*state);
    auto* icon = tray.findChild<QSystemTrayIcon*>();
    ASSERT_NE(icon, nullptr);
    ASSERT_NE(icon->contextMenu(), nullptr);

    const QList<QAction*> entries = icon->contextMenu()->actions();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0]->text(), QString::fromUtf8("Settings\u2026"));
    QSignalSpy settingsRequested(&tray, &parlino::StatusTray::settingsRequested);
    entries[0]->trigger();
    EXPECT_EQ(settingsRequested.count(), 1);

    EXPECT_EQ(entries[1]->text(), QStringLiteral("Help"));
    QMenu* help = entries[1]->menu();
    ASSERT_NE(help, nullptr);
    ASSERT_EQ(help->actions().size(), 1);
    EXPECT_EQ(help->actions()[0]->text(), QStringLiteral("Parlino Support"));

    LinkCatcher links;
    help->actions()[0]->trigger();
    EXPECT_EQ(links.opened, QList<QUrl>{parlino::BrandInfo::supportURL()});
    EXPECT_EQ(parlino::BrandInfo::supportURL().scheme(), QStringLiteral("https"));
}

} // namespace

#include "StatusTrayTest.moc"
