/*
 * Drives PasteManager against a fake delivery platform and a fake clock, and checks the exact
 * sequence of platform calls that each delivery makes. The platform records every call into a
 * shared CallLog as an action text stamped with the fake clock's milliseconds, so an expectation
 * like "paste:Ctrl+V@40" pins both order and timing. Parameterised suites cover how each paste
 * mode and focused window chooses between pasting and typing, how line breaks are flattened, waits
 * for held modifiers, and failures. Single tests cover logging, stopping a typing, queuing of
 * deliveries and empty text. Each test starts a pasteText task and drives it to its end on the
 * fake clock.
 */
#include "control/PasteManager.h"
#include "control/VirtualKey.h"

#include "fakes/FakeClock.h"
#include "fakes/FakeDeliveryPlatform.h"
#include "support/LogCapture.h"
#include "support/WaitFor.h"

#include <QCoreApplication>

#include <gmock/gmock.h>

using namespace std::chrono_literals;
using namespace parlino;
using parlino::testing::CallLog;
using parlino::testing::FakeClock;
using parlino::testing::FakeDeliveryPlatform;
using parlino::testing::finishOnFakeClock;
using parlino::testing::LogCapture;
using parlino::testing::waitUntil;
using ::testing::Contains;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

// Logging category whose captured messages and lines the tests compare against exact texts.
constexpr const char* pasteCategory = "com.parlino.app.Paste";

// Window classes as instance and class-name pairs. The cases below expect gedit to be pasted into
// with Ctrl+V, TeamViewer to be typed into, rustdesk to get a later paste, xterm to get the
// primary selection with Shift+Insert, and the GNOME terminal server to get Ctrl+Shift+V.
const WindowClass gedit{"gedit", "Gedit"};
const WindowClass teamViewer{"TeamViewer", "TeamViewer"};
const WindowClass rustDesk{"rustdesk", "rustdesk"};
const WindowClass xterm{"xterm", "XTerm"};
const WindowClass gnomeTerminal{"gnome-terminal-server", "Gnome-terminal"};

// Members are built in declaration order: the clock before the CallLog that stamps entries with
// it, the log before the platform that writes to it, and the platform and clock before the manager
// that uses them. Reordering them would hand a constructor an object that is not yet built.
class PasteManagerTest : public ::testing::Test {
protected:
    // An assertion failure here returns only from this helper, so the calling test still reaches
    // its own expectations, which then also report the unfinished delivery.
    void runToEnd(QCoro::Task<>& task) {
        ASSERT_TRUE(finishOnFakeClock(clock, task)) << "the delivery did not finish";
    }
    // The pastes and typed characters, in order.
    std::vector<std::string> keystrokes() const {
        // Keeps only entries that put text into the target and drops clipboard, primary-selection
        // and begin or end typing entries, so keys.front() is the first real delivery.
        std::vector<std::string> keys;
        for (const std::string& entry : calls->entries())
            if (entry.starts_with("paste:") || entry.starts_with("type:"))
                keys.push_back(entry);
        return keys;
    }
    // Typing hands characters to a worker thread: events are awaited until the delivery sleeps.
    void runUntilSleeping() {
        // A sleeper on the fake clock means the delivery is blocked in a timed wait; advancing the
        // clock before that point would move time past a wait that has not yet begun.
        ASSERT_TRUE(waitUntil([&] { return clock.sleeperCount() > 0; }))
            << "the delivery never waited";
    }

    LogCapture log;
    FakeClock clock;
    // Entries are an action text, then '@', then the fake clock's milliseconds at the time of the
    // call.
    std::shared_ptr<CallLog> calls = std::make_shared<CallLog>(clock);
    FakeDeliveryPlatform platform{calls};
    PasteManager manager{platform, clock};
};

// One delivery case: the paste mode, the focused window (nullopt for none) and the full list of
// expected CallLog entries.
struct ModeCase {
    const char* name;
    PasteMode mode;
    std::optional<WindowClass> window;
    std::vector<const char*> actions;
};
// Lets gtest print a failing case by its name instead of a byte dump.
void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << c.name;
}

class PasteModes : public PasteManagerTest, public ::testing::WithParamInterface<ModeCase> {};

// Every mode first puts the whole text on the clipboard, and the text stays there after the paste
// or the typing.
TEST_P(PasteModes, CopyThenPasteOrType) {
    platform.setFocusedWindow(GetParam().window);
    auto task = manager.pasteText(QStringLiteral("Hi"), GetParam().mode);
    runToEnd(task);
    EXPECT_EQ(calls->entries(),
              std::vector<std::string>(GetParam().actions.begin(), GetParam().actions.end()));
    EXPECT_EQ(platform.clipboardText(), QStringLiteral("Hi"));
}

// Typing "Hi": each character is its own type call between begin and end typing, all at fake time
// 0 because no wait is needed.
const std::vector<const char*> typedHi = {"clipboard:Hi@0", "begin typing@0", "type:H@0",
                                          "type:i@0", "end typing@0"};

// Pastes come 40 ms after the clipboard is set, while typing starts at once. cmdV pastes even into
// a remote desktop and typeText types even into an editor, so only automatic looks at the window.
INSTANTIATE_TEST_SUITE_P(
    Deliveries, PasteModes,
    ::testing::Values(
        ModeCase{"AutoWithoutWindowPastes",
                 PasteMode::automatic,
                 std::nullopt,
                 {"clipboard:Hi@0", "paste:Ctrl+V@40"}},
        ModeCase{"AutoInEditorPastes",
                 PasteMode::automatic,
                 gedit,
                 {"clipboard:Hi@0", "paste:Ctrl+V@40"}},
        ModeCase{"AutoInRemoteDesktopTypes", PasteMode::automatic, teamViewer, typedHi},
        ModeCase{"AutoInRemoteDesktopByPrefixTypes", PasteMode::automatic,
                 WindowClass{"TeamViewer.exe", "TeamViewer.exe"}, typedHi},
        // The first poll at or after 0.25 s, on the 20 ms grid.
        ModeCase{"AutoInClipboardSyncViewerPastesLater",
                 PasteMode::automatic,
                 rustDesk,
                 {"clipboard:Hi@0", "paste:Ctrl+V@260"}},
        ModeCase{"AutoInXtermPastesPrimaryWithShiftInsert",
                 PasteMode::automatic,
                 xterm,
                 {"clipboard:Hi@0", "primary:Hi@0", "paste:Shift+Insert@40"}},
        ModeCase{"AutoInGnomeTerminalPastesWithCtrlShiftV",
                 PasteMode::automatic,
                 gnomeTerminal,
                 {"clipboard:Hi@0", "paste:Ctrl+Shift+V@40"}},
        ModeCase{
            "CmdVNeverTypes", PasteMode::cmdV, teamViewer, {"clipboard:Hi@0", "paste:Ctrl+V@40"}},
        ModeCase{"TypeTextAlwaysTypes", PasteMode::typeText, gedit, typedHi},
        ModeCase{"TypeTextInTerminalTypes", PasteMode::typeText, xterm, typedHi}),
    [](const auto& info) { return std::string(info.param.name); });

// A line break reaches a terminal as Enter, and a typed one is Return wherever it goes: terminals
// and typed texts get spaces in their place; other applications get pasted text as it is.
struct LineBreakCase {
    const char* name;
    PasteMode mode;
    std::optional<WindowClass> window;
    std::vector<const char*> actions;
};
void PrintTo(const LineBreakCase& c, std::ostream* os) {
    *os << c.name;
}

// Typed as one line; the clipboard keeps the text.
const std::vector<const char*> typedOneLine = {"clipboard:A.\nB\r\nC\rD\n\n@0",
                                               "begin typing@0",
                                               "type:A@0",
                                               "type:.@0",
                                               "type: @0",
                                               "type:B@0",
                                               "type: @0",
                                               "type:C@0",
                                               "type: @0",
                                               "type:D@0",
                                               "type: @0",
                                               "end typing@0"};

class LineBreaks : public PasteManagerTest, public ::testing::WithParamInterface<LineBreakCase> {};

// The input mixes \n, \r\n and \r and ends in two line feeds. Flattened, it becomes "A. B C D ":
// each run of consecutive break characters turns into one space, so \r\n and the trailing \n\n
// each give a single space.
TEST_P(LineBreaks, NeverReachATerminalOrATypedText) {
    platform.setFocusedWindow(GetParam().window);
    auto task = manager.pasteText(QStringLiteral("A.\nB\r\nC\rD\n\n"), GetParam().mode);
    runToEnd(task);
    EXPECT_EQ(calls->entries(),
              std::vector<std::string>(GetParam().actions.begin(), GetParam().actions.end()));
}

// Only an editor in automatic mode keeps the line breaks. xterm gets a flattened copy in the
// primary selection while the clipboard holds the original, and the GNOME terminal gets the
// flattened text on the clipboard itself.
INSTANTIATE_TEST_SUITE_P(
    Deliveries, LineBreaks,
    ::testing::Values(
        // The primary selection is what xterm pastes; the clipboard keeps the text.
        LineBreakCase{
            "XtermPastesOneLine",
            PasteMode::automatic,
            xterm,
            {"clipboard:A.\nB\r\nC\rD\n\n@0", "primary:A. B C D @0", "paste:Shift+Insert@40"}},
        // These terminals paste the clipboard itself.
        LineBreakCase{"GnomeTerminalPastesOneLine",
                      PasteMode::automatic,
                      gnomeTerminal,
                      {"clipboard:A. B C D @0", "paste:Ctrl+Shift+V@40"}},
        LineBreakCase{"TypingIntoATerminalTypesSpaces", PasteMode::typeText, xterm, typedOneLine},
        // The remote side may be a terminal.
        LineBreakCase{"RemoteDesktopGetsSpacesTyped", PasteMode::automatic, teamViewer,
                      typedOneLine},
        LineBreakCase{"TypingIntoAnEditorTypesSpaces", PasteMode::typeText, gedit, typedOneLine},
        LineBreakCase{"EditorsGetTheLineBreaksPasted",
                      PasteMode::automatic,
                      gedit,
                      {"clipboard:A.\nB\r\nC\rD\n\n@0", "paste:Ctrl+V@40"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The focused TeamViewer window makes automatic mode type. The test pins the full log, in order,
// for a text that holds a combining accent and an emoji.
TEST_F(PasteManagerTest, LogsTheChoice) {
    platform.setFocusedWindow(teamViewer);
    auto task = manager.pasteText(QStringLiteral("ae\u0301\U0001F600b"), PasteMode::automatic);
    runToEnd(task);
    EXPECT_THAT(log.messages(pasteCategory),
                ElementsAre("Clipboard backed up (4 chars)",
                            "Frontmost app TeamViewer matched as remote desktop",
                            "Using type-text mode for paste",
                            "Typed 6 characters via keyboard events"));
}

// held is an EventFlag mask set before the delivery starts; releasedAt is the fake time at which
// it is cleared, or nullopt to keep it held throughout.
struct ModifierCase {
    const char* name;
    PasteMode mode;
    std::uint64_t held;
    std::optional<std::chrono::milliseconds> releasedAt;
    const char* firstDelivery; // the first paste or typed character
    // Whether the one-second timeout error should be logged and the delivery made regardless.
    bool deliveredAnyway;
};
void PrintTo(const ModifierCase& c, std::ostream* os) {
    *os << c.name;
}

class HeldModifiers : public PasteManagerTest,
                      public ::testing::WithParamInterface<ModifierCase> {};

// The clock is advanced to the release time before the task is driven, so every poll until then
// sees the modifiers held.
TEST_P(HeldModifiers, DeliveryWaitsForTheirRelease) {
    const ModifierCase& c = GetParam();
    platform.setHeldModifiers(c.held);
    auto task = manager.pasteText(QStringLiteral("Hi"), c.mode);
    if (c.releasedAt) {
        clock.advance(*c.releasedAt);
        platform.setHeldModifiers(0);
    }
    runToEnd(task);

    const std::vector<std::string> keys = keystrokes();
    ASSERT_THAT(keys, Not(IsEmpty()));
    // The first keystroke's timestamp shows when the wait ended, e.g. a release at 300 ms followed
    // by the poll at 320.
    EXPECT_EQ(keys.front(), c.firstDelivery);
    const std::string anyway =
        "error: Paste hotkey modifiers remained held for 1s; delivering anyway";
    if (c.deliveredAnyway)
        EXPECT_THAT(log.lines(pasteCategory), Contains(anyway));
    else
        EXPECT_THAT(log.lines(pasteCategory), Not(Contains(anyway)));
}

// Control released at 100 ms gives typing at 120, on the same 20 ms grid as the pastes. A held
// Option gives a paste at 1000 instead of 40, and Caps Lock leaves the usual 40 ms.
INSTANTIATE_TEST_SUITE_P(Modifiers, HeldModifiers,
                         ::testing::Values(
                             // Released at 300 ms: the next poll, 20 ms later, delivers.
                             ModifierCase{"OptionReleased", PasteMode::cmdV, EventFlag::Option,
                                          300ms, "paste:Ctrl+V@320", false},
                             ModifierCase{"ShiftReleased", PasteMode::cmdV, EventFlag::Shift, 300ms,
                                          "paste:Ctrl+V@320", false},
                             ModifierCase{"CommandReleased", PasteMode::cmdV, EventFlag::Command,
                                          300ms, "paste:Ctrl+V@320", false},
                             ModifierCase{"ControlReleasedBeforeTyping", PasteMode::typeText,
                                          EventFlag::Control, 100ms, "type:H@120", false},
                             // Held beyond 1 s after the start: the paste goes ahead.
                             ModifierCase{"OptionHeldPastesAnyway", PasteMode::cmdV,
                                          EventFlag::Option, std::nullopt, "paste:Ctrl+V@1000",
                                          true},
                             // Caps Lock is no shortcut modifier.
                             ModifierCase{"CapsLockIgnored", PasteMode::cmdV, EventFlag::AlphaShift,
                                          std::nullopt, "paste:Ctrl+V@40", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PasteManagerTest, TypingNeverSendsACharacterWhileAModifierIsHeld) {
    // The user presses Ctrl after the second character and lets go 0.2 s later.
    platform.setAfterTyping([this](int index) {
        if (index == 1)
            platform.setHeldModifiers(EventFlag::Control);
    });
    auto task = manager.pasteText(QStringLiteral("ae\u0301\U0001F600b"), PasteMode::typeText);
    // Waiting for the sleep ensures the first two characters are typed and the Ctrl check has
    // begun before the clock moves.
    runUntilSleeping();
    clock.advance(200ms);
    // After 200 ms only "a" and "e" with its accent are typed: the held Ctrl blocks the rest.
    EXPECT_EQ(calls->entriesStartingWith("type:").size(), 2u);
    platform.setHeldModifiers(0);
    // With the release at 200 ms, the next 20 ms poll at 220 types the emoji and "b".
    runToEnd(task);

    // Characters stay whole: a combining sequence and a surrogate pair are one character each.
    EXPECT_THAT(calls->entries(), ElementsAre("clipboard:ae\u0301\U0001F600b@0", "begin typing@0",
                                              "type:a@0", "type:e\u0301@0", "type:\U0001F600@220",
                                              "type:b@220", "end typing@220"));
    // The modifier state recorded at every type call is 0.
    EXPECT_THAT(platform.modifiersWhileTyping(), Each(0u));
}

// Option goes down after the first character and never comes up. At 1000 ms typing ends with two
// characters untyped, and the error states the count.
TEST_F(PasteManagerTest, TypingStopsWhenAModifierStaysHeld) {
    platform.setAfterTyping([this](int index) {
        if (index == 0)
            platform.setHeldModifiers(EventFlag::Option);
    });
    auto task = manager.pasteText(QStringLiteral("abc"), PasteMode::typeText);
    runToEnd(task);

    EXPECT_THAT(calls->entries(),
                ElementsAre("clipboard:abc@0", "begin typing@0", "type:a@0", "end typing@1000"));
    EXPECT_THAT(log.lines(pasteCategory),
                Contains("error: Paste hotkey modifiers remained held for 1s; typing stopped "
                         "after 1 of 3 characters"));
    EXPECT_THAT(log.messages(pasteCategory), Contains("Typed 1 characters via keyboard events"));
}

TEST_F(PasteManagerTest, StopTypingEndsTheTypingThatRunsAndNothingElse) {
    std::vector<bool> typingChanges;
    QObject::connect(&manager, &PasteManager::typingChanged,
                     [&](bool typing) { typingChanges.push_back(typing); });
    EXPECT_FALSE(manager.stopTyping()); // nothing is being typed
    // Escape comes while the third character is typed: it reaches the main thread first.
    platform.setAfterTyping([this](int index) {
        if (index == 2)
            QMetaObject::invokeMethod(
                &manager, [this] { EXPECT_TRUE(manager.stopTyping()); }, Qt::QueuedConnection);
    });
    // Three deliveries queue at once; driving the last one to its end also drives the two before
    // it.
    auto first = manager.pasteText(QStringLiteral("abcdef"), PasteMode::typeText);
    auto second = manager.pasteText(QStringLiteral("xy"), PasteMode::typeText);
    auto third = manager.pasteText(QStringLiteral("pasted"), PasteMode::cmdV);
    runToEnd(third);

    // The rest of the first text is not typed, yet it was on the clipboard as a whole; the
    // deliveries queued behind it go ahead.
    EXPECT_THAT(calls->entries(),
                ElementsAre("clipboard:abcdef@0", "begin typing@0", "type:a@0", "type:b@0",
                            "type:c@0", "end typing@0", "clipboard:xy@0", "begin typing@0",
                            "type:x@0", "type:y@0", "end typing@0", "clipboard:pasted@0",
                            "paste:Ctrl+V@40"));
    EXPECT_THAT(log.messages(pasteCategory),
                Contains("Typing stopped by Escape after 3 of 6 characters"));
    // typingChanged fires true then false for each of the two typings; the cmdV paste does not
    // emit it.
    EXPECT_THAT(typingChanges, ElementsAre(true, false, true, false));
    EXPECT_FALSE(manager.isTyping());
    // Once every delivery has finished, there is nothing left to stop.
    EXPECT_FALSE(manager.stopTyping());
}

// A delivery still waiting for held modifiers already counts as typing, so Escape can end it
// before any character is typed.
TEST_F(PasteManagerTest, StopTypingEndsTheWaitForHeldModifiers) {
    platform.setHeldModifiers(EventFlag::Option);
    auto task = manager.pasteText(QStringLiteral("abc"), PasteMode::typeText);
    clock.advance(100ms);
    ASSERT_TRUE(manager.isTyping());
    EXPECT_TRUE(manager.stopTyping());
    // The stop takes effect at the next 20 ms poll, so typing begins and ends at 120 ms with
    // nothing typed.
    clock.advance(20ms);
    runToEnd(task);
    EXPECT_THAT(calls->entries(),
                ElementsAre("clipboard:abc@0", "begin typing@120", "end typing@120"));
    EXPECT_THAT(log.messages(pasteCategory),
                Contains("Typing stopped by Escape after 0 of 3 characters"));
}

TEST_F(PasteManagerTest, DeliveriesRunOneAfterAnother) {
    // The second text replaces the clipboard only after the first was pasted and held there
    // for the target to fetch; typing of the first finishes before the second starts.
    auto first = manager.pasteText(QStringLiteral("one"), PasteMode::cmdV);
    auto second = manager.pasteText(QStringLiteral("two"), PasteMode::typeText);
    auto third = manager.pasteText(QStringLiteral("six"), PasteMode::cmdV);
    runToEnd(third);
    EXPECT_TRUE(first.isReady());
    EXPECT_TRUE(second.isReady());
    // The paste at 40 ms is followed by a 500 ms hold, so the second text reaches the clipboard at
    // 540. The third text follows the typing at once and is pasted 40 ms later, at 580.
    EXPECT_THAT(calls->entries(),
                ElementsAre("clipboard:one@0", "paste:Ctrl+V@40", "clipboard:two@540",
                            "begin typing@540", "type:t@540", "type:w@540", "type:o@540",
                            "end typing@540", "clipboard:six@540", "paste:Ctrl+V@580"));
}

// An empty text leaves the platform untouched: copyText reports false, and no mode writes the
// clipboard or sends keys.
TEST_F(PasteManagerTest, AnEmptyTextChangesNothing) {
    EXPECT_FALSE(manager.copyText(QString()));
    for (PasteMode mode : allPasteModes) {
        auto task = manager.pasteText(QString(), mode);
        runToEnd(task);
    }
    EXPECT_THAT(calls->entries(), IsEmpty());
}

// copyText returns the platform's answer, and a refused write leaves the earlier text on the
// clipboard.
TEST_F(PasteManagerTest, CopyTextReportsTheClipboardsAnswer) {
    EXPECT_TRUE(manager.copyText(QStringLiteral("kept")));
    platform.setClipboardAccepts(false);
    EXPECT_FALSE(manager.copyText(QStringLiteral("refused")));
    EXPECT_EQ(platform.clipboardText(), QStringLiteral("kept"));
}

// keys sets how the fake key injection behaves, typingAvailable whether typing can start, and log
// the expected error text after the "error: " prefix.
struct FailureCase {
    const char* name;
    PasteMode mode;
    KeyInjection keys;
    bool typingAvailable;
    const char* log;
};
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class DeliveryFailures : public PasteManagerTest,
                         public ::testing::WithParamInterface<FailureCase> {};

// Whatever fails, nothing is pasted or typed, yet the text remains on the clipboard.
TEST_P(DeliveryFailures, AreLoggedAndLeaveTheTextOnTheClipboard) {
    const FailureCase& c = GetParam();
    platform.setKeyInjection(c.keys);
    platform.setTypingAvailable(c.typingAvailable);
    auto task = manager.pasteText(QStringLiteral("Hi"), c.mode);
    runToEnd(task);
    EXPECT_THAT(log.lines(pasteCategory), Contains(std::string("error: ") + c.log));
    EXPECT_THAT(keystrokes(), IsEmpty());
    EXPECT_EQ(platform.clipboardText(), QStringLiteral("Hi"));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, DeliveryFailures,
    ::testing::Values(FailureCase{"NoDisplay", PasteMode::cmdV, KeyInjection::unavailable, true,
                                  "Failed to open the X display — keyboard access may be missing"},
                      FailureCase{"NoKey", PasteMode::cmdV, KeyInjection::noKey, true,
                                  "Failed to create X key events for Ctrl+V simulation"},
                      FailureCase{"NoTyping", PasteMode::typeText, KeyInjection::sent, false,
                                  "Failed to open the X display for typing"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
