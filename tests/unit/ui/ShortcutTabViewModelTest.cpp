// The Shortcut tab's capture states over a fake recorder: what is stored and registered, when the
// controller is told that a capture is open, refusals, a taken combination, cancelling, and
// capture while a recording runs.
#include "ui/ShortcutTabViewModel.h"

#include "ui/SettingsRules.h"
#include "unit/ui/SettingsViewModelSupport.h"

#include <QSignalSpy>

#include <gmock/gmock.h>

using parlino::HotkeyGrabResult;
using parlino::ShortcutTabViewModel;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// Key codes and modifier bits as the recorder fake reports them and the settings store them;
// modifiers combine by OR, e.g. control | option = 0x40000 | 0x80000 = 0xC0000, which the log
// prints as "c0000".
constexpr int keyK = 40;
constexpr int keyD = 2;
constexpr int keyLeftCommand = 55;
constexpr std::uint32_t control = 0x40000, option = 0x80000, shift = 0x20000, command = 0x100000;

class ShortcutTabViewModelTest : public parlino::testing::SettingsTest {
protected:
    ShortcutTabViewModelTest() {
        // The tab gets the fixture's fake recorder, so each test drives key presses through it and
        // reads its starts, stops and callback.
        tab = std::make_unique<ShortcutTabViewModel>(*state, *settings, recordingOperations(),
                                                     &recorder);
    }
    // Destroys the tab first, while the state, settings and recorder it uses still exist.
    ~ShortcutTabViewModelTest() override { tab.reset(); }

    std::unique_ptr<ShortcutTabViewModel> tab;
};

TEST_F(ShortcutTabViewModelTest, ACapturedCombinationIsStoredAndRegisteredAfterTheCaptureCloses) {
    // Registers the stored shortcut first, so the test can see that opening a capture unregisters
    // it.
    ASSERT_TRUE(state->hotkeyManager().registerHotkey());
    tab->toggleCapture();
    EXPECT_TRUE(tab->isCapturing());
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_FALSE(state->hotkeyManager().isRegistered()) << "the global shortcut listens meanwhile";
    EXPECT_EQ(tab->captureButtonText(), QStringLiteral("Cancel Capture"));
    EXPECT_EQ(tab->captureHint(), QStringLiteral("Press a key or shortcut..."));
    EXPECT_FALSE(tab->captureHintEmphasised());

    // Held modifiers alone turn the hint into a prefix ending in "..." and emphasise it; settle()
    // lets the recorder's queued events be handled.
    recorder.pressModifiers(control | option);
    settle();
    EXPECT_EQ(tab->captureHint(), QStringLiteral("Ctrl+Alt+..."));
    EXPECT_TRUE(tab->captureHintEmphasised());

    recorder.pressKey(keyK, control | option);
    // The key press is handled on a later turn, so until settle() the stored code is still the
    // default 49.
    EXPECT_EQ(settings->hotkeyKeyCode(), 49) << "stored on a later turn of the main loop";
    settle();
    EXPECT_EQ(settings->hotkeyKeyCode(), keyK);
    EXPECT_EQ(settings->hotkeyModifiers(), control | option);
    EXPECT_EQ(tab->hotkeyDisplayName(), QStringLiteral("Ctrl+Alt+K"));
    EXPECT_FALSE(tab->isCapturing());
    EXPECT_EQ(tab->captureHint(), QString());
    EXPECT_EQ(tab->captureButtonText(), QStringLiteral("Capture New Shortcut"));
    // The capture flag is cleared before the new shortcut is registered.
    EXPECT_THAT(operationLog, ElementsAre("captureActive 1", "captureActive 0", "apply 40/c0000"));
}

TEST_F(ShortcutTabViewModelTest, AModifierOnlyShortcutIsStoredAsTheRecorderReportsIt) {
    tab->startCapture();
    recorder.pressModifiers(command);
    // The modifiers grow from Super to Shift+Super, and the hint shows the latest set in
    // Shift-before-Super order.
    recorder.pressModifiers(command | shift);
    settle();
    EXPECT_EQ(tab->captureHint(), QStringLiteral("Shift+Super+..."));
    recorder.pressModifiers(0);
    // A modifier key reported as the pressed key, together with its held bits, is stored unchanged
    // as the shortcut.
    recorder.pressKey(keyLeftCommand, command | shift);
    settle();
    EXPECT_EQ(settings->hotkeyKeyCode(), keyLeftCommand);
    EXPECT_EQ(settings->hotkeyModifiers(), command | shift);
    EXPECT_FALSE(tab->isCapturing());
}

TEST_F(ShortcutTabViewModelTest, CancellingKeepsTheStoredShortcutAndDropsALateKey) {
    tab->startCapture();
    recorder.pressModifiers(shift);
    // The key is still queued when the capture stops; after settle() it is dropped and the stored
    // Alt+Space (49 with option) remains.
    recorder.pressKey(keyD, shift); // queued, not yet handled
    tab->stopCapture();
    settle();
    EXPECT_EQ(settings->hotkeyKeyCode(), 49);
    EXPECT_EQ(settings->hotkeyModifiers(), option);
    EXPECT_FALSE(tab->isCapturing());
    EXPECT_EQ(tab->heldModifiers(), 0u);
    EXPECT_GE(recorder.stops, 1);
    // A cancel still closes the capture flag and re-registers the unchanged shortcut, in the same
    // order as a successful capture.
    EXPECT_THAT(operationLog, ElementsAre("captureActive 1", "captureActive 0", "apply 49/80000"));

    // Nothing to cancel: nothing happens.
    operationLog.clear();
    // A second stop with no capture open runs no operation.
    tab->stopCapture();
    EXPECT_TRUE(operationLog.isEmpty());
}

TEST_F(ShortcutTabViewModelTest, AKeyboardThatCannotBeTakenEndsTheCaptureAtOnce) {
    // The recorder refuses to start, so the capture opens and closes at once and keyboard
    // permissions are requested; the note shows the capture-unavailable error.
    recorder.canStart = false;
    tab->toggleCapture();
    EXPECT_FALSE(tab->isCapturing());
    EXPECT_EQ(tab->captureButtonText(), QStringLiteral("Capture New Shortcut"));
    EXPECT_THAT(operationLog,
                ElementsAre("captureActive 1", "captureActive 0", "requestPermissions"));
    EXPECT_TRUE(tab->noteIsError());
    EXPECT_EQ(tab->note(), parlino::settings::text::captureUnavailable());
}

TEST_F(ShortcutTabViewModelTest, ARefusedKeyIsNotStoredAndTheCaptureGoesOn) {
    tab->startCapture();
    // Key 53 with no modifiers matches shortcutRefusal: nothing is stored, the capture flag stays
    // open, the recorder is started a second time and the refusal shows as a plain hint.
    recorder.pressKey(refusedKeyCode, 0);
    settle();
    EXPECT_TRUE(tab->isCapturing());
    EXPECT_TRUE(recorder.isRecording()) << "the recorder listens again";
    EXPECT_EQ(recorder.starts, 2);
    EXPECT_EQ(tab->captureHint(), refusalMessage);
    EXPECT_FALSE(tab->captureHintEmphasised());
    EXPECT_EQ(settings->hotkeyKeyCode(), 49);
    EXPECT_THAT(operationLog, ElementsAre("captureActive 1"));

    // Holding a modifier shows it instead; the next combination is taken.
    recorder.pressModifiers(control);
    settle();
    EXPECT_EQ(tab->captureHint(), QStringLiteral("Ctrl+..."));
    // The modifiers sent with the key (control | shift) are stored, not the control held just
    // before.
    recorder.pressKey(keyD, control | shift);
    settle();
    EXPECT_EQ(settings->hotkeyKeyCode(), keyD);
    EXPECT_EQ(settings->hotkeyModifiers(), control | shift);
}

TEST_F(ShortcutTabViewModelTest, ACombinationAnotherApplicationHoldsLeavesThePreviousShortcut) {
    // The first registration reports the new combination as taken; the log shows the attempt at
    // 2/60000 (control | shift) and then the restored 49/80000, and the note names both.
    grabResults = {HotkeyGrabResult::taken};
    tab->startCapture();
    recorder.pressKey(keyD, control | shift);
    settle();
    EXPECT_EQ(settings->hotkeyKeyCode(), 49);
    EXPECT_EQ(settings->hotkeyModifiers(), option);
    EXPECT_THAT(operationLog, ElementsAre("captureActive 1", "captureActive 0", "apply 2/60000",
                                          "apply 49/80000"));
    EXPECT_TRUE(tab->noteIsError());
    EXPECT_THAT(tab->note().toStdString(), HasSubstr("Ctrl+Shift+D is held by another"));
    EXPECT_THAT(tab->note().toStdString(), HasSubstr("Alt+Space stays the shortcut"));
}

TEST_F(ShortcutTabViewModelTest, NoCaptureBeginsWhileARecordingOrItsStopRuns) {
    // setRecording puts the controller into recording with a recording status; capture is then
    // disabled, and toggling starts no recorder and runs no operation.
    setRecording(true);
    EXPECT_FALSE(tab->captureEnabled());
    EXPECT_EQ(tab->note(), parlino::settings::text::captureDisabledWhileRecording());
    tab->toggleCapture();
    EXPECT_FALSE(tab->isCapturing());
    EXPECT_EQ(recorder.starts, 0);
    EXPECT_TRUE(operationLog.isEmpty());

    // Back to ready, capture is enabled again and the note is cleared.
    setRecording(false);
    EXPECT_TRUE(tab->captureEnabled());
    EXPECT_EQ(tab->note(), QString());
}

TEST_F(ShortcutTabViewModelTest, ResetStoresAltSpaceAndRegistersItUnlessACaptureRuns) {
    settings->setHotkeyKeyCode(keyD);
    settings->setHotkeyModifiers(control);
    // Outside a capture, a reset stores Alt+Space and registers it at once.
    tab->resetToDefault();
    EXPECT_EQ(settings->hotkeyKeyCode(), 49);
    EXPECT_EQ(settings->hotkeyModifiers(), option);
    EXPECT_EQ(tab->hotkeyDisplayName(), QStringLiteral("Alt+Space"));
    EXPECT_THAT(operationLog, ElementsAre("apply 49/80000"));

    // During a capture the reset is stored; the capture registers it when it ends.
    operationLog.clear();
    tab->startCapture();
    settings->setHotkeyKeyCode(keyD);
    // During a capture, the reset only stores the default; registering waits for stopCapture,
    // which logs the usual close-then-apply order.
    tab->resetToDefault();
    EXPECT_TRUE(tab->isCapturing());
    EXPECT_EQ(settings->hotkeyKeyCode(), 49);
    tab->stopCapture();
    EXPECT_THAT(operationLog, ElementsAre("captureActive 1", "captureActive 0", "apply 49/80000"));
}

// "Reset to Default" onto an Alt+Space that the window manager holds: reported as a capture of
// it would be, and the previous shortcut stays.
TEST_F(ShortcutTabViewModelTest, ResetOntoAHeldDefaultReportsItAndKeepsThePreviousShortcut) {
    settings->setHotkeyKeyCode(keyD);
    settings->setHotkeyModifiers(control | shift);
    grabResults = {HotkeyGrabResult::taken};
    // The single taken result fails the default's registration, so the tab stores Ctrl+Shift+D
    // back and applies it; that succeeds because no results are left in the queue.
    tab->resetToDefault();
    EXPECT_THAT(operationLog, ElementsAre("apply 49/80000", "apply 2/60000"));
    EXPECT_EQ(settings->hotkeyKeyCode(), keyD);
    EXPECT_EQ(settings->hotkeyModifiers(), control | shift);
    EXPECT_TRUE(tab->noteIsError());
    EXPECT_EQ(tab->note(), QStringLiteral("Alt+Space is held by another application. "
                                          "Ctrl+Shift+D stays the shortcut."));

    // Once it is free, a reset takes it and the report goes.
    tab->resetToDefault();
    EXPECT_EQ(settings->hotkeyKeyCode(), 49);
    EXPECT_EQ(tab->note(), QString());
}

// The window manager holds the stored Alt+Space: the tab says so until a registration works.
TEST_F(ShortcutTabViewModelTest, ATakenShortcutIsShownUntilAWorkingOneIsRegistered) {
    QSignalSpy changed(tab.get(), &ShortcutTabViewModel::takenNoticeChanged);
    EXPECT_EQ(tab->takenNotice(), QString());
    // The refusal comes from the fake backend, and applyHotkeyFromSettings is called on the
    // controller directly; the tab's notice follows the controller's outcome, not its own
    // operations.
    holdElsewhere(49, option);
    EXPECT_FALSE(state->applyHotkeyFromSettings());
    EXPECT_EQ(tab->takenNotice(),
              parlino::settings::takenShortcutNotice(QStringLiteral("Alt+Space")));
    EXPECT_EQ(changed.count(), 1);

    settings->setHotkeyKeyCode(keyD);
    settings->setHotkeyModifiers(control | shift);
    // A registration that works clears the notice, giving the second change signal.
    EXPECT_TRUE(state->applyHotkeyFromSettings());
    EXPECT_EQ(tab->takenNotice(), QString());
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(ShortcutTabViewModelTest, KeyboardAccessCannotBeRequestedWhileACaptureHoldsTheKeyboard) {
    EXPECT_TRUE(tab->keyboardAccessEnabled());
    tab->startCapture();
    EXPECT_FALSE(tab->keyboardAccessEnabled());
    // Ignored while capturing: the log holds only the capture's start.
    tab->requestKeyboardAccess();
    EXPECT_THAT(operationLog, ElementsAre("captureActive 1"));
    tab->stopCapture();
    EXPECT_TRUE(tab->keyboardAccessEnabled());
}

TEST_F(ShortcutTabViewModelTest, KeyboardAccessSaysHowTheRegistrationEnded) {
    // The two queued results are used by the two requests in order: taken first, then grabbed.
    grabResults = {HotkeyGrabResult::taken, HotkeyGrabResult::grabbed};
    tab->requestKeyboardAccess();
    EXPECT_TRUE(tab->noteIsError());
    EXPECT_THAT(tab->note().toStdString(), HasSubstr("Another application holds this shortcut"));
    tab->requestKeyboardAccess();
    EXPECT_FALSE(tab->noteIsError());
    EXPECT_THAT(tab->note().toStdString(), HasSubstr("the shortcut is registered"));
}

TEST_F(ShortcutTabViewModelTest, ATabDestroyedDuringACaptureReleasesTheKeyboard) {
    tab->startCapture();
    // Destroying the tab mid-capture stops the recorder and closes the capture flag without
    // re-registering any shortcut, and it clears the callback the tab had set on the recorder.
    tab.reset();
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_THAT(operationLog, ElementsAre("captureActive 1", "captureActive 0"));
    EXPECT_FALSE(recorder.onKeyRecorded);
}

} // namespace
