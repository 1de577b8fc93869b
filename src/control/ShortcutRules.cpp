#include "control/ShortcutRules.h"

#include "control/KeyNames.h"
#include "control/VirtualKey.h"

#include <algorithm>
#include <iterator>

namespace parlino {
namespace {

// Virtual key codes up to this one are the US ANSI keyboard's; higher codes name no key.
constexpr int kHighestKeyCode = VirtualKey::UpArrow;

// Codes inside the range that no key of a US ANSI keyboard has (ISO section key, gaps), and
// keys without a grabbable counterpart on a PC keyboard: Fn has none, and Caps Lock toggles a
// lock that the shortcut's grab must ignore.
constexpr int kUngrabbableKeys[] = {
    0x0A,
    0x34,
    0x42,
    0x44,
    0x46,
    0x4D,
    0x5D,
    0x5E,
    0x5F,
    0x66,
    0x68,
    0x6C,
    0x6E,
    0x70,
    VirtualKey::CapsLock,
    VirtualKey::Function,
};

// Keys that type a character: letters, digits, punctuation, Space and the keypad's characters.
bool typesCharacter(int keyCode) {
    switch (keyCode) {
    case VirtualKey::Return:
    case VirtualKey::Tab:
    case VirtualKey::Delete:
    case VirtualKey::Escape:
    case VirtualKey::ANSI_KeypadClear:
    case VirtualKey::ANSI_KeypadEnter:
        return false;
    default:
        // Below Return: letters, digits and punctuation; Space and ` follow Tab; the keypad
        // occupies 0x41-0x5C apart from the function and media keys between.
        return keyCode < VirtualKey::Return ||
               (keyCode > VirtualKey::Return && keyCode < VirtualKey::Tab) ||
               keyCode == VirtualKey::Space || keyCode == VirtualKey::ANSI_Grave ||
               keyCode == VirtualKey::ANSI_KeypadDecimal ||
               keyCode == VirtualKey::ANSI_KeypadMultiply ||
               keyCode == VirtualKey::ANSI_KeypadPlus || keyCode == VirtualKey::ANSI_KeypadDivide ||
               keyCode == VirtualKey::ANSI_KeypadMinus ||
               keyCode == VirtualKey::ANSI_KeypadEquals ||
               (keyCode >= VirtualKey::ANSI_Keypad0 && keyCode <= VirtualKey::ANSI_Keypad9 &&
                keyCode != VirtualKey::F20);
    }
}

bool isGrabbable(int keyCode) {
    return keyCode >= 0 && keyCode <= kHighestKeyCode &&
           std::find(std::begin(kUngrabbableKeys), std::end(kUngrabbableKeys), keyCode) ==
               std::end(kUngrabbableKeys);
}

} // namespace

std::optional<QString> shortcutRefusal(int keyCode, std::uint32_t modifiers) {
    if (!isGrabbable(keyCode)) {
        const QString name =
            keyCode >= 0 && keyCode <= 0xFFFF ? keyCodeName(quint16(keyCode)) : QString();
        return QStringLiteral(
                   "%1 cannot be used as a shortcut on this desktop. Choose another key.")
            .arg(name.isEmpty() || name.startsWith(QLatin1String("Key "))
                     ? QStringLiteral("This key")
                     : name);
    }
    if (keyCode == VirtualKey::Escape)
        return QStringLiteral(
            "Escape is reserved for cancelling a dictation. Choose another shortcut.");
    if (keyCode == VirtualKey::Return || keyCode == VirtualKey::ANSI_KeypadEnter)
        return QStringLiteral(
            "Return and Enter are reserved for skipping AI Polish. Choose another shortcut.");
    const std::uint64_t held = modifiers & (EventFlag::Shift | EventFlag::Control |
                                            EventFlag::Option | EventFlag::Command);
    if (typesCharacter(keyCode) && (held == 0 || held == EventFlag::Shift))
        return QStringLiteral("%1 types a character, so it would stop typing in every "
                              "application. Hold Ctrl, Alt or Super with it.")
            .arg(hotkeyDisplayName(quint16(keyCode), held));
    return std::nullopt;
}

} // namespace parlino
