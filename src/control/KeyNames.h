#pragma once

#include <QString>
#include <QtGlobal>

namespace parlino {

// Modifier bits of a stored shortcut: the CoreGraphics event-flag bits, kept as the stored form.
namespace modifierflag {
inline constexpr quint32 shift = 0x20000;
inline constexpr quint32 control = 0x40000;
inline constexpr quint32 option = 0x80000;    // Alt
inline constexpr quint32 command = 0x100000;  // Super
inline constexpr quint32 function = 0x800000; // Fn: not shown, no X counterpart
} // namespace modifierflag

// The user-visible name of a CoreGraphics virtual key code, in the words of a PC keyboard
// ("Super", "Alt", "Backspace"); "Key " and the decimal code for a code without a name of its own
// (for example 54, the right-hand Super key, and the numeric keypad).
QString keyCodeName(quint16 keyCode);

// The shortcut as the user reads it: the held modifiers in the fixed order Ctrl, Alt, Shift,
// Super (whatever order they were pressed in), then the key's name, joined by "+"; for example
// "Alt+Space" or "Ctrl+Shift+Super+A". Other bits (Fn, Caps Lock) are not shown.
QString hotkeyDisplayName(quint16 keyCode, quint32 modifiers);

} // namespace parlino
