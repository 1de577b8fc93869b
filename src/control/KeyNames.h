#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstdint>

namespace parlino {

// The user-visible name of a CoreGraphics virtual key code, in the words of a PC keyboard
// ("Super", "Alt", "Backspace"); "Key " and the decimal code for a code without a name of its own
// (for example 54, the right-hand Super key, and the numeric keypad).
QString keyCodeName(quint16 keyCode);

// The shortcut as the user reads it: the held modifiers in the fixed order Ctrl, Alt, Shift,
// Super (whatever order they were pressed in), then the key's name, joined by "+"; for example
// "Alt+Space" or "Ctrl+Shift+Super+A". `modifiers` holds event-flag bits (EventFlag); other bits
// (Fn, Caps Lock) are not shown.
QString hotkeyDisplayName(quint16 keyCode, std::uint64_t modifiers);

// The names of the modifiers held in `modifiers` (event-flag bits), in the order Ctrl, Alt, Shift,
// Super; other bits give no name.
QStringList modifierNameList(std::uint64_t modifiers);

} // namespace parlino
