#include "app/StatusTray.h"

#include "ui/BrandPalette.h"
#include "ui/ControllerTest.h"

#include <QSystemTrayIcon>

#include <gmock/gmock.h>

using parlino::AppState;
using parlino::AppStatus;

namespace {

using StatusTray = parlino::testing::ControllerTest;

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

} // namespace
