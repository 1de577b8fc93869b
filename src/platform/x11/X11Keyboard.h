#pragma once

#include "control/DeliveryPlatform.h"

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <vector>

using Display = struct _XDisplay;

namespace parlino::x11 {

// Synthetic key events through XTest on `display`, which must have the XTest extension. A
// character that no key of the current keymap produces is bound for the keystroke
// to a spare key code (one without symbols) with XChangeKeyboardMapping; releaseSpareKeys()
// unbinds them again, and so does the destructor.
//
// Not thread-safe: one caller at a time, from any thread. Blocking: every call waits for the X
// server, and the typing calls sleep for their pacing (`stepDelay` after each keymap change and
// after each key tap).
class X11Keyboard {
public:
    static constexpr std::chrono::milliseconds stepDelay{5};
    // Clients read the keymap when they handle its change notification, which may come after
    // the key events typed with it were sent: bindings stay this long after the last keystroke.
    static constexpr std::chrono::milliseconds bindingLinger{100};

    explicit X11Keyboard(Display* display);
    ~X11Keyboard();
    X11Keyboard(const X11Keyboard&) = delete;
    X11Keyboard& operator=(const X11Keyboard&) = delete;

    // The modifier keys that are down (the XKB base and latched modifiers), as CoreGraphics
    // event flags.
    std::uint64_t heldModifierFlags();

    // Presses `modifiers` in order, taps `key` and releases the modifiers in reverse order.
    KeyInjection pressChord(std::initializer_list<unsigned long> modifiers, unsigned long key);

    // Reads the keymap afresh; call before typing a text.
    void refreshKeymap();
    // Taps the key that produces `codePoint` (binding a spare key code when needed). False when
    // the code point cannot be typed (a control character, no spare key code).
    bool typeCodePoint(char32_t codePoint);
    // Unbinds the spare key codes that typing bound.
    void releaseSpareKeys();

private:
    struct KeyStroke {
        unsigned char keyCode = 0;
        bool shift = false;
    };
    std::optional<KeyStroke> strokeInKeymap(unsigned long keysym) const;
    std::optional<KeyStroke> bindSpareKey(unsigned long keysym);
    void tap(KeyStroke stroke);
    void setKeysyms(unsigned char keyCode, unsigned long keysym);

    Display* m_display;
    int m_minKeyCode = 0;
    int m_keysymsPerKeyCode = 0;
    std::vector<unsigned long> m_keymap; // m_keysymsPerKeyCode entries per key code from min
    std::vector<unsigned char> m_spareKeyCodes;
    std::size_t m_nextSpare = 0;
    std::map<unsigned char, unsigned long> m_boundSpares; // key code -> keysym bound to it
};

} // namespace parlino::x11
