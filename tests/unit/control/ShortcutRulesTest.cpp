/*
 * Checks shortcutRefusal against a table of key codes and modifier flags. Each row names the
 * combination, gives the key and flags, and gives either null for an accepted combination or a
 * fragment of the expected refusal message. One parameterized test runs every row. An accepted row
 * must produce no message, and a refused row must produce one that contains the fragment.
 */
#include "control/ShortcutRules.h"
#include "control/VirtualKey.h"

#include <gmock/gmock.h>

#include <ostream>

using namespace parlino;
using ::testing::HasSubstr;

namespace {

// Short aliases for the EventFlag bits, so that rows can combine them with | as in kControl |
// kShift.
constexpr std::uint32_t kShift = EventFlag::Shift;
constexpr std::uint32_t kControl = EventFlag::Control;
constexpr std::uint32_t kOption = EventFlag::Option;
constexpr std::uint32_t kCommand = EventFlag::Command;
constexpr std::uint32_t kCaps = EventFlag::AlphaShift;
constexpr std::uint32_t kFn = EventFlag::SecondaryFn;
// The keypad flag comes with keypad keys in both kinds of row: Ctrl+keypad 5 is accepted, while
// keypad 9 and keypad plus with only this flag are refused as typing.
constexpr std::uint32_t kNumPad = EventFlag::NumericPad;

struct Case {
    const char* what;
    int keyCode;
    std::uint32_t modifiers;
    // The expected outcome for one row: the key code passed to shortcutRefusal, the modifier bits
    // OR-ed from the aliases above, and the refusal fragment described beside it.
    const char* refusal; // a part of the message; null when the combination is accepted
};

// Lets gtest print a failing row by its description instead of by its raw field values.
std::ostream& operator<<(std::ostream& out, const Case& c) {
    return out << c.what;
}

class ShortcutRulesTest : public ::testing::TestWithParam<Case> {};

TEST_P(ShortcutRulesTest, DecidesAsTheTableSays) {
    const Case& c = GetParam();
    const auto refusal = shortcutRefusal(c.keyCode, c.modifiers);
    if (!c.refusal) {
        // When a message comes back unexpectedly, it is streamed with the failure; value_or keeps
        // the streamed text empty when there is none.
        EXPECT_EQ(refusal, std::nullopt) << refusal.value_or(QString()).toStdString();
        return;
    }
    // ASSERT stops the test here, so the dereference below never runs on an empty optional.
    ASSERT_TRUE(refusal.has_value());
    // A substring match lets a row check only the part of the message it cares about, for example
    // just "Escape is reserved" for Ctrl+Escape.
    EXPECT_THAT(refusal->toStdString(), HasSubstr(c.refusal));
}

// Shared tail fragments for rows whose message starts with a key name that the row does not spell
// out.
constexpr const char* kTypes = "types a character";
constexpr const char* kUnusable = "cannot be used as a shortcut on this desktop";

// The last three rows are codes outside the keyboard's range (0x7F, -1 and 0x10031, which is wider
// than 16 bits). All three get the generic kUnusable message, while a named key such as Caps Lock
// is refused with its own name.
INSTANTIATE_TEST_SUITE_P(
    Combinations, ShortcutRulesTest,
    ::testing::Values(
        // Accepted.
        Case{"the default Alt+Space", VirtualKey::Space, kOption, nullptr},
        Case{"Ctrl+Shift+D", VirtualKey::ANSI_D, kControl | kShift, nullptr},
        Case{"Super+semicolon", VirtualKey::ANSI_Semicolon, kCommand, nullptr},
        Case{"a bare F5", VirtualKey::F5, 0, nullptr},
        Case{"a bare Home", VirtualKey::Home, 0, nullptr},
        Case{"Right Control alone", VirtualKey::RightControl, kControl, nullptr},
        Case{"Left Alt alone", VirtualKey::Option, kOption, nullptr},
        Case{"Ctrl+keypad 5", VirtualKey::ANSI_Keypad5, kControl | kNumPad, nullptr},
        Case{"Shift+F3", VirtualKey::F3, kShift, nullptr},
        Case{"a bare Tab", VirtualKey::Tab, 0, nullptr},
        // Typing keys without a modifier that frees them (Caps Lock, Fn and the keypad flag do
        // not).
        Case{"a bare letter", VirtualKey::ANSI_D, 0, "D types a character"},
        Case{"Space alone", VirtualKey::Space, 0, "Space types a character"},
        Case{"Shift+letter", VirtualKey::ANSI_A, kShift, "Shift+A types a character"},
        Case{"a digit with Caps Lock", VirtualKey::ANSI_7, kCaps, kTypes},
        Case{"a comma with Fn", VirtualKey::ANSI_Comma, kFn, kTypes},
        Case{"the grave key", VirtualKey::ANSI_Grave, 0, kTypes},
        Case{"the slash key", VirtualKey::ANSI_Slash, 0, kTypes},
        Case{"keypad 9", VirtualKey::ANSI_Keypad9, kNumPad, kTypes},
        Case{"keypad plus", VirtualKey::ANSI_KeypadPlus, kNumPad, kTypes},
        // Reserved keys, with or without modifiers.
        Case{"Escape", VirtualKey::Escape, 0, "Escape is reserved for cancelling"},
        Case{"Ctrl+Escape", VirtualKey::Escape, kControl, "Escape is reserved"},
        Case{"Return", VirtualKey::Return, 0, "Return and Enter are reserved"},
        Case{"Alt+Return", VirtualKey::Return, kOption, "Return and Enter are reserved"},
        Case{"keypad Enter", VirtualKey::ANSI_KeypadEnter, kNumPad, "Return and Enter"},
        // Keys the keyboard mapping cannot grab.
        Case{"Fn", VirtualKey::Function, kFn, "Function cannot be used"},
        Case{"Caps Lock", VirtualKey::CapsLock, kCaps, "Caps Lock cannot be used"},
        Case{"the ISO section key", 0x0A, kControl, "This key cannot be used"},
        Case{"a code past the keyboard", 0x7F, kControl, kUnusable},
        Case{"a negative code", -1, kControl, kUnusable},
        Case{"a code beyond 16 bits", 0x10031, kOption, kUnusable}));

} // namespace
