#include "control/KeyNames.h"

#include "control/VirtualKey.h"

#include <QStringList>

#include <array>
#include <utility>

namespace parlino {
namespace {

struct KeyName {
    quint16 code;
    const char* name;
};

// CoreGraphics virtual key codes of the keys that have a name. Keys that macOS names after its own
// keyboard take the PC keyboard's name: Command is Super, Option is Alt, the Delete key left of
// the backslash is Backspace, and Forward Delete is Delete.
constexpr KeyName keyNames[] = {
    {0, "A"},
    {1, "S"},
    {2, "D"},
    {3, "F"},
    {4, "H"},
    {5, "G"},
    {6, "Z"},
    {7, "X"},
    {8, "C"},
    {9, "V"},
    {11, "B"},
    {12, "Q"},
    {13, "W"},
    {14, "E"},
    {15, "R"},
    {16, "Y"},
    {17, "T"},
    {18, "1"},
    {19, "2"},
    {20, "3"},
    {21, "4"},
    {22, "6"},
    {23, "5"},
    {24, "="},
    {25, "9"},
    {26, "7"},
    {27, "-"},
    {28, "8"},
    {29, "0"},
    {30, "]"},
    {31, "O"},
    {32, "U"},
    {33, "["},
    {34, "I"},
    {35, "P"},
    {36, "Return"},
    {37, "L"},
    {38, "J"},
    {39, "'"},
    {40, "K"},
    {41, ";"},
    {42, "\\"},
    {43, ","},
    {44, "/"},
    {45, "N"},
    {46, "M"},
    {47, "."},
    {48, "Tab"},
    {49, "Space"},
    {50, "`"},
    {51, "Backspace"},
    {53, "Escape"},
    {55, "Super"},
    {56, "Left Shift"},
    {57, "Caps Lock"},
    {58, "Left Alt"},
    {59, "Left Control"},
    {60, "Right Shift"},
    {61, "Right Alt"},
    {62, "Right Control"},
    {63, "Function"},
    {96, "F5"},
    {97, "F6"},
    {98, "F7"},
    {99, "F3"},
    {100, "F8"},
    {101, "F9"},
    {103, "F11"},
    {105, "F13"},
    {107, "F14"},
    {109, "F10"},
    {111, "F12"},
    {113, "F15"},
    {115, "Home"},
    {116, "Page Up"},
    {117, "Delete"},
    {118, "F4"},
    {119, "End"},
    {120, "F2"},
    {121, "Page Down"},
    {122, "F1"},
    {123, "Left Arrow"},
    {124, "Right Arrow"},
    {125, "Down Arrow"},
    {126, "Up Arrow"},
};

// In the order they are written, whatever order they were pressed in.
constexpr std::array<std::pair<std::uint64_t, const char*>, 4> modifierNames = {{
    {EventFlag::Control, "Ctrl"},
    {EventFlag::Option, "Alt"},
    {EventFlag::Shift, "Shift"},
    {EventFlag::Command, "Super"},
}};

} // namespace

QString keyCodeName(quint16 keyCode) {
    for (const KeyName& key : keyNames) {
        if (key.code == keyCode)
            return QString::fromUtf8(key.name);
    }
    return QStringLiteral("Key %1").arg(keyCode);
}

QStringList modifierNameList(std::uint64_t modifiers) {
    QStringList parts;
    for (const auto& [bit, name] : modifierNames) {
        if (modifiers & bit)
            parts.append(QString::fromUtf8(name));
    }
    return parts;
}

QString hotkeyDisplayName(quint16 keyCode, std::uint64_t modifiers) {
    QStringList parts = modifierNameList(modifiers);
    parts.append(keyCodeName(keyCode));
    return parts.join(QLatin1Char('+'));
}

} // namespace parlino
