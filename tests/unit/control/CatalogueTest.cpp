/*
 * Pins the static tables and pure helpers behind the controller: the model catalogue, both
 * language lists, key and shortcut names, paste-mode raw values, and the autostart desktop entry.
 * Most tests are tables of input and expected output. The last one builds real files and links in
 * a temporary folder to check which program path autostart names. The PrintTo overloads make gmock
 * failures show ids and codes instead of bytes.
 */
#include "control/AutostartEntry.h"
#include "control/KeyNames.h"
#include "control/LanguageTables.h"
#include "control/PasteMode.h"
#include "control/VirtualKey.h"
#include "speech/models/ModelCatalogue.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>

#include <gmock/gmock.h>

namespace parlino {

void PrintTo(const ModelInfo& info, std::ostream* out) {
    *out << info.id.toStdString();
}

void PrintTo(const LanguageOption& language, std::ostream* out) {
    *out << '(' << language.code.toStdString() << ", " << language.name.toStdString() << ')';
}

namespace {

using ::testing::ElementsAreArray;

// ElementsAreArray checks both count and order, so adding, removing or reordering a catalogue
// entry fails here. Parakeet entries carry only a model version, and Whisper entries only the
// repository and a variant string.
TEST(ModelCatalogue, HoldsTheFourModelsInListOrder) {
    const QString repo = QStringLiteral("ggerganov/whisper.cpp");
    const ModelInfo expected[] = {
        {"parakeet-tdt-v3", "Parakeet v3 - Multilingual", EngineType::parakeet, std::nullopt,
         std::nullopt, std::nullopt, ParakeetModelVersion::v3},
        {"parakeet-tdt-v2", "Parakeet v2 - English", EngineType::parakeet, std::nullopt,
         std::nullopt, std::nullopt, ParakeetModelVersion::v2},
        {"whisper-large-v3-turbo", "Whisper Large v3 Turbo - Live", EngineType::whisper, repo,
         QStringLiteral("openai_whisper-large-v3_turbo"), std::nullopt, std::nullopt},
        {"whisper-large-v3", "Whisper Large v3 - Live", EngineType::whisper, repo,
         QStringLiteral("openai_whisper-large-v3"), std::nullopt, std::nullopt},
    };
    EXPECT_THAT(catalogue::availableModels(), ElementsAreArray(expected));
    EXPECT_EQ(rawValue(ParakeetModelVersion::v2), "v2");
    EXPECT_EQ(rawValue(ParakeetModelVersion::v3), "v3");
}

// Lookup is exact: a differing case, an id that is only a prefix, or an empty id finds nothing.
TEST(ModelCatalogue, LooksUpByExactId) {
    struct Case {
        const char* id;
        std::optional<int> index; // into availableModels()
    };
    const Case cases[] = {
        {"parakeet-tdt-v3", 0},
        {"parakeet-tdt-v2", 1},
        {"whisper-large-v3-turbo", 2},
        {"whisper-large-v3", 3},       // not the turbo entry, whose id it prefixes
        {"parakeet-v3", std::nullopt}, // the older id is migrated by the settings, not found here
        {"Parakeet-TDT-v3", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<ModelInfo> found = catalogue::modelInfo(QString::fromUtf8(c.id));
        // The expected entry comes from availableModels() itself, so this checks that the lookup
        // and the list agree.
        if (c.index)
            EXPECT_EQ(found, catalogue::availableModels().at(*c.index)) << c.id;
        else
            EXPECT_EQ(found, std::nullopt) << c.id;
    }
}

// The auto-detect row has an empty code, which is written as "-" so its position is visible in the
// joined string.
QString codesOf(const std::vector<LanguageOption>& table) {
    QStringList codes;
    for (const LanguageOption& language : table)
        codes.append(language.code.isEmpty() ? QStringLiteral("-") : language.code);
    return codes.join(QLatin1Char(' '));
}

TEST(LanguageTables, OfferTheLanguagesInOrderWithAutoDetectFirst) {
    const auto& whisper = languages::supportedLanguages();
    const auto& parakeet = languages::parakeetV3Languages();
    EXPECT_EQ(codesOf(whisper),
              "- sq en zh de es ru ko fr ja pt tr pl ca nl ar sv it id hi fi vi he uk el ms cs ro "
              "da hu ta no th ur hr bg lt sk fa lv bn az sl et mk is hy ka af sw gl");
    EXPECT_EQ(codesOf(parakeet),
              "- en es it fr de ru nl pl uk sk cs bg hr ro fi hu sv et da lt el mt lv sl");
    // Both sizes count the auto-detect row: 50 Whisper languages plus one, and 24 Parakeet
    // languages plus one.
    EXPECT_EQ(whisper.size(), 51u);
    EXPECT_EQ(parakeet.size(), 25u);
    EXPECT_EQ(whisper.front(), (LanguageOption{"", "Auto-detect"}));
    EXPECT_EQ(parakeet.front(), (LanguageOption{"", "Auto-detect"}));
    EXPECT_EQ(whisper.at(1), (LanguageOption{"sq", "Albanian"}));
    EXPECT_EQ(whisper.back(), (LanguageOption{"gl", "Galician"}));
    EXPECT_EQ(parakeet.at(22), (LanguageOption{"mt", "Maltese"}));

    // The multilingual model's rows after the first are exactly its 24 language hints.
    const QSet<QString> hints = {"en", "es", "it", "fr", "de", "ru", "nl", "pl",
                                 "uk", "sk", "cs", "bg", "hr", "ro", "fi", "hu",
                                 "sv", "et", "da", "lt", "el", "mt", "lv", "sl"};
    QSet<QString> parakeetCodes;
    // Starts one past begin() to skip auto-detect. The set ignores order, which the string above
    // already checks, and 25 rows minus one matching 24 distinct hints rules out duplicates.
    for (auto it = parakeet.begin() + 1; it != parakeet.end(); ++it)
        parakeetCodes.insert(it->code);
    EXPECT_EQ(parakeetCodes, hints);

    // A language that both tables offer carries the same name in both.
    for (const LanguageOption& language : parakeet) {
        for (const LanguageOption& other : whisper) {
            if (other.code == language.code)
                EXPECT_EQ(other.name, language.name) << language.code.toStdString();
        }
    }
}

TEST(KeyNames, NameTheCodesOfThePcKeyboard) {
    struct Case {
        quint16 code;
        const char* name;
    };
    const Case cases[] = {
        {0, "A"},
        {9, "V"},
        {10, "Key 10"},
        {22, "6"},
        {23, "5"},
        {36, "Return"},
        {42, "\\"},
        {49, "Space"},
        {50, "`"},
        {51, "Backspace"},
        {52, "Key 52"},
        {53, "Escape"},
        {54, "Key 54"},
        {55, "Super"},
        {58, "Left Alt"},
        {59, "Left Control"},
        {61, "Right Alt"},
        {63, "Function"},
        {82, "Key 82"},
        {105, "F13"},
        {117, "Delete"},
        {122, "F1"},
        {126, "Up Arrow"},
        {127, "Key 127"},
        {65535, "Key 65535"},
    };
    // Codes without a name, such as 10, 52, 54, 82 and 127, fall back to "Key" followed by the
    // number.
    for (const Case& c : cases)
        EXPECT_EQ(keyCodeName(c.code), QString::fromUtf8(c.name)) << c.code;

    int named = 0;
    // Scans all 65,536 codes and counts those that do not use the fallback; exactly 85 have names,
    // so adding or dropping a name changes this count.
    for (int code = 0; code <= 0xFFFF; ++code) {
        if (keyCodeName(quint16(code)) != QStringLiteral("Key %1").arg(code))
            ++named;
    }
    EXPECT_EQ(named, 85);
}

TEST(KeyNames, DisplayShortcutsWithModifiersInFixedOrder) {
    using namespace EventFlag;
    struct Case {
        quint16 code;
        std::uint64_t modifiers;
        const char* name;
    };
    // Modifiers appear in the fixed order Ctrl, Alt, Shift, Super whatever the bit order. Control
    // shows as Ctrl, Option as Alt and Command as Super, and a shortcut with no modifiers is just
    // the key name.
    const Case cases[] = {
        {49, Option, "Alt+Space"}, // the default shortcut
        {0, Command | Shift | Control, "Ctrl+Shift+Super+A"},
        {36, Command | Shift | Option | Control, "Ctrl+Alt+Shift+Super+Return"},
        {61, Option, "Alt+Right Alt"}, // a modifier key as the shortcut's key
        {54, 0, "Key 54"},
        {10, Shift, "Shift+Key 10"},
        {49, SecondaryFn | AlphaShift | NumericPad, "Space"}, // bits without a name are not shown
    };
    for (const Case& c : cases)
        EXPECT_EQ(hotkeyDisplayName(c.code, c.modifiers), QString::fromUtf8(c.name)) << c.name;
}

TEST(PasteMode, IsKnownOnlyByItsExactRawValue) {
    // Every mode must round-trip through its raw value.
    for (const PasteMode mode : allPasteModes)
        EXPECT_EQ(pasteModeFromRawValue(rawValue(mode)), mode);
    EXPECT_EQ(rawValue(PasteMode::automatic), "auto");
    EXPECT_EQ(rawValue(PasteMode::cmdV), "cmdV");
    EXPECT_EQ(rawValue(PasteMode::typeText), "typeText");
    // Lookup is exact: a differing case, a longer synonym, a trailing space or an empty string
    // gives nullopt.
    for (const char* other : {"", "Auto", "cmdv", "automatic", "typeText "})
        EXPECT_EQ(pasteModeFromRawValue(QString::fromUtf8(other)), std::nullopt) << other;
}

TEST(AutostartEntry, QuotesTheExecutableAsOneExecArgument) {
    struct Case {
        const char* path;
        const char* exec; // as it stands in the file
    };
    // Expected values are written as they appear in the file. The path is wrapped in double
    // quotes; a quote, dollar sign or backquote gets a backslash that is itself doubled, and a
    // backslash becomes four. A percent sign is doubled, and newline and tab are written as \n and
    // \t.
    const Case cases[] = {
        {"/usr/bin/parlino", R"("/usr/bin/parlino")"},
        {"/opt/My Apps/parlino", R"("/opt/My Apps/parlino")"},
        {R"(/a"b)", R"("/a\\"b")"},
        {"/a$b", R"("/a\\$b")"},
        {"/a`b", R"("/a\\`b")"},
        {R"(/a\b)", R"("/a\\\\b")"},
        {"/a%fb", R"("/a%%fb")"},
        {"/a\nb\tc", R"("/a\nb\tc")"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(autostart::quoteExecArgument(QString::fromUtf8(c.path)),
                  QString::fromUtf8(c.exec))
            << c.path;
}

TEST(AutostartEntry, NamesAProgramOnThePathByNameAndAnyOtherByItsPath) {
    struct Case {
        const char* program;
        const char* exec;
    };
    // A plain name made of letters, digits, dots, dashes and underscores stays bare. A value with
    // a slash or a space is quoted as one argument.
    const Case cases[] = {
        {"parlino", "parlino"}, // looked up on the PATH by the launcher
        {"parlino-2.0_beta", "parlino-2.0_beta"},
        {"/usr/bin/parlino", R"("/usr/bin/parlino")"},
        {"my parlino", R"("my parlino")"}, // not a plain name: quoted as one argument
    };
    for (const Case& c : cases)
        EXPECT_EQ(autostart::execValue(QString::fromUtf8(c.program)), QString::fromUtf8(c.exec))
            << c.program;
    // The entry must hold the Exec line on its own line, newline-delimited, alongside the Icon
    // line.
    EXPECT_THAT(autostart::desktopEntry(QStringLiteral("parlino")).toStdString(),
                ::testing::AllOf(::testing::HasSubstr("\nExec=parlino\n"),
                                 ::testing::HasSubstr("\nIcon=com.parlinoapp.Parlino\n")));
}

// Only the program the PATH itself would start is named by its name: an installed Parlino. A
// program in a build folder keeps its path, also when another Parlino is installed.
TEST(AutostartEntry, StartsByNameOnlyTheProgramThePathFinds) {
    // The layout mimics an installed program under usr/bin and a built one in a build folder, both
    // inside one temporary root.
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString bin = root.filePath(QStringLiteral("usr/bin"));
    const QString build = root.filePath(QStringLiteral("clone/build/src/app"));
    ASSERT_TRUE(QDir().mkpath(bin));
    ASSERT_TRUE(QDir().mkpath(build));
    const QString installed = bin + QStringLiteral("/parlino");
    const QString built = build + QStringLiteral("/parlino");
    // Opening for writing creates the empty file; only its existence matters to programToStart.
    for (const QString& file : {installed, built}) {
        QFile program(file);
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    }
    // A link on the PATH to the installed program, and a linked folder leading to it.
    const QString linkOnPath = root.filePath(QStringLiteral("parlino-link"));
    // The first link is a file link to the installed program; the second links the whole usr
    // folder, so a path through it reaches the same file by another route.
    ASSERT_TRUE(QFile::link(installed, linkOnPath));
    const QString linkedFolder = root.filePath(QStringLiteral("usr-linked"));
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("usr")), linkedFolder));

    struct Case {
        QString executable;
        QString foundOnPath;
        QString expected;
    };
    // A program is started by name only when it and the PATH match resolve to the same existing
    // file, whether directly, through a link on the PATH or through a linked folder. With no PATH
    // match, a different program on the PATH, or a file that does not exist, the executable's own
    // path is kept.
    const Case cases[] = {
        {installed, installed, QStringLiteral("parlino")},
        {installed, linkOnPath, QStringLiteral("parlino")},
        {linkedFolder + QStringLiteral("/bin/parlino"), installed, QStringLiteral("parlino")},
        {built, QString(), built}, // nothing on the PATH
        {built, installed, built}, // another Parlino on the PATH
        {installed, built, installed},
        {root.filePath(QStringLiteral("gone/parlino")),
         root.filePath(QStringLiteral("gone/parlino")),
         root.filePath(QStringLiteral("gone/parlino"))}, // no file: never a name
    };
    // Both paths go into the failure message, since several cases share the same executable.
    for (const Case& c : cases)
        EXPECT_EQ(autostart::programToStart(c.executable, c.foundOnPath), c.expected)
            << c.executable.toStdString() << " / " << c.foundOnPath.toStdString();
}

} // namespace
} // namespace parlino
