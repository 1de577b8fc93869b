/*
 * Checks AppSettings over a real settings file in a temporary home set up by SettingsHome. It
 * covers which keys a first start writes, and how stored text that is unknown, out of range or of
 * the wrong type reads as its default. It also checks that setters write through and signal only
 * on real changes, and that launch at login lives in an autostart entry. Each case builds its own
 * home, writes raw settings lines, opens AppSettings, then compares getters, signal counts,
 * captured log lines and the entries stored after the open.
 */
#include "SettingsFixture.h"

#include "common/SettingsFile.h"
#include "control/AppSettings.h"
#include "support/LogCapture.h"

#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>

#include <gmock/gmock.h>

namespace parlino {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::LogCapture;
using testing::SettingsHome;
using Entries = QMap<QString, QString>;

// The logging category of the settings.
constexpr const char* settingsCategory = "com.parlino.app.Settings";

TEST(AppSettings, FreshFileGetsTheDefaultsAndOnlyTheFirstStartKeys) {
    SettingsHome home;
    // The argument is the language a first start defaults to, as the language cases below show.
    const auto settings = home.open(QStringLiteral("de"));

    // Only these three keys are written at a first start; every other getter below returns a
    // default that is not stored.
    EXPECT_EQ(home.storedEntries(), (Entries{
                                        {"didDefaultParakeetV3LanguageFromSystem", "true"},
                                        {"preferredLanguage", "de"},
                                        {"selectedModel", "parakeet-tdt-v3"},
                                    }));
    EXPECT_EQ(settings->selectedModel(), "parakeet-tdt-v3");
    EXPECT_EQ(settings->preferredLanguage(), "de");
    EXPECT_EQ(settings->hotkeyKeyCode(), 49);
    // 0x80000 with key code 49 is what hotkeyDisplayName shows as Alt+Space.
    EXPECT_EQ(settings->hotkeyModifiers(), 0x80000u);
    EXPECT_EQ(settings->hotkeyDisplayName(), "Alt+Space");
    EXPECT_EQ(settings->pasteMode(), PasteMode::automatic);
    EXPECT_TRUE(settings->showInDock());
    EXPECT_TRUE(settings->skipSilence());
    EXPECT_TRUE(settings->foregroundVoiceIsolation());
    EXPECT_TRUE(settings->removeFillerWords());
    EXPECT_TRUE(settings->pauseSystemAudio());
    EXPECT_FALSE(settings->hasCompletedOnboarding());
    EXPECT_FALSE(settings->cloudCleanupEnabled());
    EXPECT_FALSE(settings->launchAtLogin());
    EXPECT_EQ(settings->launchAtLoginError(), "");
    EXPECT_EQ(settings->preferredMicrophoneUID(), "");
    EXPECT_TRUE(settings->downloadedModelIds().isEmpty());
    EXPECT_TRUE(settings->cachedModelPaths().isEmpty());
}

// A model id the catalogue does not know would leave every dictation without a model: it reads as
// the default, which is stored in its place, with a log line that shows no more than its start.
TEST(AppSettings, MigratesTheOlderIdAndReadsIdsTheCatalogueDoesNotKnowAsTheDefault) {
    // A 1 MiB id checks that the log line stays short however long the stored value is.
    const QString huge = QStringLiteral("x").repeated(1024 * 1024);
    struct Case {
        QString stored; // settings lines
        const char* model;
        bool writtenBack;
        bool logged;
    };
    // The older parakeet-v3 is rewritten to parakeet-tdt-v3 without a log line, and known ids are
    // kept as stored. Every other value is replaced by the default and logged once: an empty one,
    // a path, a different case or a list. Unquoted, "a, b" is read by the INI reader as a
    // two-element list, while the quoted form is one string.
    const Case cases[] = {
        {"selectedModel=parakeet-v3", "parakeet-tdt-v3", true, false},
        {"selectedModel=parakeet-tdt-v3", "parakeet-tdt-v3", false, false},
        {"selectedModel=parakeet-tdt-v2", "parakeet-tdt-v2", false, false},
        {"selectedModel=whisper-large-v3", "whisper-large-v3", false, false},
        {"selectedModel=", "parakeet-tdt-v3", true, true},
        {"selectedModel=../../../../etc/passwd", "parakeet-tdt-v3", true, true},
        {"selectedModel=" + huge, "parakeet-tdt-v3", true, true},
        {"selectedModel=no-such-model", "parakeet-tdt-v3", true, true},
        {"selectedModel=Parakeet-TDT-v3", "parakeet-tdt-v3", true, true}, // ids are case-sensitive
        {"selectedModel=\"a, b\"", "parakeet-tdt-v3", true, true},
        {"selectedModel=a, b", "parakeet-tdt-v3", true, true}, // a list, not a string
    };
    for (const Case& c : cases) {
        // Only the first 80 characters, so the 1 MiB case stays readable in the output.
        SCOPED_TRACE(c.stored.left(80).toStdString());
        SettingsHome home;
        home.writeSettings(c.stored);
        // Taken before open() so the cases that are not written back can show the stored id left
        // as it was.
        const Entries before = home.storedEntries();
        LogCapture log;
        const auto settings = home.open();
        EXPECT_EQ(settings->selectedModel(), QString::fromUtf8(c.model));
        if (c.writtenBack)
            EXPECT_EQ(home.storedEntries().value("selectedModel"), QString::fromUtf8(c.model));
        else
            EXPECT_EQ(home.storedEntries().value("selectedModel"), before.value("selectedModel"));
        // Only lines that mention selectedModel count, so other start-up logging cannot affect the
        // checks.
        const QStringList lines = log.messages(settingsCategory).filter("selectedModel");
        if (!c.logged) {
            EXPECT_THAT(lines, IsEmpty());
            continue;
        }
        ASSERT_EQ(lines.size(), 1);
        EXPECT_THAT(lines.front().toStdString(),
                    HasSubstr("is not a model of the catalogue; using the default "
                              "parakeet-tdt-v3"));
        // Under 300 characters even for the 1 MiB id: the line shows no more than the id's start.
        EXPECT_LT(lines.front().size(), 300);
    }
}

TEST(AppSettings, DefaultsTheLanguageOnceWithoutOverwritingAStoredOne) {
    struct Case {
        const char* stored;
        const char* language;
        Entries written; // entries added or changed by the start
    };
    // The first case has no file at all. Only users of parakeet-tdt-v3, including those whose id
    // was migrated or replaced by it, get the language defaulted and the marker set. A stored
    // language, even the empty one, is kept.
    const Case cases[] = {
        {"",
         "de",
         {{"selectedModel", "parakeet-tdt-v3"},
          {"preferredLanguage", "de"},
          {"didDefaultParakeetV3LanguageFromSystem", "true"}}},
        {"selectedModel=parakeet-v3",
         "de",
         {{"selectedModel", "parakeet-tdt-v3"},
          {"preferredLanguage", "de"},
          {"didDefaultParakeetV3LanguageFromSystem", "true"}}},
        // A returning user of the multilingual model keeps the language, and gets the marker.
        {"selectedModel=parakeet-tdt-v3\npreferredLanguage=fr",
         "fr",
         {{"didDefaultParakeetV3LanguageFromSystem", "true"}}},
        // Auto-detect, the empty code, is a stored choice too.
        {"selectedModel=parakeet-tdt-v3\npreferredLanguage=",
         "",
         {{"didDefaultParakeetV3LanguageFromSystem", "true"}}},
        // Once done, never again.
        {"selectedModel=parakeet-tdt-v3\ndidDefaultParakeetV3LanguageFromSystem=true", "", {}},
        // A marker that is no Bool counts as not yet done.
        {"selectedModel=parakeet-tdt-v3\ndidDefaultParakeetV3LanguageFromSystem=2",
         "de",
         {{"preferredLanguage", "de"}, {"didDefaultParakeetV3LanguageFromSystem", "true"}}},
        // A model the catalogue does not know is the default model's user.
        {"selectedModel=../../../../etc/passwd",
         "de",
         {{"selectedModel", "parakeet-tdt-v3"},
          {"preferredLanguage", "de"},
          {"didDefaultParakeetV3LanguageFromSystem", "true"}}},
        // Users of other models get no defaulting and no marker.
        {"selectedModel=parakeet-tdt-v2", "", {}},
        {"selectedModel=whisper-large-v3\npreferredLanguage=ja", "ja", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        SettingsHome home;
        // An empty stored text writes no file, so that case is a first start.
        if (*c.stored)
            home.writeSettings(QString::fromUtf8(c.stored));
        // Expected is what was stored plus the case's written entries, so any other key the start
        // touched fails the comparison; a stored fr with parakeet-tdt-v3, for example, only adds
        // the marker.
        Entries expected = home.storedEntries();
        for (auto it = c.written.cbegin(); it != c.written.cend(); ++it)
            expected.insert(it.key(), it.value());

        // Opens with de as the language to default to; only cases that default the language end up
        // with it.
        const auto settings = home.open(QStringLiteral("de"));
        EXPECT_EQ(settings->preferredLanguage(), QString::fromUtf8(c.language));
        EXPECT_EQ(home.storedEntries(), expected);
    }
}

TEST(AppSettings, PasteModeFallsBackToTheOlderTypingSwitch) {
    struct Case {
        const char* stored;
        PasteMode mode;
    };
    // A recognised pasteMode wins over pasteByTyping, and auto is the stored form of automatic.
    // Raw values are case-sensitive, so CmdV is not recognised and pasteByTyping=true decides,
    // giving typeText. With neither recognised, and yes being no Bool, the mode is automatic.
    const Case cases[] = {
        {"", PasteMode::automatic},
        {"pasteByTyping=true", PasteMode::typeText},
        {"pasteByTyping=false", PasteMode::automatic},
        {"pasteMode=cmdV\npasteByTyping=true", PasteMode::cmdV},
        {"pasteMode=typeText", PasteMode::typeText},
        {"pasteMode=auto\npasteByTyping=true", PasteMode::automatic},
        {"pasteMode=CmdV\npasteByTyping=true", PasteMode::typeText},
        {"pasteMode=bogus", PasteMode::automatic},
        {"pasteByTyping=yes", PasteMode::automatic},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        SettingsHome home;
        home.writeSettings(QString::fromUtf8(c.stored));
        EXPECT_EQ(home.open()->pasteMode(), c.mode);
    }
}

// A Bool reads its default when absent, and also when the stored text is no Bool: a damaged or
// hand-edited value must not switch AI Polish on or skip onboarding.
TEST(AppSettings, BoolsReadTheirDefaultWhenAbsentOrNotABool) {
    struct Case {
        const char* key;
        bool (AppSettings::*get)() const;
        // What the getter returns when the key is absent, and so also when its text is no Bool.
        bool absent;
    };
    const Case cases[] = {
        {"skipSilence", &AppSettings::skipSilence, true},
        {"foregroundVoiceIsolation", &AppSettings::foregroundVoiceIsolation, true},
        {"removeFillerWords", &AppSettings::removeFillerWords, true},
        {"pauseSystemAudio", &AppSettings::pauseSystemAudio, true},
        {"showInDock", &AppSettings::showInDock, true},
        {"hasCompletedOnboarding", &AppSettings::hasCompletedOnboarding, false},
        {"cloudCleanupEnabled", &AppSettings::cloudCleanupEnabled, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Bool text is read case-insensitively and 0 and 1 count too; 2, maybe, an empty value or
        // a two-element list read as the default, just as an absent key does.
        for (const auto& [line, expected] : {std::pair<QString, bool>{"", c.absent},
                                             {QStringLiteral("%1=false").arg(c.key), false},
                                             {QStringLiteral("%1=true").arg(c.key), true},
                                             {QStringLiteral("%1=0").arg(c.key), false},
                                             {QStringLiteral("%1=1").arg(c.key), true},
                                             {QStringLiteral("%1=TRUE").arg(c.key), true},
                                             {QStringLiteral("%1=False").arg(c.key), false},
                                             {QStringLiteral("%1=maybe").arg(c.key), c.absent},
                                             {QStringLiteral("%1=2").arg(c.key), c.absent},
                                             {QStringLiteral("%1=").arg(c.key), c.absent},
                                             {QStringLiteral("%1=a, b").arg(c.key), c.absent}}) {
            SettingsHome home;
            home.writeSettings(line);
            // The handle returned by open() lives until the end of the expression, long enough for
            // the call through the member pointer.
            EXPECT_EQ((home.open().get()->*c.get)(), expected) << line.toStdString();
        }
    }
}

// A stored shortcut that could not be handed to the global shortcut, or that the shortcut capture
// would refuse (it would take a key from every application, or names no key), reads as Alt+Space.
TEST(AppSettings, AStoredShortcutOutsideItsRangeOrRefusedFallsBackToAltSpaceWithALogLine) {
    struct Case {
        const char* stored;
        int keyCode;
        uint modifiers;
        const char* logged; // the reason in the log line; empty: no line
    };
    // The first four are kept as stored, even with all 32 modifier bits set (4294967295). Key
    // codes outside 0..65535, modifiers below 0 or above 4294967295, and text that is no integer
    // fall back to key 49 with 0x80000. So do combinations the capture refuses, each logged with
    // its reason. hotkeyModifiers=0 alone keeps key 49, the default's key, with no modifier.
    const Case cases[] = {
        {"hotkeyKeyCode=122\nhotkeyModifiers=1310720", 122, 0x140000, ""}, // Ctrl+Super+F1
        {"hotkeyKeyCode=96\nhotkeyModifiers=0", 96, 0, ""},                // F5 alone
        {"hotkeyKeyCode=61\nhotkeyModifiers=524288", 61, 0x80000, ""},     // Right Alt alone
        {"hotkeyKeyCode=49\nhotkeyModifiers=4294967295", 49, 4294967295u, ""},
        {"hotkeyKeyCode=65536", 49, 0x80000, "using the default"},
        {"hotkeyKeyCode=-1", 49, 0x80000, "using the default"},
        {"hotkeyKeyCode=space", 49, 0x80000, "using the default"},
        {"hotkeyKeyCode=4.5", 49, 0x80000, "using the default"},
        {"hotkeyKeyCode=99999999999999999999", 49, 0x80000, "using the default"},
        {"hotkeyModifiers=-1", 49, 0x80000, "using the default"},
        {"hotkeyModifiers=-524288", 49, 0x80000, "using the default"},
        {"hotkeyModifiers=4294967296", 49, 0x80000, "using the default"},
        {"hotkeyModifiers=", 49, 0x80000, "using the default"},
        // What the capture refuses: a bare letter, Space alone or with Shift, Return, Escape,
        // keypad Enter, and codes that name no key.
        {"hotkeyKeyCode=0\nhotkeyModifiers=0", 49, 0x80000, "types a character"},
        {"hotkeyModifiers=0", 49, 0x80000, "types a character"},
        {"hotkeyKeyCode=49\nhotkeyModifiers=131072", 49, 0x80000, "types a character"},
        {"hotkeyKeyCode=36\nhotkeyModifiers=524288", 49, 0x80000, "reserved for skipping"},
        {"hotkeyKeyCode=76\nhotkeyModifiers=262144", 49, 0x80000, "reserved for skipping"},
        {"hotkeyKeyCode=53\nhotkeyModifiers=1048576", 49, 0x80000, "reserved for cancelling"},
        {"hotkeyKeyCode=65535\nhotkeyModifiers=524288", 49, 0x80000, "cannot be used"},
        {"hotkeyKeyCode=63\nhotkeyModifiers=524288", 49, 0x80000, "cannot be used"}, // Fn
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        SettingsHome home;
        home.writeSettings(QString::fromUtf8(c.stored));
        const Entries before = home.storedEntries();
        LogCapture log;
        const auto settings = home.open();
        EXPECT_EQ(settings->hotkeyKeyCode(), c.keyCode);
        EXPECT_EQ(settings->hotkeyModifiers(), c.modifiers);
        // An empty reason means no Settings log line may appear at all.
        if (*c.logged)
            EXPECT_THAT(log.messages(settingsCategory).join('\n').toStdString(),
                        HasSubstr(c.logged));
        else
            EXPECT_THAT(log.messages(settingsCategory), IsEmpty());
        // The stored value is left for the user to change; no other key than the first start's.
        for (const char* key : {"hotkeyKeyCode", "hotkeyModifiers"})
            EXPECT_EQ(home.storedEntries().value(key), before.value(key));
    }
}

TEST(AppSettings, ModelIdListSurvivesTheOneElementForm) {
    struct Case {
        const char* stored;
        QSet<QString> ids;
    };
    // A single stored value is a plain string in INI, not a list, and still reads as a one-element
    // set; @Invalid() is the INI form of an invalid variant and reads as no ids.
    const Case cases[] = {
        {"downloadedModelIds=parakeet-tdt-v3", {"parakeet-tdt-v3"}},
        {"downloadedModelIds=parakeet-tdt-v3, whisper-large-v3",
         {"parakeet-tdt-v3", "whisper-large-v3"}},
        {"downloadedModelIds=@Invalid()", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        SettingsHome home;
        home.writeSettings(QString::fromUtf8(c.stored));
        EXPECT_EQ(home.open()->downloadedModelIds(), c.ids);
    }

    SettingsHome home;
    // The id is written at once: the next open() reads it from the file.
    home.open()->markModelDownloaded("parakeet-tdt-v2");
    EXPECT_EQ(home.open()->downloadedModelIds(), QSet<QString>{"parakeet-tdt-v2"});
    {
        const auto settings = home.open();
        QSignalSpy changed(settings.get(), &AppSettings::downloadedModelIdsChanged);
        settings->markModelDownloaded("whisper-large-v3");
        // Marking an id already present emits no second signal.
        settings->markModelDownloaded("whisper-large-v3");
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(settings->downloadedModelIdList(),
                  (QStringList{"parakeet-tdt-v2", "whisper-large-v3"}));
    }
    // Reopened after the block, both ids come back from the file.
    EXPECT_EQ(home.open()->downloadedModelIds(),
              (QSet<QString>{"parakeet-tdt-v2", "whisper-large-v3"}));
}

// Each Bool is written through on change and announced once per real change.
TEST(AppSettings, BoolSettersWriteThroughAndNotifyOnlyOnChange) {
    struct Case {
        const char* key;
        bool (AppSettings::*get)() const;
        void (AppSettings::*set)(bool);
        void (AppSettings::*changed)();
    };
    const Case cases[] = {
        {"showInDock", &AppSettings::showInDock, &AppSettings::setShowInDock,
         &AppSettings::showInDockChanged},
        {"hasCompletedOnboarding", &AppSettings::hasCompletedOnboarding,
         &AppSettings::setHasCompletedOnboarding, &AppSettings::hasCompletedOnboardingChanged},
        {"skipSilence", &AppSettings::skipSilence, &AppSettings::setSkipSilence,
         &AppSettings::skipSilenceChanged},
        {"foregroundVoiceIsolation", &AppSettings::foregroundVoiceIsolation,
         &AppSettings::setForegroundVoiceIsolation, &AppSettings::foregroundVoiceIsolationChanged},
        {"removeFillerWords", &AppSettings::removeFillerWords, &AppSettings::setRemoveFillerWords,
         &AppSettings::removeFillerWordsChanged},
        {"cloudCleanupEnabled", &AppSettings::cloudCleanupEnabled,
         &AppSettings::setCloudCleanupEnabled, &AppSettings::cloudCleanupEnabledChanged},
        {"pauseSystemAudio", &AppSettings::pauseSystemAudio, &AppSettings::setPauseSystemAudio,
         &AppSettings::pauseSystemAudioChanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        SettingsHome home;
        const auto settings = home.open();
        AppSettings& s = *settings;
        QSignalSpy changed(&s, c.changed);
        // Flipping whatever the default is makes the first set a real change for every key.
        const bool flipped = !(s.*c.get)();
        (s.*c.set)(flipped);
        (s.*c.set)(flipped);
        // The second set, to the same value, must not signal again.
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ((s.*c.get)(), flipped);
        // Stored as the text true or false.
        EXPECT_EQ(home.storedEntries().value(c.key), flipped ? "true" : "false");
        // A fresh open reads the new value from the file.
        EXPECT_EQ((home.open().get()->*c.get)(), flipped);
    }
}

TEST(AppSettings, OtherSettersWriteTheStoredFormsAndReadBack) {
    SettingsHome home;
    {
        const auto settings = home.open();
        QSignalSpy keyChanged(settings.get(), &AppSettings::hotkeyKeyCodeChanged);
        QSignalSpy nameChanged(settings.get(), &AppSettings::hotkeyDisplayNameChanged);
        QSignalSpy modeChanged(settings.get(), &AppSettings::pasteModeChanged);
        QSignalSpy languageChanged(settings.get(), &AppSettings::preferredLanguageChanged);

        settings->setSelectedModel("whisper-large-v3-turbo");
        settings->setHotkeyKeyCode(0);
        settings->setHotkeyKeyCode(0);
        settings->setHotkeyKeyCode(-1);    // refused
        settings->setHotkeyKeyCode(65536); // refused
        settings->setHotkeyModifiers(0x140000);
        settings->setPasteModeRawValue("typeText");
        settings->setPasteModeRawValue("bogus"); // refused
        settings->setPreferredMicrophoneUID("alsa_input.usb-Mic, 1");
        settings->setPreferredLanguage("");
        settings->setPreferredLanguage("");

        // The key changes once, from 49 to 0; the repeated 0 and the two refused codes emit
        // nothing.
        EXPECT_EQ(keyChanged.count(), 1);
        // The display name depends on both key and modifiers, so it changes once for each.
        EXPECT_EQ(nameChanged.count(), 2);
        EXPECT_EQ(modeChanged.count(), 1);
        // Only the first empty language is a change; the second sets the same value.
        EXPECT_EQ(languageChanged.count(), 1);
        // Key 0 with modifiers 0x140000 shows as Ctrl+Super+A.
        EXPECT_EQ(settings->hotkeyDisplayName(), "Ctrl+Super+A");
        EXPECT_EQ(settings->pasteModeRawValue(), "typeText");
    }
    const Entries stored = home.storedEntries();
    EXPECT_EQ(stored.value("selectedModel"), "whisper-large-v3-turbo");
    EXPECT_EQ(stored.value("hotkeyKeyCode"), "0");
    // 0x140000 stored in decimal.
    EXPECT_EQ(stored.value("hotkeyModifiers"), "1310720");
    EXPECT_EQ(stored.value("pasteMode"), "typeText");
    EXPECT_EQ(stored.value("preferredLanguage"), "");

    const auto reopened = home.open();
    EXPECT_EQ(reopened->selectedModel(), "whisper-large-v3-turbo");
    EXPECT_EQ(reopened->hotkeyKeyCode(), 0);
    EXPECT_EQ(reopened->hotkeyModifiers(), 0x140000u);
    EXPECT_EQ(reopened->pasteMode(), PasteMode::typeText);
    // The comma in the microphone id survives the round trip as one string, not a list.
    EXPECT_EQ(reopened->preferredMicrophoneUID(), "alsa_input.usb-Mic, 1");
    EXPECT_EQ(reopened->preferredLanguage(), "");
}

TEST(AppSettings, SharesTheFileWithTheControllersHistory) {
    SettingsHome home;
    const auto history = settingsfile::open(); // the controller's own handle on the same file
    const auto settings = home.open();
    history->setValue("transcriptionHistory", QStringList{"second", "first"});
    history->sync();
    // Each AppSettings write falls between the other handle's syncs; the checks below show neither
    // handle drops the other's keys.
    settings->setSkipSilence(false);
    history->setValue("transcriptionHistory", QStringList{"third", "second", "first"});
    history->sync();
    settings->setPasteMode(PasteMode::cmdV);

    const Entries stored = home.storedEntries();
    // The history is stored as a list, shown here joined by comma and space.
    EXPECT_EQ(stored.value("transcriptionHistory"), "third, second, first");
    EXPECT_EQ(stored.value("skipSilence"), "false");
    EXPECT_EQ(stored.value("pasteMode"), "cmdV");
}

// A file the INI reader cannot parse is moved aside: the values it still seemed to hold are not
// used, and what the user changes afterwards is kept.
TEST(AppSettings, ADamagedFileStartsWithTheDefaultsAndKeepsLaterChanges) {
    SettingsHome home;
    home.writeSettings(QStringLiteral("cloudCleanupEnabled=true\nskipSilence=false"));
    {
        QFile file(home.settingsFile());
        ASSERT_TRUE(file.open(QIODevice::Append));
        // The appended bytes include a NUL, so the length is given explicitly: sizeof counts the
        // whole array minus its terminating NUL, where strlen would stop at the embedded one.
        const char tail[] = "\xff\xfe\x00\x01 binary tail\n";
        file.write(tail, sizeof tail - 1);
    }
    LogCapture log;
    {
        const auto settings = home.open();
        // The stored true and false are ignored: the file was moved aside, and these are the
        // defaults.
        EXPECT_FALSE(settings->cloudCleanupEnabled());
        EXPECT_TRUE(settings->skipSilence());
        settings->setRemoveFillerWords(false);
    }
    // The new file accepts the later change without a write error.
    EXPECT_FALSE(log.contains(settingsCategory, "Could not write"));
    EXPECT_TRUE(log.contains(settingsCategory, "Parlino.conf.damaged-"));
    const auto reopened = home.open();
    // The change made after the move-aside is read back; the damaged values are not.
    EXPECT_FALSE(reopened->removeFillerWords());
    EXPECT_FALSE(reopened->cloudCleanupEnabled());
}

TEST(AppSettings, CachedPathIsForgottenOnceItsFolderIsGone) {
    SettingsHome home;
    const QString folder = home.path() + "/models/whisper-large-v3";
    ASSERT_TRUE(QDir().mkpath(folder));
    // The folder exists, so the path is stored.
    home.open()->setCachedPath("whisper-large-v3", folder);

    {
        const auto settings = home.open();
        EXPECT_EQ(settings->cachedPath("whisper-large-v3"), folder);
        EXPECT_EQ(settings->cachedPath("whisper-large-v3-turbo"), std::nullopt);
        ASSERT_TRUE(QDir(folder).removeRecursively());
        // Once the folder is removed, the same handle forgets the path at read time, and the file
        // forgets it too, as the last check shows.
        EXPECT_EQ(settings->cachedPath("whisper-large-v3"), std::nullopt);
        EXPECT_TRUE(settings->cachedModelPaths().isEmpty());
    }
    EXPECT_TRUE(home.open()->cachedModelPaths().isEmpty());
}

TEST(AppSettings, CachedPathsWithANonStringValueAreIgnoredWhole) {
    SettingsHome home;
    {
        QDir().mkpath(home.path() + "/Parlino");
        QSettings writer(home.settingsFile(), QSettings::IniFormat);
        // Written directly rather than through AppSettings, so a map with one int value can be
        // stored.
        writer.setValue("cachedModelPaths",
                        QVariantMap{{"whisper-large-v3", home.path()}, {"whisper-x", 7}});
    }
    // One non-string value makes the whole map read as empty, even the valid string path.
    EXPECT_TRUE(home.open()->cachedModelPaths().isEmpty());
}

TEST(AppSettings, LaunchAtLoginWritesReadsBackAndRemovesTheAutostartEntry) {
    SettingsHome home;
    {
        const auto settings = home.open();
        QSignalSpy changed(settings.get(), &AppSettings::launchAtLoginChanged);
        settings->setLaunchAtLogin(true);
        EXPECT_TRUE(settings->launchAtLogin());
        EXPECT_EQ(settings->launchAtLoginError(), "");
        EXPECT_EQ(changed.count(), 1);
        // Turning on creates the autostart entry as well as storing the key.
        EXPECT_TRUE(QFileInfo(home.autostartFile()).isFile());
        EXPECT_EQ(home.storedEntries().value("launchAtLogin"), "true");

        QFile entry(home.autostartFile());
        ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
        // The Exec line holds the quoted path of the running test binary.
        EXPECT_THAT(entry.readAll().toStdString(),
                    HasSubstr("\nExec=\"" + QCoreApplication::applicationFilePath().toStdString() +
                              "\"\n"));
    }
    // Read back from the entry on disk, not from the stored key.
    EXPECT_TRUE(home.open()->launchAtLogin());
    {
        // Setting the stored key to false outside AppSettings does not turn it off, since the
        // entry still exists; the temporary QSettings writes when it is destroyed at the end of
        // the statement.
        QSettings(home.settingsFile(), QSettings::IniFormat).setValue("launchAtLogin", false);
        EXPECT_TRUE(home.open()->launchAtLogin());
    }
    {
        const auto settings = home.open();
        settings->setLaunchAtLogin(false);
        EXPECT_FALSE(settings->launchAtLogin());
        // Turning off deletes the entry and stores false.
        EXPECT_FALSE(QFileInfo::exists(home.autostartFile()));
        EXPECT_EQ(home.storedEntries().value("launchAtLogin"), "false");
    }
    EXPECT_FALSE(home.open()->launchAtLogin());
}

TEST(AppSettings, SyncFollowsAnEntryChangedOutsideTheApplication) {
    SettingsHome home;
    const auto settings = home.open();
    settings->setLaunchAtLogin(true);
    QSignalSpy changed(settings.get(), &AppSettings::launchAtLoginChanged);

    // Hidden by the desktop's own settings: counts as off, and the entry is left alone.
    const QByteArray hidden =
        "[Desktop Entry]\nType=Application\nName=Parlino\nExec=x\nHidden=true\n";
    {
        QFile entry(home.autostartFile());
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly | QIODevice::Truncate));
        entry.write(hidden);
    }
    // Hidden=true in the entry reads as off: the signal fires, false is stored, and the entry's
    // bytes are left as written.
    settings->syncLaunchAtLoginFromSystem();
    EXPECT_FALSE(settings->launchAtLogin());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(home.storedEntries().value("launchAtLogin"), "false");
    QFile entry(home.autostartFile());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_EQ(entry.readAll(), hidden);
    entry.close();

    // Turned on again from here: the entry is ours again.
    settings->setLaunchAtLogin(true);
    // Turning on again rewrites the entry, so it counts as on and signals a second time.
    EXPECT_TRUE(settings->launchAtLogin());
    EXPECT_EQ(changed.count(), 2);

    ASSERT_TRUE(QFile::remove(home.autostartFile()));
    // A removed entry reads as off at the next sync.
    settings->syncLaunchAtLoginFromSystem();
    EXPECT_FALSE(settings->launchAtLogin());
    EXPECT_EQ(changed.count(), 3);
}

TEST(AppSettings, FailedLaunchAtLoginShowsTheErrorAndTheRealState) {
    SettingsHome home;
    // A file where the autostart folder belongs: nothing can be written there, not even by root.
    QFile blocker(home.path() + "/autostart");
    // An empty file named autostart stands where the folder would be created.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const auto settings = home.open();
    QSignalSpy changed(settings.get(), &AppSettings::launchAtLoginChanged);
    LogCapture log;
    // The setter announces on, then finds the write failed and announces the real state, off.
    settings->setLaunchAtLogin(true);

    EXPECT_FALSE(settings->launchAtLogin());
    EXPECT_EQ(changed.count(), 2); // on, then back to the real state
    EXPECT_THAT(settings->launchAtLoginError().toStdString(), HasSubstr("autostart"));
    // The log line starts with error: followed by the reason.
    EXPECT_THAT(log.lines(settingsCategory),
                Contains(::testing::StartsWith("error: Launch at login register failed: ")));
    // The stored key follows the real state, false.
    EXPECT_EQ(home.storedEntries().value("launchAtLogin"), "false");

    // A later success clears the error.
    ASSERT_TRUE(QFile::remove(blocker.fileName()));
    // With the blocker gone, the same setter succeeds and the error text is cleared.
    settings->setLaunchAtLogin(true);
    EXPECT_TRUE(settings->launchAtLogin());
    EXPECT_EQ(settings->launchAtLoginError(), "");
}

} // namespace
} // namespace parlino
