// The settings window on the test display over the controller on fakes: one window, raised when
// opened again, on the General tab at each opening; each tab's object tree in chosen states (what
// shows, what is enabled, and which operation a control calls); the capture ending with the
// window.
#include "control/AppStatus.h"
#include "support/WaitFor.h"
#include "ui/ModelTabViewModel.h"
#include "ui/SettingsRules.h"
#include "ui/SettingsViewModel.h"
#include "ui/ShortcutTabViewModel.h"
#include "ui/settings/SettingsWindowTestSupport.h"

#include <QColor>
#include <QFile>
#include <QTest>

#include <gmock/gmock.h>

using namespace std::chrono_literals;
using parlino::AppStateTestAccess;
using parlino::AppStatus;
using parlino::testing::waitUntil;
using testing::ElementsAre;
using Kind = parlino::AppStatus::Kind;

namespace {

// Adds ways to drive controls to the shared fixture. press, toggle and choose emit a control's own
// signal directly. click sends a real mouse press through the window, so it also exercises
// hit-testing and layout.
class SettingsWindowTest : public parlino::testing::SettingsWindowTest {
protected:
    void openWindow() {
        window->open();
        ASSERT_TRUE(waitUntil([&] { return window->window()->isExposed(); }));
        // Fixed 350 ms pause; the predicate never holds, so the fade-in has ended before any
        // check.
        waitUntil([] { return false; }, 350ms); // the fade-in ends
    }
    void showTab(int index) {
        // Sets the tab bar's index directly, skipping its buttons: 0 is General, 1 is Model and 2
        // is the shortcut tab, as the later tests use them.
        item("tabBar")->setProperty("currentIndex", index);
        settle();
    }
    // A control's action, as its click or choice would run it.
    void press(QQuickItem* control) {
        ASSERT_NE(control, nullptr);
        // A hidden or disabled control fails the test instead of being pressed, so a test cannot
        // do what a user could not. The object name goes into the failure message.
        ASSERT_TRUE(control->isVisible()) << control->objectName().toStdString();
        ASSERT_TRUE(control->isEnabled()) << control->objectName().toStdString();
        // Emits the control's clicked signal by name, so its handler runs without a pointer
        // position.
        QMetaObject::invokeMethod(control, "clicked");
        settle();
    }
    void toggle(QQuickItem* control, bool value) {
        ASSERT_NE(control, nullptr);
        // Unlike press, this does not check visibility or enabled state; it emits toggled with the
        // wanted value, as the user's flip would.
        QMetaObject::invokeMethod(control, "toggled", Q_ARG(bool, value));
        settle();
    }
    void choose(QQuickItem* picker, int index) {
        ASSERT_NE(picker, nullptr);
        QMetaObject::invokeMethod(picker, "chosen", Q_ARG(int, index));
        settle();
    }
    // A real click at the middle of the item, through the window.
    void click(QQuickItem* target) {
        ASSERT_NE(target, nullptr);
        ASSERT_TRUE(target->isVisible());
        // The centre is mapped into scene coordinates, because QTest clicks at window positions.
        // toPoint rounds it to whole pixels.
        const QPointF centre =
            target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window->window(), Qt::LeftButton, {}, centre.toPoint());
        settle();
    }
    QString text(const char* name) const {
        QQuickItem* found = item(name);
        // A missing item yields an empty string, so a text comparison fails instead of crashing.
        return found ? found->property("text").toString() : QString();
    }
};

TEST_F(SettingsWindowTest, OneFixedSizeWindowRaisedWhenOpenedAgainAndOnTheGeneralTabEachTime) {
    makeWindow();
    openWindow();
    QQuickView* view = window->window();
    EXPECT_EQ(view->title(), QStringLiteral("Parlino Settings"));
    EXPECT_EQ(view->size(), QSize(560, 520));
    // Equal minimum and maximum sizes mean the window cannot be resized.
    EXPECT_EQ(view->minimumSize(), view->maximumSize());
    EXPECT_TRUE(shows(item("generalTab")));
    EXPECT_FALSE(shows(item("modelTab")));
    EXPECT_EQ(text("versionLabel"), window->viewModel()->versionLabel());
    // The window's appearance registered the stored shortcut.
    EXPECT_THAT(operationLog, testing::Contains("apply 49/80000"));

    click(item("shortcutTabButton"));
    EXPECT_TRUE(shows(item("hotkeyTab")));
    // Opening a window that is already shown must not reset its tab.
    window->open();
    EXPECT_TRUE(window->isOpen());
    EXPECT_TRUE(shows(item("hotkeyTab"))) << "opening the shown window only raises it";

    window->close();
    // Closing finishes asynchronously, so the test waits before reopening.
    ASSERT_TRUE(waitUntil([&] { return !window->isOpen(); }));
    openWindow();
    // A fresh opening starts on General again, even though the shortcut tab was last shown.
    EXPECT_TRUE(shows(item("generalTab")));
    EXPECT_TRUE(window->viewModel()->hasAppeared());
}

TEST_F(SettingsWindowTest, GeneralTabTogglesAndPickersWriteTheSettings) {
    settings->setSelectedModel(QStringLiteral("parakeet-tdt-v2"));
    settings->setPreferredLanguage(QStringLiteral("de"));
    makeWindow();
    openWindow();

    EXPECT_FALSE(shows(item("launchAtLoginError")));
    // The toggle's initial checked state is compared against the stored setting before anything
    // changes.
    EXPECT_EQ(item("skipSilenceToggle")->property("checked"), settings->skipSilence());
    toggle(item("skipSilenceToggle"), !settings->skipSilence());
    // After the flip, the toggle and the stored setting must still agree.
    EXPECT_EQ(item("skipSilenceToggle")->property("checked").toBool(), settings->skipSilence());
    EXPECT_EQ(text("pauseMediaCaption"), parlino::settings::text::pauseMediaCaption());
    const bool pause = settings->pauseSystemAudio();
    toggle(item("pauseSystemAudioToggle"), !pause);
    // Both the stored value and the toggle's checked state must follow the flip.
    EXPECT_EQ(settings->pauseSystemAudio(), !pause);
    EXPECT_EQ(item("pauseSystemAudioToggle")->property("checked").toBool(), !pause);

    // The English-only model: "en" stored on showing, picker greyed out with its caption.
    EXPECT_EQ(settings->preferredLanguage(), QStringLiteral("en"));
    EXPECT_FALSE(item("languagePicker")->isEnabled());
    EXPECT_EQ(text("languageCaption"), QStringLiteral("Parakeet v2 is English-only."));

    // The paste method follows a change from elsewhere, and the picker stores a choice.
    settings->setPasteMode(parlino::PasteMode::cmdV);
    EXPECT_EQ(item("pasteModePicker")->property("currentIndex").toInt(), 1);
    EXPECT_THAT(text("pasteModeCaption").toStdString(), testing::HasSubstr("Always pastes via"));
    choose(item("pasteModePicker"), 2);
    EXPECT_EQ(settings->pasteMode(), parlino::PasteMode::typeText);
}

TEST_F(SettingsWindowTest, AFailedLoginItemChangeShowsItsErrorAndTheToggleTheRealState) {
    // A file where the autostart folder belongs: the entry cannot be written.
    QFile blocker(configHome.path() + QStringLiteral("/autostart"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    makeWindow();
    openWindow();
    EXPECT_FALSE(shows(item("launchAtLoginError")));

    toggle(item("launchAtLoginToggle"), true);
    EXPECT_TRUE(shows(item("launchAtLoginError")));
    // After the failure the toggle shows the real state, off, rather than the value just
    // requested.
    EXPECT_FALSE(item("launchAtLoginToggle")->property("checked").toBool());
    EXPECT_FALSE(settings->launchAtLoginError().isEmpty());

    // With the blocker gone, the same request succeeds and the error disappears.
    ASSERT_TRUE(blocker.remove());
    toggle(item("launchAtLoginToggle"), true);
    EXPECT_FALSE(shows(item("launchAtLoginError")));
    EXPECT_TRUE(item("launchAtLoginToggle")->property("checked").toBool());
}

TEST_F(SettingsWindowTest, MicrophoneCardWarnsWithoutDevicesAndFollowsTheList) {
    makeWindow();
    openWindow();
    // Opening the window triggers a microphone refresh.
    EXPECT_THAT(operationLog, testing::Contains("refreshMicrophones"));
    EXPECT_TRUE(shows(item("noMicrophoneWarning")));
    // With no devices, the list holds only the system-default entry.
    EXPECT_EQ(item("microphonePicker")->property("options").toStringList(),
              QStringList{"System Default"});

    // One device whose second field, "usb", is what the picker stores when it is chosen.
    deviceList->devices = {{7, QStringLiteral("usb"), QStringLiteral("USB Microphone")}};
    state->refreshMicrophones();
    settle();
    EXPECT_FALSE(shows(item("noMicrophoneWarning")));
    EXPECT_EQ(item("microphonePicker")->property("options").toStringList(),
              QStringList({"System Default", "USB Microphone"}));
    // Index 0 is "System Default", so index 1 is the first device. The setting receives its id,
    // not its display name.
    choose(item("microphonePicker"), 1);
    EXPECT_EQ(settings->preferredMicrophoneUID(), QStringLiteral("usb"));
}

TEST_F(SettingsWindowTest, UpdatesCardByCheckerState) {
    makeWindow();
    openWindow();
    struct Case {
        const char* state;
        const char* line;
        bool spinner;
        bool checkNowEnabled;
        bool install;
    };
    const Case cases[] = {
        {"idle", "Parlino checks releases.example.org once per day.", false, true, false},
        {"checking", "Checking for updates...", true, false, false},
        {"available", "Version 2.0.1 is available.", false, true, true},
        {"failed", "Could not check the latest release.", false, true, false},
        {"upToDate", "Parlino is up to date.", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // Every row passes the same version and failure message, so only the state name differs
        // between cases.
        updateChecker.setState(QString::fromLatin1(c.state), QStringLiteral("2.0.1"),
                               QStringLiteral("Could not check the latest release."));
        settle();
        EXPECT_EQ(text("updateStatusLine"), QString::fromLatin1(c.line));
        EXPECT_EQ(shows(item("updateSpinner")), c.spinner);
        EXPECT_EQ(item("checkNowButton")->isEnabled(), c.checkNowEnabled);
        EXPECT_EQ(shows(item("installUpdateButton")), c.install);
    }
    updateChecker.setState(QStringLiteral("available"), QStringLiteral("2.0.1"));
    settle();
    // Both buttons are pressed while "available" is set, which makes the install button visible
    // and "Check Now" enabled.
    press(item("installUpdateButton"));
    press(item("checkNowButton"));
    EXPECT_EQ(updateChecker.downloadsOpened, 1);
    EXPECT_EQ(updateChecker.checks, 1);
    // The toggle writes the checker's property directly, so the fake's member shows the change.
    toggle(item("automaticUpdatesToggle"), false);
    EXPECT_FALSE(updateChecker.automaticallyChecksForUpdates);
}

// A build without a manifest address: the row says that it does not check, the toggle reads off
// and neither it nor "Check Now" can be used.
TEST_F(SettingsWindowTest, UpdatesCardWithoutAManifestAddress) {
    // canCheck is a constant property, so it must be set before the window is built and reads it.
    updateChecker.canCheck = false;
    makeWindow();
    openWindow();
    EXPECT_EQ(text("updateStatusLine"),
              QStringLiteral("This build of Parlino does not check for updates."));
    EXPECT_FALSE(item("automaticUpdatesToggle")->isEnabled());
    // The toggle reads off even though automaticallyChecksForUpdates is still true by default.
    EXPECT_FALSE(item("automaticUpdatesToggle")->property("checked").toBool());
    EXPECT_FALSE(item("checkNowButton")->isEnabled());
}

TEST_F(SettingsWindowTest, PermissionsCardTriesKeyboardAccessAndOpensTheSoundSettings) {
    makeWindow();
    openWindow();
    // The next permission request reports the shortcut as taken, which produces the message
    // checked below.
    grabResults = {parlino::HotkeyGrabResult::taken};
    press(item("keyboardAccessButton"));
    EXPECT_THAT(operationLog, testing::Contains("requestPermissions"));
    EXPECT_TRUE(shows(item("keyboardAccessMessage")));
    EXPECT_THAT(text("keyboardAccessMessage").toStdString(),
                testing::HasSubstr("Another application holds this shortcut"));
    press(item("soundSettingsButton"));
    // Exactly one open call, counted from the log entries that carry that prefix.
    EXPECT_EQ(calls->entriesStartingWith("soundSettings.open").size(), 1u);
}

TEST_F(SettingsWindowTest, SoundSettingsButtonHiddenWithoutASoundSettingsProgram) {
    // Set before the window is built, so the window sees an unavailable program from the start.
    soundSettings.available = false;
    makeWindow();
    openWindow();
    EXPECT_FALSE(shows(item("soundSettingsButton")));
    EXPECT_TRUE(shows(item("keyboardAccessButton")));
}

TEST_F(SettingsWindowTest, ModelTabStatusCardAndPicker) {
    settings->setSelectedModel(QStringLiteral("whisper-large-v3"));
    makeWindow();
    openWindow();
    showTab(1);
    // In the picker's order whisper-large-v3 sits at index 3; index 0 and index 2 are used further
    // down.
    EXPECT_EQ(item("modelPicker")->property("currentIndex").toInt(), 3);
    EXPECT_EQ(text("modeCaption"), QStringLiteral("Live mode: words appear as you speak."));
    EXPECT_FALSE(shows(item("acknowledgmentsCard")));

    // Sets the status directly through the test access, without running a download, so the card's
    // look can be checked in each state.
    AppStateTestAccess::setStatus(*state, AppStatus::needsModelDownload("Whisper Large v3 - Live"));
    settle();
    EXPECT_EQ(text("statusText"), QStringLiteral("Ready to download Whisper Large v3 - Live"));
    // The waiting-to-download dot has this yellow and is 9 by 9.
    EXPECT_EQ(item("statusDot")->property("color").value<QColor>(), QColor(0xff, 0xd6, 0x0a));
    EXPECT_EQ(item("statusDot")->size(), QSizeF(9, 9));
    EXPECT_TRUE(shows(item("downloadButton")));
    EXPECT_FALSE(shows(item("downloadProgress")));
    press(item("downloadButton"));
    EXPECT_THAT(operationLog, testing::Contains("loadSelectedModel"));

    // A known fraction of 0.5 must give a determinate bar at exactly 0.5, with the download button
    // gone.
    AppStateTestAccess::setStatus(*state, AppStatus::downloading("Whisper Large v3 - Live", 0.5));
    settle();
    // Looks up the scroll bar inside the model tab. It stays hidden because the tab's content
    // fits.
    EXPECT_FALSE(shows(item("modelTab", "scrollBar"))) << "everything fits";
    EXPECT_TRUE(shows(item("downloadProgress")));
    EXPECT_DOUBLE_EQ(item("downloadProgress")->property("value").toDouble(), 0.5);
    EXPECT_FALSE(item("downloadProgress")->property("indeterminate").toBool());
    EXPECT_FALSE(shows(item("downloadButton")));

    // Choosing index 0 stores parakeet-tdt-v3 and asks the controller to load it. That model also
    // shows its acknowledgments and licence link.
    choose(item("modelPicker"), 0);
    EXPECT_EQ(settings->selectedModel(), QStringLiteral("parakeet-tdt-v3"));
    EXPECT_THAT(operationLog, testing::Contains("loadModel"));
    EXPECT_TRUE(shows(item("acknowledgmentsCard")));
    EXPECT_EQ(item("licenceLink")->property("url").toString(),
              QStringLiteral("https://creativecommons.org/licenses/by/4.0/"));

    // During a recording the picker is greyed out and says why; a choice is refused.
    setRecording(true);
    settle();
    EXPECT_FALSE(item("modelPicker")->isEnabled());
    EXPECT_TRUE(shows(item("choiceRefusal")));
    // The menu's own selection, as a user's pick sets it, returns to the stored model.
    auto* box = item("modelPicker")->property("comboBox").value<QObject*>();
    ASSERT_NE(box, nullptr);
    // The combo box's index is set before emitting activated, as a real pick does. The refusal
    // must then move the index back to the stored model, 0.
    box->setProperty("currentIndex", 2);
    QMetaObject::invokeMethod(box, "activated", Q_ARG(int, 2));
    settle();
    EXPECT_EQ(settings->selectedModel(), QStringLiteral("parakeet-tdt-v3"));
    EXPECT_EQ(box->property("currentIndex").toInt(), 0);
    // Once the recording is over the same pick is stored.
    setRecording(false);
    settle();
    // The same pick after the recording ends is accepted, and the index stays at 2.
    box->setProperty("currentIndex", 2);
    QMetaObject::invokeMethod(box, "activated", Q_ARG(int, 2));
    settle();
    EXPECT_EQ(settings->selectedModel(), QStringLiteral("whisper-large-v3-turbo"));
    EXPECT_EQ(box->property("currentIndex").toInt(), 2);
}

TEST_F(SettingsWindowTest, ShortcutTabCapturesThroughTheButtonAndTheWindowEndsTheCapture) {
    makeWindow();
    openWindow();
    click(item("shortcutTabButton"));
    EXPECT_EQ(text("shortcutPlateText"), QStringLiteral("Alt+Space"));
    EXPECT_FALSE(shows(item("captureHint")));
    EXPECT_EQ(text("captureButton"), QStringLiteral("Capture New Shortcut"));

    // The first click starts recording. The button then reads "Cancel Capture", so a second click
    // cancels.
    click(item("captureButton"));
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_TRUE(shows(item("captureHint")));
    EXPECT_EQ(text("captureHint"), QStringLiteral("Press a key or shortcut..."));
    EXPECT_EQ(text("captureButton"), QStringLiteral("Cancel Capture"));
    // Modifiers alone only update the hint. The finished shortcut comes with the key press below.
    recorder.pressModifiers(0x40000 | 0x20000);
    settle();
    EXPECT_EQ(text("captureHint"), QStringLiteral("Ctrl+Shift+..."));
    recorder.pressKey(2, 0x40000 | 0x20000);
    settle();
    EXPECT_EQ(text("shortcutPlateText"), QStringLiteral("Ctrl+Shift+D"));
    EXPECT_FALSE(shows(item("captureHint")));

    // Cancel through the button.
    click(item("captureButton"));
    ASSERT_TRUE(recorder.isRecording());
    // Cancelling keeps the shortcut captured before rather than clearing it.
    click(item("captureButton"));
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(text("shortcutPlateText"), QStringLiteral("Ctrl+Shift+D"));

    // Closing the window during a capture releases the keyboard and registers the shortcut.
    click(item("captureButton"));
    ASSERT_TRUE(recorder.isRecording());
    // Cleared so that the exact-sequence check sees only what closing the window does.
    operationLog.clear();
    window->close();
    settle();
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(window->shortcutTab()->isCapturing());
    // The capture is marked inactive before the captured shortcut is applied.
    EXPECT_THAT(operationLog, ElementsAre("captureActive 0", "apply 2/60000"));

    openWindow();
    showTab(2);
    // Reset restores Alt+Space, the same key and modifier pair held in the next test.
    press(item("resetButton"));
    EXPECT_EQ(text("shortcutPlateText"), QStringLiteral("Alt+Space"));
}

// The window manager holds Alt+Space: the tab says so under the plate until a working shortcut is
// registered; "Reset to Default" onto it reports it; keyboard access waits for a capture to end.
TEST_F(SettingsWindowTest, ShortcutTabShowsATakenShortcutAndTheResetReport) {
    // The default shortcut is held elsewhere before the window exists, so applying the stored
    // settings fails and the window opens with the notice.
    holdElsewhere(49, 0x80000);
    ASSERT_FALSE(state->applyHotkeyFromSettings());
    makeWindow();
    openWindow();
    click(item("shortcutTabButton"));
    EXPECT_TRUE(shows(item("takenNotice")));
    EXPECT_EQ(text("takenNoticeText"),
              parlino::settings::takenShortcutNotice(QStringLiteral("Alt+Space")));

    click(item("captureButton"));
    ASSERT_TRUE(recorder.isRecording());
    // Keyboard access stays disabled while a capture runs and comes back once the capture ends.
    EXPECT_FALSE(item("requestKeyboardAccessButton")->isEnabled());
    recorder.pressKey(2, 0x40000 | 0x20000);
    settle();
    EXPECT_TRUE(item("requestKeyboardAccessButton")->isEnabled());
    // The operations only record; the controller registers what they stored.
    ASSERT_TRUE(state->applyHotkeyFromSettings());
    settle();
    EXPECT_FALSE(shows(item("takenNotice")));

    // The next grab is refused, so the reset back to Alt+Space fails. The plate keeps Ctrl+Shift+D
    // and the note explains why.
    grabResults = {parlino::HotkeyGrabResult::taken};
    press(item("resetButton"));
    EXPECT_EQ(text("shortcutPlateText"), QStringLiteral("Ctrl+Shift+D"));
    EXPECT_TRUE(shows(item("shortcutNote")));
    EXPECT_EQ(text("shortcutNote"),
              QStringLiteral("Alt+Space is held by another application. Ctrl+Shift+D stays the "
                             "shortcut."));
}

TEST_F(SettingsWindowTest, ACaptureEndsWhenTheWindowLosesTheKeyboardFocus) {
    makeWindow();
    openWindow();
    window->shortcutTab()->startCapture();
    ASSERT_TRUE(recorder.isRecording());
    // The capture's own grab leaves the focus where it was: the capture goes on.
    advance(parlino::SettingsWindow::focusPollInterval * 4);
    EXPECT_TRUE(window->shortcutTab()->isCapturing());

    operationLog.clear();
    windowHasFocus = false;
    // One interval without focus is enough to end the capture and reapply the stored shortcut.
    advance(parlino::SettingsWindow::focusPollInterval);
    EXPECT_FALSE(window->shortcutTab()->isCapturing());
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_THAT(operationLog, ElementsAre("captureActive 0", "apply 49/80000"));

    // No capture, no checks.
    advance(parlino::SettingsWindow::focusPollInterval * 4);
    // Still exactly the two entries from ending the capture, so polling added nothing once no
    // capture was running.
    EXPECT_EQ(operationLog.size(), 2);
}

TEST_F(SettingsWindowTest, CaptureIsGreyedOutDuringARecordingAndWithoutARecorder) {
    makeWindow();
    openWindow();
    showTab(2);
    // During a recording the capture button is disabled and the note gives the reason. Both go
    // back once the recording stops.
    setRecording(true);
    settle();
    EXPECT_FALSE(item("captureButton")->isEnabled());
    EXPECT_EQ(text("shortcutNote"), parlino::settings::text::captureDisabledWhileRecording());
    setRecording(false);
    settle();
    EXPECT_TRUE(item("captureButton")->isEnabled());
    EXPECT_FALSE(shows(item("shortcutNote")));

    // The first window is destroyed before a second is built with false, the case the test's name
    // calls without a recorder. There the button stays disabled and the note stays visible.
    window.reset();
    makeWindow(false);
    openWindow();
    showTab(2);
    EXPECT_FALSE(item("captureButton")->isEnabled());
    EXPECT_TRUE(shows(item("shortcutNote")));
}

} // namespace
