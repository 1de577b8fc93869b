// The settings window's decisions: languages per model, captions, the update line, the model
// status button, modifier names and the capture hint.
#include "ui/SettingsRules.h"

#include <gmock/gmock.h>

using namespace parlino;
using namespace parlino::settings;
using Kind = AppStatus::Kind;

namespace {

// Three known model ids and one id no table knows; in the language tests the unknown id behaves
// like the Whisper model.
const QString v3 = QStringLiteral("parakeet-tdt-v3");
const QString v2 = QStringLiteral("parakeet-tdt-v2");
const QString turbo = QStringLiteral("whisper-large-v3-turbo");
const QString unknown = QStringLiteral("no-such-model");

TEST(SettingsRulesTest, LanguageOptionsAndPickerFollowTheSelectedModel) {
    struct Case {
        QString model;
        std::size_t count;
        QString firstCode;
        bool disabled;
    };
    // v3 offers 25 entries and v2 only English with the picker disabled; Whisper and unknown ids
    // offer 51. The longer lists start with an empty code, the no-language choice.
    for (const Case& c : {Case{v3, 25, QString(), false}, Case{v2, 1, QStringLiteral("en"), true},
                          Case{turbo, 51, QString(), false}, Case{unknown, 51, QString(), false}}) {
        SCOPED_TRACE(c.model.toStdString());
        const auto options = languageOptionsFor(c.model);
        ASSERT_EQ(options.size(), c.count);
        EXPECT_EQ(options.front().code, c.firstCode);
        EXPECT_EQ(isLanguagePickerDisabled(c.model), c.disabled);
    }
}

TEST(SettingsRulesTest, LanguageCaptionByModelKindAndWhetherALanguageIsSet) {
    const QString englishOnly = QStringLiteral("Parakeet v2 is English-only.");
    const QString transducerAuto =
        QStringLiteral("Auto-detect allows every supported writing system. Very short phrases may "
                       "be mistaken for another language.");
    const QString transducerSet = QStringLiteral(
        "Uses the selected language's writing system to prevent Cyrillic, Greek, or Latin-script "
        "drift.");
    const QString whisperAuto =
        QStringLiteral("The model will automatically detect the spoken language.");
    const QString whisperSet =
        QStringLiteral("Forces the model to transcribe in the selected language.");
    struct Case {
        QString model;
        QString language;
        QString caption;
    };
    // v2's caption ignores the language, and an unknown id gets the Whisper caption for a set
    // language.
    for (const Case& c :
         {Case{v2, QString(), englishOnly}, Case{v2, QStringLiteral("en"), englishOnly},
          Case{v3, QString(), transducerAuto}, Case{v3, QStringLiteral("de"), transducerSet},
          Case{turbo, QString(), whisperAuto}, Case{turbo, QStringLiteral("ja"), whisperSet},
          Case{unknown, QStringLiteral("ja"), whisperSet}}) {
        SCOPED_TRACE((c.model + QLatin1Char('/') + c.language).toStdString());
        EXPECT_EQ(languagePreferenceDescription(c.model, c.language), c.caption);
    }
}

TEST(SettingsRulesTest, NormalisedLanguageKeepsWhatTheModelOffersAndOtherwiseDetects) {
    struct Case {
        QString model;
        QString current;
        std::optional<QString> stored;
    };
    // The result is the language to store, or nullopt to keep the current one. v2 stores "en" in
    // each case, even when it is already "en"; v3 clears a code outside its 25; Whisper and
    // unknown ids keep even an unlisted code.
    const Case cases[] = {
        {v2, QStringLiteral("de"), QStringLiteral("en")},
        {v2, QStringLiteral("en"), QStringLiteral("en")}, // stored again
        {v2, QString(), QStringLiteral("en")},
        {v3, QStringLiteral("ja"), QString()}, // only the 51-entry table has it
        {v3, QStringLiteral("de"), std::nullopt},
        {v3, QString(), std::nullopt},
        {turbo, QStringLiteral("ja"), std::nullopt},
        {turbo, QStringLiteral("en"), std::nullopt},
        {turbo, QString(), std::nullopt},
        {unknown, QStringLiteral("xx"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.model + QLatin1Char('/') + c.current).toStdString());
        EXPECT_EQ(normalizedLanguage(c.model, c.current), c.stored);
    }
}

TEST(SettingsRulesTest, PasteModesHaveTheirTitlesAndCaptionsInTheDesktopsWords) {
    EXPECT_EQ(pasteModeTitle(PasteMode::automatic), QStringLiteral("Auto"));
    EXPECT_EQ(pasteModeTitle(PasteMode::cmdV), QStringLiteral("Always Paste (Ctrl+V)"));
    EXPECT_EQ(pasteModeTitle(PasteMode::typeText), QStringLiteral("Always Type Text"));
    // No caption of any mode uses the word Cmd.
    for (PasteMode mode : allPasteModes) {
        EXPECT_FALSE(pasteModeCaption(mode).isEmpty());
        EXPECT_FALSE(pasteModeCaption(mode).contains(QStringLiteral("Cmd")));
    }
    // The paste keystroke is not Ctrl+V in terminals, and the captions of both pasting modes say
    // what they get.
    for (PasteMode mode : {PasteMode::automatic, PasteMode::cmdV}) {
        EXPECT_THAT(pasteModeCaption(mode).toStdString(),
                    testing::HasSubstr("Ctrl+Shift+V or Shift+Insert in terminals"));
        EXPECT_FALSE(pasteModeCaption(mode).contains(QStringLiteral("everything else")));
    }
    // Media is paused over MPRIS: the caption names players Linux users have.
    EXPECT_THAT(text::pauseMediaCaption().toStdString(), testing::HasSubstr("MPRIS"));
    EXPECT_FALSE(text::pauseMediaCaption().contains(QStringLiteral("Music")));
}

TEST(SettingsRulesTest, UpdateLineAndButtonsByCheckerState) {
    const QString host = QStringLiteral("releases.example.org");
    struct Case {
        const char* state;
        QString line;
        bool checkNow;
        bool install;
        bool spinner;
    };
    // Only checking disables Check Now and shows the spinner, and only available shows Install.
    const Case cases[] = {
        {"available", QStringLiteral("Version 1.4.0 is available."), true, true, false},
        {"failed", QStringLiteral("Could not check the latest release."), true, false, false},
        {"idle", QStringLiteral("Parlino checks releases.example.org once per day."), true, false,
         false},
        {"checking", QStringLiteral("Checking for updates..."), false, false, true},
        {"upToDate", QStringLiteral("Parlino is up to date."), true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        const QString state = QString::fromLatin1(c.state);
        // The last argument says whether a manifest address exists; with it true, the idle line
        // names the host it is given.
        EXPECT_EQ(updateStatusLine(state, QStringLiteral("1.4.0"),
                                   QStringLiteral("Could not check the latest release."), host,
                                   true),
                  c.line);
        EXPECT_EQ(isCheckNowEnabled(state, true), c.checkNow);
        EXPECT_EQ(showsInstallUpdate(state), c.install);
        EXPECT_EQ(showsUpdateSpinner(state), c.spinner);
    }
    // A manifest address given only by the environment: the build names no server.
    EXPECT_EQ(updateStatusLine(QStringLiteral("idle"), {}, {}, {}, true),
              QStringLiteral("Parlino checks for updates once per day."));
    // The toggle reads on only when the user's setting and a manifest address are both true.
    EXPECT_TRUE(isUpdateToggleEnabled(true));
    EXPECT_TRUE(showsUpdateToggleOn(true, true));
    EXPECT_FALSE(showsUpdateToggleOn(false, true));
}

// A build without a manifest address does not pretend to check: the line says so, the toggle
// reads off and neither it nor "Check Now" can be used.
TEST(SettingsRulesTest, WithoutAManifestAddressNothingOffersToCheck) {
    EXPECT_EQ(updateStatusLine(QStringLiteral("idle"), {}, {}, {}, false),
              QStringLiteral("This build of Parlino does not check for updates."));
    EXPECT_FALSE(isUpdateToggleEnabled(false));
    EXPECT_FALSE(showsUpdateToggleOn(true, false));
    EXPECT_FALSE(isCheckNowEnabled(QStringLiteral("idle"), false));
}

TEST(SettingsRulesTest, ModelTabBadgesCaptionsAndAttribution) {
    // A known model gets Batch or Live, while an unknown id gets no badge and no caption.
    EXPECT_EQ(engineBadge(v3), QStringLiteral("Batch"));
    EXPECT_EQ(engineBadge(turbo), QStringLiteral("Live"));
    EXPECT_EQ(engineBadge(unknown), QString());
    EXPECT_EQ(modelModeCaption(v2),
              QStringLiteral("Batch mode: transcript appears after you stop recording."));
    EXPECT_EQ(modelModeCaption(turbo), QStringLiteral("Live mode: words appear as you speak."));
    EXPECT_EQ(modelModeCaption(unknown), QString());
    // Acknowledgments show for both Parakeet models only.
    EXPECT_TRUE(showsAcknowledgments(v3));
    EXPECT_TRUE(showsAcknowledgments(v2));
    EXPECT_FALSE(showsAcknowledgments(turbo));
    EXPECT_FALSE(showsAcknowledgments(unknown));
}

TEST(SettingsRulesTest, ModelStatusButtonOnlyForAMissingModelOrAnError) {
    // Casts each integer from 0 up to recovered's value to a Kind and expects a button only for
    // needs-download (tinted) and error (plain).
    for (int i = 0; i <= int(Kind::recovered); ++i) {
        const Kind kind = Kind(i);
        SCOPED_TRACE(AppStatus::kindName(kind).toStdString());
        const ModelStatusButton expected = kind == Kind::needsModelDownload
                                               ? ModelStatusButton::downloadTinted
                                           : kind == Kind::error ? ModelStatusButton::downloadPlain
                                                                 : ModelStatusButton::none;
        EXPECT_EQ(modelStatusButtonFor(kind), expected);
    }
    // The refusal is present exactly when a recording runs.
    EXPECT_FALSE(modelChoiceRefusal(false));
    EXPECT_TRUE(modelChoiceRefusal(true));
}

TEST(SettingsRulesTest, ModifierNamesInFixedOrderIgnoringOtherBits) {
    struct Case {
        std::uint64_t flags;
        const char* names;
    };
    // 0x1E0000 is 0x20000, 0x40000, 0x80000 and 0x100000 together, the same bits the one-name rows
    // use. Names come out in a fixed order however the bits are set, and any other bits add
    // nothing.
    const Case cases[] = {
        {0, ""},
        {0x1E0000, "Ctrl+Alt+Shift+Super"},
        {0x100000 | 0x20000, "Shift+Super"}, // pressed Super first: still written Shift first
        {0x80000, "Alt"},
        {0x10000 | 0x200000 | 0x800000, ""}, // Caps Lock, keypad, Fn
        {0x40000 | 0x800000, "Ctrl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(modifierSymbols(c.flags), QString::fromLatin1(c.names));
    }
}

TEST(SettingsRulesTest, CaptureHintShowsHeldModifiersElseTheRefusalElseTheInvitation) {
    const QString refusal = QStringLiteral("Escape is reserved for cancelling a recording.");
    struct Case {
        std::uint32_t held;
        std::optional<QString> refusal;
        QString text;
        bool emphasised;
    };
    // Held modifiers beat the refusal, and the refusal beats the invitation. 0x120000 is 0x100000
    // plus 0x20000, written as in modifierSymbols with a trailing "+...". A held bit that names no
    // modifier, such as 0x10000, counts as nothing held.
    const Case cases[] = {
        {0, std::nullopt, QStringLiteral("Press a key or shortcut..."), false},
        {0x120000, std::nullopt, QStringLiteral("Shift+Super+..."), true},
        {0, refusal, refusal, false},
        {0x40000, refusal, QStringLiteral("Ctrl+..."), true},
        {0x10000, std::nullopt, QStringLiteral("Press a key or shortcut..."), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const CaptureHint hint = captureHintFor(c.held, c.refusal);
        EXPECT_EQ(hint.text, c.text);
        EXPECT_EQ(hint.emphasised, c.emphasised);
    }
}

// While another application holds the stored shortcut the tab says so in the words of its
// capture report, with what to do; a report after a new shortcut turned out taken names both.
TEST(SettingsRulesTest, ATakenShortcutIsReportedInTheCapturesWords) {
    struct Case {
        const char* what;
        QString text;
        QString expected;
    };
    // The texts are built while the table is made, so the loop only compares finished strings. An
    // empty shortcut gives no notice, and a report whose kept shortcut equals the taken one gives
    // none.
    const Case cases[] = {
        {"nothing taken", takenShortcutNotice({}), {}},
        {"the default taken", takenShortcutNotice(QStringLiteral("Alt+Space")),
         QStringLiteral("Alt+Space is held by another application, so it does not start a "
                        "recording. Capture a new shortcut, or close that application and press "
                        "Request Keyboard Access.")},
        {"a new one taken, another kept",
         takenShortcutReport(QStringLiteral("Alt+Space"), QStringLiteral("Ctrl+Shift+D")),
         QStringLiteral("Alt+Space is held by another application. Ctrl+Shift+D stays the "
                        "shortcut.")},
        {"the kept one is the same: the notice says it",
         takenShortcutReport(QStringLiteral("Alt+Space"), QStringLiteral("Alt+Space")),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.text, c.expected);
    }
}

} // namespace
