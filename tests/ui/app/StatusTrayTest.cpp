#include "app/StatusTray.h"

#include "app/SupportLink.h"
#include "control/AppState.h"
#include "control/HotkeyManager.h"
#include "fakes/FakeHotkeyBackend.h"
#include "unit/control/AppStateTestAccess.h"
#include "unit/speech/EngineTestFixture.h"

#include <QDesktopServices>
#include <QFile>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QUrl>

#include <gmock/gmock.h>

using parlino::AppState;
using parlino::AppStatus;

namespace {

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

// The controller's engine runs on fakes; the settings live in a folder of the test's own.
class StatusTray : public parlino::testing::EngineTest {
protected:
    struct ConfigHome {
        ConfigHome() { qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path())); }
        QTemporaryDir dir;
    };

    ConfigHome configHome; // before the controller, which reads the settings
    AppState state{{.transcriptionEngine = engine,
                    .hotkeyManager = std::make_unique<parlino::HotkeyManager>(
                        std::make_unique<parlino::testing::FakeHotkeyBackend>()),
                    .clock = &clock}};
};

TEST_F(StatusTray, TheTrayIconsTooltipIsTheStatusLineAndFollowsIt) {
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

TEST_F(StatusTray, TheTrayMenusHelpHoldsParlinoSupportWhichOpensTheSupportLink) {
    parlino::StatusTray tray(state);
    auto* icon = tray.findChild<QSystemTrayIcon*>();
    ASSERT_NE(icon, nullptr);
    ASSERT_NE(icon->contextMenu(), nullptr);

    const QList<QAction*> entries = icon->contextMenu()->actions();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0]->text(), QStringLiteral("Help"));
    QMenu* help = entries[0]->menu();
    ASSERT_NE(help, nullptr);
    ASSERT_EQ(help->actions().size(), 1);
    EXPECT_EQ(help->actions()[0]->text(), QStringLiteral("Parlino Support"));

    LinkCatcher links;
    help->actions()[0]->trigger();
    EXPECT_EQ(links.opened, QList<QUrl>{parlino::supportUrl()});
    EXPECT_EQ(parlino::supportUrl().scheme(), QStringLiteral("https"));
}

} // namespace

#include "StatusTrayTest.moc"
