#include "app/StatusTray.h"

#include "control/AppState.h"
#include "control/HotkeyManager.h"
#include "fakes/FakeDeliveryPlatform.h"
#include "fakes/FakeHotkeyBackend.h"
#include "unit/control/AppStateTestAccess.h"
#include "unit/speech/EngineTestFixture.h"

#include <QFile>
#include <QSystemTrayIcon>
#include <QTemporaryDir>

#include <gmock/gmock.h>

using parlino::AppState;
using parlino::AppStatus;

namespace {

using StatusTray = parlino::testing::EngineTest; // the controller's engine runs on fakes

TEST_F(StatusTray, TheTrayIconsTooltipIsTheStatusLineAndFollowsIt) {
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.path()));
    AppState state(
        {.transcriptionEngine = engine,
         .hotkeyManager = std::make_unique<parlino::HotkeyManager>(
             std::make_unique<parlino::testing::FakeHotkeyBackend>()),
         .deliveryPlatform = std::make_unique<parlino::testing::FakeDeliveryPlatform>(calls),
         .clock = &clock});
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

} // namespace
