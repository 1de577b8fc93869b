// The settings window's frame and General tab: what the window's appearance does, the language,
// paste-method and microphone pickers, and keyboard access.
#include "ui/SettingsViewModel.h"

#include "unit/ui/SettingsViewModelSupport.h"

#include <QSignalSpy>

#include <gmock/gmock.h>

using parlino::HotkeyGrabResult;
using parlino::PasteMode;
using parlino::SettingsViewModel;
using testing::ElementsAre;

namespace {

// Fixture that builds the General tab's view model on the shared controller, settings and
// operation recorders.
class SettingsViewModelTest : public parlino::testing::SettingsTest {
protected:
    SettingsViewModelTest() {
        // The view model gets the recording operations, so each outside step it takes (applying
        // the shortcut, refreshing microphones, asking for permissions) shows up in operationLog
        // in call order.
        general = std::make_unique<SettingsViewModel>(*state, *settings, recordingOperations(),
                                                      QStringLiteral("releases.example.org"));
    }
    // Destroys the view model first, while the state and settings it was built on still exist.
    ~SettingsViewModelTest() override { general.reset(); }

    std::unique_ptr<SettingsViewModel> general;
};

// Each case stores a model and a language, shows the window, and checks how the stored language,
// the picker and its caption come out, then hides it again.
TEST_F(SettingsViewModelTest, ShowingTheWindowNormalisesTheLanguageAndRegistersTheShortcut) {
    struct Case {
        const char* model;
        const char* language;
        const char* stored;
        bool pickerEnabled;
        const char* caption;
    };
    // Parakeet v2 forces "en" and locks the picker; Whisper keeps "ja"; Parakeet v3 does not offer
    // "ja", so the language becomes empty (auto-detect); an unknown model is treated like Whisper
    // and keeps "ja".
    const Case cases[] = {
        {"parakeet-tdt-v2", "de", "en", false, "Parakeet v2 is English-only."},
        {"whisper-large-v3", "ja", "ja", true,
         "Forces the model to transcribe in the selected language."},
        {"parakeet-tdt-v3", "ja", "", true,
         "Auto-detect allows every supported writing system. Very short phrases may be mistaken "
         "for another language."},
        {"no-such-model", "ja", "ja", true,
         "Forces the model to transcribe in the selected language."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        settings->setSelectedModel(QString::fromLatin1(c.model));
        settings->setPreferredLanguage(QString::fromLatin1(c.language));
        // Cleared on each pass so every showing's operations are checked on their own.
        operationLog.clear();
        general->windowShown();
        EXPECT_TRUE(general->hasAppeared());
        EXPECT_EQ(settings->preferredLanguage(), QString::fromLatin1(c.stored));
        EXPECT_EQ(general->languagePickerEnabled(), c.pickerEnabled);
        EXPECT_EQ(general->languageDescription(), QString::fromUtf8(c.caption));
        // Showing first applies the stored default shortcut (key 49, modifiers logged in hex,
        // 0x80000), then refreshes the microphones, in that order.
        EXPECT_THAT(operationLog, ElementsAre("apply 49/80000", "refreshMicrophones"));
        // Hiding clears hasAppeared, so the next case's showing counts as a new appearance.
        general->windowHidden();
        EXPECT_FALSE(general->hasAppeared());
    }
}

TEST_F(SettingsViewModelTest, ALanguageChangedByAnyoneWhileShownIsNormalisedAgain) {
    settings->setSelectedModel(QStringLiteral("parakeet-tdt-v3"));
    settings->setPreferredLanguage(QStringLiteral("de"));
    general->windowShown();
    // Written to the settings directly rather than through the view model, so the view model must
    // be watching the setting for as long as the window shows.
    settings->setPreferredLanguage(QStringLiteral("ja")); // not offered for this model
    EXPECT_EQ(settings->preferredLanguage(), QString());
    general->windowHidden();
    // Once hidden the view model no longer watches, and the unsupported language is kept.
    settings->setPreferredLanguage(QStringLiteral("ja"));
    EXPECT_EQ(settings->preferredLanguage(), QStringLiteral("ja")) << "only while shown";
}

TEST_F(SettingsViewModelTest, LanguagePickerListsTheModelsLanguagesAndStoresTheChosenCode) {
    settings->setSelectedModel(QStringLiteral("parakeet-tdt-v3"));
    settings->setPreferredLanguage(QString());
    ASSERT_EQ(general->languageOptions().size(), 25);
    // An empty stored language selects index 0.
    EXPECT_EQ(general->languageIndex(), 0);
    const QVariantMap second = general->languageOptions().at(1).toMap();
    general->chooseLanguage(1);
    EXPECT_EQ(settings->preferredLanguage(), second.value(QStringLiteral("code")).toString());
    EXPECT_EQ(general->languageIndex(), 1);
    // An out-of-range index is ignored: both the stored language and the index stay at 1.
    general->chooseLanguage(99);
    EXPECT_EQ(general->languageIndex(), 1);

    QSignalSpy changed(general.get(), &SettingsViewModel::languageChanged);
    // Changing the model from outside rebuilds the options (25 become 51) and emits
    // languageChanged; more than one emission is allowed.
    settings->setSelectedModel(QStringLiteral("whisper-large-v3"));
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(general->languageOptions().size(), 51);
}

TEST_F(SettingsViewModelTest, PasteMethodPickerAndCaptionFollowTheSettingFromAnyWriter) {
    EXPECT_EQ(general->pasteModeTitles(),
              QStringList({"Auto", "Always Paste (Ctrl+V)", "Always Type Text"}));
    QSignalSpy changed(general.get(), &SettingsViewModel::pasteModeChanged);
    // A write straight to the settings emits pasteModeChanged exactly once and moves the picker to
    // index 2, the third title.
    settings->setPasteMode(PasteMode::typeText);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(general->pasteModeIndex(), 2);
    EXPECT_EQ(general->pasteModeCaption(),
              QStringLiteral(
                  "Always types characters via keyboard events. Slower, but works everywhere."));
    // Index 1 maps to PasteMode::cmdV, the "Always Paste (Ctrl+V)" entry.
    general->choosePasteMode(1);
    EXPECT_EQ(settings->pasteMode(), PasteMode::cmdV);
}

TEST_F(SettingsViewModelTest, MicrophonePickerListsSystemDefaultThenEachDevice) {
    // Opening the picker goes through the refreshMicrophones operation, which lists the fake
    // devices exactly once; with none, the only option is the system default and the warning
    // shows.
    general->microphonePickerShown();
    EXPECT_THAT(operationLog, ElementsAre("refreshMicrophones"));
    EXPECT_EQ(calls->entriesStartingWith("devices.list").size(), 1u);
    EXPECT_EQ(general->microphoneOptions().size(), 1);
    EXPECT_TRUE(general->showsNoMicrophoneWarning());
    EXPECT_EQ(general->microphoneIndex(), 0);

    // A microphone is connected while the window shows.
    QSignalSpy changed(general.get(), &SettingsViewModel::microphonesChanged);
    deviceList->devices = {{1, QStringLiteral("usb-mic"), QStringLiteral("USB Microphone")},
                           {2, QStringLiteral("headset"), QStringLiteral("Headset")}};
    // Refreshed on the controller directly, as a device change would be; the view model follows
    // through microphonesChanged.
    state->refreshMicrophones();
    EXPECT_GE(changed.count(), 1);
    EXPECT_FALSE(general->showsNoMicrophoneWarning());
    // Three options: the system default first, then the two devices in list order, so index 2 is
    // the Headset.
    ASSERT_EQ(general->microphoneOptions().size(), 3);
    EXPECT_EQ(general->microphoneOptions().at(2).toMap().value("name"), QStringLiteral("Headset"));

    // Choosing a device stores its UID (the second field), not its display name.
    general->chooseMicrophone(2);
    EXPECT_EQ(settings->preferredMicrophoneUID(), QStringLiteral("headset"));
    EXPECT_EQ(general->microphoneIndex(), 2);
    // Index 0, the system default, stores an empty UID.
    general->chooseMicrophone(0);
    EXPECT_EQ(settings->preferredMicrophoneUID(), QString());
}

TEST_F(SettingsViewModelTest, KeyboardAccessReportsEachOutcome) {
    EXPECT_EQ(general->keyboardAccessMessage(), QString());
    struct Case {
        HotkeyGrabResult result;
        bool failed;
    };
    for (const Case c :
         {Case{HotkeyGrabResult::taken, true}, Case{HotkeyGrabResult::unavailable, true},
          Case{HotkeyGrabResult::grabbed, false}}) {
        // One queued result per pass, returned by the requestHotkeyPermissions operation; taken
        // and unavailable count as failure, grabbed does not, and each message is the static text
        // for that result.
        grabResults = {c.result};
        general->requestKeyboardAccess();
        EXPECT_EQ(general->keyboardAccessFailed(), c.failed);
        EXPECT_EQ(general->keyboardAccessMessage(),
                  SettingsViewModel::keyboardAccessResultText(c.result));
    }
    // Hiding the window clears the last access message.
    general->windowHidden();
    EXPECT_EQ(general->keyboardAccessMessage(), QString()) << "a new opening starts afresh";
}

} // namespace
