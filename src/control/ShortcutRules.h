#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace parlino {

// Whether a captured combination may become the global shortcut. `keyCode` is a CoreGraphics
// virtual key code and `modifiers` CoreGraphics event flags (only Shift, Control, Option and
// Command count). Returns the message shown to the user when the combination is refused, none
// when it may be used:
// - a key that types a character (Space included) with no modifier or Shift alone: the shortcut
//   is swallowed system-wide, so the key would stop typing everywhere;
// - Escape, Return and keypad Enter: they cancel a dictation and skip AI Polish;
// - a key the desktop's keyboard mapping cannot grab (Fn, Caps Lock, unknown codes).
std::optional<QString> shortcutRefusal(int keyCode, std::uint32_t modifiers);

} // namespace parlino
