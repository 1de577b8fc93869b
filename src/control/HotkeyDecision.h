#pragma once

#include <cstdint>

namespace parlino {

// One keyboard event as the global shortcut sees it, in CoreGraphics terms.
struct HotkeyEvent {
    enum class Type {
        keyDown,      // a non-modifier key went down (or auto-repeated)
        keyUp,        // a non-modifier key went up
        flagsChanged, // a modifier key went down or up
    };

    Type type = Type::keyDown;
    std::uint16_t keyCode = 0; // CoreGraphics virtual key code
    std::uint64_t flags = 0;   // CoreGraphics event flags held after the event
    bool isAutoRepeat = false; // key-down only: the key was already down
    bool isPress = false;      // flags-changed only: the event's own key went down (not up)
};

// What the shortcut's event handler reads, each value once per event under its own lock.
struct HotkeySnapshot {
    bool isRecording = false;
    bool isProcessing = false;
    std::uint16_t hotkeyCode = 0;
    std::uint64_t hotkeyModifiers = 0;
    bool isTyping = false; // a delivery is typing a text
};

enum class HotkeyAction { none, recordStart, recordStop, cancel, skipProcessing, stopTyping };

struct HotkeyDecision {
    bool swallow = false; // false: the event passes on unchanged
    HotkeyAction action = HotkeyAction::none;
    bool hotkeyIsPressed = false; // the press latch after the event
};

// Modifiers whose presence keeps Return and keypad Enter from skipping a clean-up: Shift,
// Control, Option, Command and Fn. Caps Lock and the numeric-pad bit are not among them.
inline constexpr std::uint64_t skipBlockingModifierMask = 0x9E0000;

// Decides what one keyboard event does. Pure: `hotkeyIsPressed` is the press latch before the
// event (an action has fired for the current press of the shortcut and its key has not been
// released); the caller stores the returned latch under the same lock it read it in, which makes
// the press step a test-and-set. Exactly one action fires per physical press of the shortcut.
HotkeyDecision decideHotkeyEvent(const HotkeyEvent& event, const HotkeySnapshot& snapshot,
                                 bool hotkeyIsPressed);

} // namespace parlino
