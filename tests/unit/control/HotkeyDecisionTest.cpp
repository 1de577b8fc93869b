/*
 * Checks decideHotkeyEvent as a pure function. Each Case row feeds one event, a snapshot of the
 * controller's flags and shortcut, and the latch left by the previous event. The row then expects
 * three results: whether the event is swallowed, which action runs, and the latch to carry to the
 * next event. Nothing is kept between rows, so each row is a single call. Rows are grouped by
 * rule: the shortcut's press and release, Escape, typing, Return and keypad Enter while
 * processing, and a modifier key used as the shortcut.
 */
#include "control/HotkeyDecision.h"
#include "control/VirtualKey.h"

#include <gmock/gmock.h>

#include <ostream>

using namespace parlino;

namespace {

// Short names for the event flag bits, so that each row fits on a line. Caps Lock, numeric pad and
// Fn still let the shortcut match, but for Return the Fn bit blocks the skip while the other two
// do not.
constexpr std::uint64_t kCaps = EventFlag::AlphaShift;
constexpr std::uint64_t kShift = EventFlag::Shift;
constexpr std::uint64_t kControl = EventFlag::Control;
constexpr std::uint64_t kOption = EventFlag::Option;
constexpr std::uint64_t kCommand = EventFlag::Command;
constexpr std::uint64_t kNumPad = EventFlag::NumericPad;
constexpr std::uint64_t kFn = EventFlag::SecondaryFn;

// Field order is type, key code, flags, auto-repeat, and a press flag that only modifierPress sets
// to true.
HotkeyEvent down(std::uint16_t key, std::uint64_t flags = 0) {
    return {HotkeyEvent::Type::keyDown, key, flags, false, false};
}
// An auto-repeated key-down of the shortcut is swallowed with no action even when the latch is
// free. The latch then stays free, so the release still passes.
HotkeyEvent repeat(std::uint16_t key, std::uint64_t flags = 0) {
    return {HotkeyEvent::Type::keyDown, key, flags, true, false};
}
HotkeyEvent up(std::uint16_t key, std::uint64_t flags = 0) {
    return {HotkeyEvent::Type::keyUp, key, flags, false, false};
}
// A flagsChanged event carries the flags after the change. Releasing Right Option while Left
// Option stays held therefore still reports kOption.
HotkeyEvent modifierPress(std::uint16_t key, std::uint64_t flags) {
    return {HotkeyEvent::Type::flagsChanged, key, flags, false, true};
}
HotkeyEvent modifierRelease(std::uint16_t key, std::uint64_t flags) {
    return {HotkeyEvent::Type::flagsChanged, key, flags, false, false};
}

// Option+Space, the default shortcut, in each controller state.
constexpr HotkeySnapshot kIdle{false, false, VirtualKey::Space, kOption};
// Snapshot fields are recording, processing, shortcut key, required modifiers and an optional
// typing flag. kProcessingWhileTyping sets recording too, so its row shows that processing keeps
// Escape from cancelling.
constexpr HotkeySnapshot kRecording{true, false, VirtualKey::Space, kOption};
constexpr HotkeySnapshot kProcessing{false, true, VirtualKey::Space, kOption};
constexpr HotkeySnapshot kRecordingAndProcessing{true, true, VirtualKey::Space, kOption};
constexpr HotkeySnapshot kTyping{false, false, VirtualKey::Space, kOption, true};
constexpr HotkeySnapshot kRecordingWhileTyping{true, false, VirtualKey::Space, kOption, true};
constexpr HotkeySnapshot kProcessingWhileTyping{true, true, VirtualKey::Space, kOption, true};

// Builds a snapshot for another shortcut, with typing left false.
HotkeySnapshot shortcut(std::uint16_t key, std::uint64_t modifiers, bool recording = false,
                        bool processing = false) {
    return {recording, processing, key, modifiers};
}

using Action = HotkeyAction;
// Readable names for the row booleans: pass or swallow for the decision, free or pressed for the
// latch.
constexpr bool kPass = false;
constexpr bool kSwallow = true;
constexpr bool kFree = false;
constexpr bool kPressed = true;

// One table row. latchBefore is the hotkeyIsPressed value left by the previous event, and
// latchAfter is the value the decision must return.
struct Case {
    const char* name;
    HotkeyEvent event;
    HotkeySnapshot snapshot;
    bool latchBefore;
    bool swallow;
    HotkeyAction action;
    bool latchAfter;
};

// Lets gtest print a failing row by its name instead of its bytes.
std::ostream& operator<<(std::ostream& out, const Case& c) {
    return out << c.name;
}

class DecideHotkeyEvent : public ::testing::TestWithParam<Case> {};

TEST_P(DecideHotkeyEvent, SwallowsActsAndLatchesAsExpected) {
    const auto& c = GetParam();
    // The latch is passed in and returned instead of being held, so a caller must feed each
    // result's hotkeyIsPressed into the next call.
    const auto decision = decideHotkeyEvent(c.event, c.snapshot, c.latchBefore);
    EXPECT_EQ(decision.swallow, c.swallow);
    EXPECT_EQ(decision.action, c.action);
    EXPECT_EQ(decision.hotkeyIsPressed, c.latchAfter);
}

// The shortcut is matched before the Escape and Return rules. With Escape as a shortcut that needs
// no modifiers, Escape while recording and processing gives recordStop and sets the latch instead
// of passing. A key-up of the shortcut key is matched by the latch, not by its flags: Space up
// with no flags after a swallowed press is swallowed and frees the latch. Return while processing
// is blocked by Command, Shift or Fn.
const Case kCases[] = {
    // The shortcut's key-down: one action per press, a superset of the modifiers matches.
    {"PressWhileIdleStarts", down(VirtualKey::Space, kOption), kIdle, kFree, kSwallow,
     Action::recordStart, kPressed},
    {"PressWhileRecordingStops", down(VirtualKey::Space, kOption), kRecording, kFree, kSwallow,
     Action::recordStop, kPressed},
    {"PressWithLatchSetIsSwallowedSilently", down(VirtualKey::Space, kOption), kIdle, kPressed,
     kSwallow, Action::none, kPressed},
    {"AutoRepeatIsSwallowedSilently", repeat(VirtualKey::Space, kOption), kRecording, kPressed,
     kSwallow, Action::none, kPressed},
    {"AutoRepeatOfAPassedPressIsSwallowedSilently", repeat(VirtualKey::Space, kOption), kIdle,
     kFree, kSwallow, Action::none, kFree},
    {"ExtraModifierStillMatches", down(VirtualKey::Space, kOption | kShift), kIdle, kFree, kSwallow,
     Action::recordStart, kPressed},
    {"LockAndDeviceBitsStillMatch", down(VirtualKey::Space, kOption | kCaps | kNumPad | kFn), kIdle,
     kFree, kSwallow, Action::recordStart, kPressed},
    {"MissingModifierPasses", down(VirtualKey::Space), kIdle, kFree, kPass, Action::none, kFree},
    {"OtherModifierInsteadPasses", down(VirtualKey::Space, kCommand), kIdle, kFree, kPass,
     Action::none, kFree},
    {"OtherKeyWithModifiersPasses", down(VirtualKey::ANSI_A, kOption), kIdle, kPressed, kPass,
     Action::none, kPressed},
    {"NoRequiredModifiersMatchesAnyState", down(VirtualKey::F5, kControl),
     shortcut(VirtualKey::F5, 0), kFree, kSwallow, Action::recordStart, kPressed},

    // The shortcut's key-up: only the release of a swallowed press is swallowed.
    {"ReleaseOfSwallowedPressIsSwallowed", up(VirtualKey::Space, kOption), kRecording, kPressed,
     kSwallow, Action::none, kFree},
    {"ReleaseAfterModifierLetGoIsSwallowed", up(VirtualKey::Space), kRecording, kPressed, kSwallow,
     Action::none, kFree},
    {"ReleaseOfPassedPressPasses", up(VirtualKey::Space), kIdle, kFree, kPass, Action::none, kFree},
    {"OtherKeyUpPassesAndKeepsLatch", up(VirtualKey::Escape), kRecording, kPressed, kPass,
     Action::none, kPressed},

    // Escape cancels only while recording and not processing.
    {"EscapeWhileRecordingCancels", down(VirtualKey::Escape), kRecording, kFree, kSwallow,
     Action::cancel, kFree},
    {"EscapeRepeatWhileRecordingCancelsAgain", repeat(VirtualKey::Escape, kShift), kRecording,
     kFree, kSwallow, Action::cancel, kFree},
    {"EscapeWhileIdlePasses", down(VirtualKey::Escape), kIdle, kFree, kPass, Action::none, kFree},
    {"EscapeWhileProcessingPasses", down(VirtualKey::Escape), kRecordingAndProcessing, kFree, kPass,
     Action::none, kFree},
    {"EscapeWhileProcessingIsOnlyTheShortcut", down(VirtualKey::Escape),
     shortcut(VirtualKey::Escape, 0, true, true), kFree, kSwallow, Action::recordStop, kPressed},

    // Escape stops a typing that runs, unless it cancels a recording.
    {"EscapeWhileTypingStopsIt", down(VirtualKey::Escape, kShift), kTyping, kFree, kSwallow,
     Action::stopTyping, kFree},
    {"EscapeWhileRecordingAndTypingOnlyCancels", down(VirtualKey::Escape), kRecordingWhileTyping,
     kFree, kSwallow, Action::cancel, kFree},
    {"EscapeWhileProcessingAndTypingStopsTheTyping", down(VirtualKey::Escape),
     kProcessingWhileTyping, kFree, kSwallow, Action::stopTyping, kFree},
    {"OtherKeysWhileTypingPass", down(VirtualKey::ANSI_A), kTyping, kFree, kPass, Action::none,
     kFree},
    {"TheShortcutWhileTypingStarts", down(VirtualKey::Space, kOption), kTyping, kFree, kSwallow,
     Action::recordStart, kPressed},

    // Return and keypad Enter skip while processing, unless a blocking modifier is held.
    {"ReturnWhileProcessingSkips", down(VirtualKey::Return), kProcessing, kFree, kSwallow,
     Action::skipProcessing, kFree},
    {"KeypadEnterWithNumericPadBitSkips", down(VirtualKey::ANSI_KeypadEnter, kNumPad), kProcessing,
     kFree, kSwallow, Action::skipProcessing, kFree},
    {"ReturnWithCapsLockSkips", down(VirtualKey::Return, kCaps), kProcessing, kFree, kSwallow,
     Action::skipProcessing, kFree},
    {"ReturnRepeatIsSwallowedSilently", repeat(VirtualKey::Return), kProcessing, kFree, kSwallow,
     Action::none, kFree},
    {"CommandReturnPasses", down(VirtualKey::Return, kCommand), kProcessing, kFree, kPass,
     Action::none, kFree},
    {"ShiftKeypadEnterPasses", down(VirtualKey::ANSI_KeypadEnter, kShift | kNumPad), kProcessing,
     kFree, kPass, Action::none, kFree},
    {"FnReturnPasses", down(VirtualKey::Return, kFn), kProcessing, kFree, kPass, Action::none,
     kFree},
    {"ReturnWhileNotProcessingPasses", down(VirtualKey::Return), kRecording, kFree, kPass,
     Action::none, kFree},
    {"CommandReturnShortcutWhileProcessingStarts", down(VirtualKey::Return, kCommand),
     shortcut(VirtualKey::Return, kCommand, false, true), kFree, kSwallow, Action::recordStart,
     kPressed},

    // A modifier key as the shortcut: its own press fires, its own release frees the latch.
    {"ModifierShortcutPressStarts", modifierPress(VirtualKey::RightOption, kOption),
     shortcut(VirtualKey::RightOption, kOption), kFree, kSwallow, Action::recordStart, kPressed},
    {"ModifierShortcutPressWhileRecordingStops", modifierPress(VirtualKey::RightOption, kOption),
     shortcut(VirtualKey::RightOption, kOption, true), kFree, kSwallow, Action::recordStop,
     kPressed},
    {"ModifierShortcutSecondPressEventIsSilent", modifierPress(VirtualKey::RightOption, kOption),
     shortcut(VirtualKey::RightOption, kOption), kPressed, kSwallow, Action::none, kPressed},
    {"ModifierShortcutReleaseFreesLatch", modifierRelease(VirtualKey::RightOption, 0),
     shortcut(VirtualKey::RightOption, kOption), kPressed, kSwallow, Action::none, kFree},
    {"ModifierShortcutReleaseWithOtherOptionHeldFreesLatch",
     modifierRelease(VirtualKey::RightOption, kOption), shortcut(VirtualKey::RightOption, kOption),
     kPressed, kSwallow, Action::none, kFree},
    {"ModifierShortcutReleaseOfPassedPressPasses", modifierRelease(VirtualKey::Option, kCommand),
     shortcut(VirtualKey::Option, kCommand), kFree, kPass, Action::none, kFree},
    {"ModifierShortcutWithAnotherModifierRequired",
     modifierPress(VirtualKey::Option, kCommand | kOption), shortcut(VirtualKey::Option, kCommand),
     kFree, kSwallow, Action::recordStart, kPressed},
    {"ModifierShortcutWithoutRequiredModifierPasses", modifierPress(VirtualKey::Option, kOption),
     shortcut(VirtualKey::Option, kCommand), kFree, kPass, Action::none, kFree},
    {"OtherModifierKeyPassesAndKeepsLatch", modifierRelease(VirtualKey::Option, 0),
     shortcut(VirtualKey::RightOption, kOption), kPressed, kPass, Action::none, kPressed},
};

// Each generated test is named after its row, so row names must be unique and usable as
// identifiers.
INSTANTIATE_TEST_SUITE_P(Cases, DecideHotkeyEvent, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
