// What the user sees while a recording runs: the overlay, which never takes the keyboard from
// the application the text is for nor the clicks beside its card, and the tray icon's recording
// variant.
#include "e2e/ParlinoE2ETest.h"

#include "integration/x11/XWindowProbe.h"
#include "support/WaitFor.h"

#include <X11/keysym.h>

#include <algorithm>
#include <optional>

namespace parlino::testing {
namespace {

// Whether the 32-bit pixels are all of one value (or there are none).
bool isOneColour(const QByteArray& pixels) {
    const auto* values = reinterpret_cast<const quint32*>(pixels.constData());
    const qsizetype count = pixels.size() / qsizetype(sizeof(quint32));
    return std::all_of(values, values + count, [&](quint32 value) { return value == values[0]; });
}

class RecordingViews : public ParlinoE2ETest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ParlinoE2ETest::SetUp());
        ASSERT_NO_FATAL_FAILURE(useTinyParakeet());
        ASSERT_NO_FATAL_FAILURE(launchUntil(readyLine));
    }
    // Starts a recording with speech playing.
    void startRecording() { ASSERT_NO_FATAL_FAILURE(startDictating(speech)); }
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
    // Read once the icon is drawn: before, the window shows one colour.
    QByteArray idle;
    ASSERT_TRUE(waitUntil([&] {
        idle = display.pixels(*icon);
        return !isOneColour(idle);
    })) << "the tray icon was never drawn";

    ASSERT_NO_FATAL_FAILURE(startRecording());
    EXPECT_TRUE(waitUntil([&] { return display.pixels(*icon) != idle; }))
        << "the icon did not change while recording";
    ASSERT_NO_FATAL_FAILURE(cancelRecording());
    EXPECT_TRUE(waitUntil([&] { return display.pixels(*icon) == idle; }))
        << "the icon did not return to its idle variant";
}

} // namespace
} // namespace parlino::testing
