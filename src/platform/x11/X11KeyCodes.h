#pragma once

#include <cstdint>
#include <optional>

namespace parlino::x11 {

// Translation between CoreGraphics virtual key codes (US ANSI positions) and X keycodes. X
// servers on Linux number keys by evdev code + 8 (the "evdev" XKB keycodes), which, like the
// virtual key codes, name physical positions; the keyboard layout does not enter.
std::optional<unsigned> xKeyCodeForVirtualKey(std::uint16_t keyCode);
std::optional<std::uint16_t> virtualKeyForXKeyCode(unsigned xKeyCode);

// Keys that carry the numeric-pad event flag: the keypad's keys.
bool isKeypadVirtualKey(std::uint16_t keyCode);

} // namespace parlino::x11
