// What the user sees while a recording runs: the overlay, which never takes the keyboard from
// the application the text is for nor the clicks beside its card, and the tray icon's recording
// variant.
#include "e2e/ParlinoE2ETest.h"

#include "integration/x11/XWindowProbe.h"
#include "support/WaitFor.h"

#include <X11/keysym.h>

#include <optional>

namespace parlino::testing {
namespace {

class RecordingViews : public ParlinoE2ETest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ParlinoE2ETest::SetUp());
        ASSERT_NO_FATAL_FAILURE(useTinyParakeet());
        ASSERT_NO_FATAL_FAILURE(launchUntil(readyLine));
    }
    // Starts a recording with speech playing.
    void startRecording() {
        ASSERT_TRUE(speech.isValid());
        ASSERT_TRUE(speech.startPlaying());
        pressShortcut();
        ASSERT_TRUE(parlino->waitForStatus(recordingLine))
            << parlino->currentStatus().toStdString();
    }
    // Cancels it and waits until Parlino is ready again.
    void cancelRecording() {
        ASSERT_TRUE(speech.waitPlayed());
        keys.tap(XK_Escape);
        ASSERT_TRUE(parlino->waitForStatus(readyLine)) << parlino->currentStatus().toStdString();
    }

    SpokenAudio speech{QStringLiteral("Parlino shows that it listens.")};
};

TEST_F(RecordingViews, TheOverlayShowsWithoutTakingTheFocus) {
    const auto focusBefore = display.inputFocus();
    const auto activeBefore = display.activeWindow();
    ASSERT_NO_FATAL_FAILURE(startRecording());
    ASSERT_TRUE(waitUntil([&] { return !display.shownWindowsOf(parlino->pid()).isEmpty(); }))
        << "no overlay window was shown";
    XWindowProbe probe;
    for (const auto window : display.shownWindowsOf(parlino->pid())) {
        EXPECT_TRUE(display.refusesFocus(window)) << "window " << window << " accepts the focus";
        // Only the card (380 pixels wide, in a wider window) takes the mouse.
        EXPECT_TRUE(waitUntil([&] {
            const auto shape = probe.inputShape(window);
            return shape.size() == 1 && shape.front().width == 380;
        })) << ::testing::PrintToString(probe.inputShape(window));
    }
    EXPECT_EQ(display.inputFocus(), focusBefore);
    EXPECT_EQ(display.activeWindow(), activeBefore);
    EXPECT_TRUE(target.hasFocus());

    ASSERT_NO_FATAL_FAILURE(cancelRecording());
    EXPECT_TRUE(waitUntil([&] { return display.shownWindowsOf(parlino->pid()).isEmpty(); }))
        << "the overlay stayed up";
    EXPECT_EQ(display.inputFocus(), focusBefore);
}

TEST_F(RecordingViews, TheTrayIconShowsItsRecordingVariantWhileRecording) {
    std::optional<X11Windows::WindowId> icon;
    ASSERT_TRUE(waitUntil([&] { return (icon = display.trayIconOf(parlino->pid())).has_value(); }))
        << "no tray icon";
    const QByteArray idle = display.pixels(*icon);
    ASSERT_FALSE(idle.isEmpty());

    ASSERT_NO_FATAL_FAILURE(startRecording());
    EXPECT_TRUE(waitUntil([&] { return display.pixels(*icon) != idle; }))
        << "the icon did not change while recording";
    ASSERT_NO_FATAL_FAILURE(cancelRecording());
    EXPECT_TRUE(waitUntil([&] { return display.pixels(*icon) == idle; }))
        << "the icon did not return to its idle variant";
}

} // namespace
} // namespace parlino::testing
