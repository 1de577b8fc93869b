#include "platform/x11/X11KeyCodes.h"

#include "control/VirtualKey.h"

#include <algorithm>
#include <iterator>

namespace parlino::x11 {
namespace {

struct KeyPair {
    std::uint16_t virtualKey;
    unsigned evdevCode; // linux/input-event-codes.h
};

// Every virtual key of a US ANSI keyboard that has a PC counterpart. Fn has none.
constexpr KeyPair kKeys[] = {
    {VirtualKey::Escape, 1},
    {VirtualKey::ANSI_1, 2},
    {VirtualKey::ANSI_2, 3},
    {VirtualKey::ANSI_3, 4},
    {VirtualKey::ANSI_4, 5},
    {VirtualKey::ANSI_5, 6},
    {VirtualKey::ANSI_6, 7},
    {VirtualKey::ANSI_7, 8},
    {VirtualKey::ANSI_8, 9},
    {VirtualKey::ANSI_9, 10},
    {VirtualKey::ANSI_0, 11},
    {VirtualKey::ANSI_Minus, 12},
    {VirtualKey::ANSI_Equal, 13},
    {VirtualKey::Delete, 14}, // Backspace
    {VirtualKey::Tab, 15},
    {VirtualKey::ANSI_Q, 16},
    {VirtualKey::ANSI_W, 17},
    {VirtualKey::ANSI_E, 18},
    {VirtualKey::ANSI_R, 19},
    {VirtualKey::ANSI_T, 20},
    {VirtualKey::ANSI_Y, 21},
    {VirtualKey::ANSI_U, 22},
    {VirtualKey::ANSI_I, 23},
    {VirtualKey::ANSI_O, 24},
    {VirtualKey::ANSI_P, 25},
    {VirtualKey::ANSI_LeftBracket, 26},
    {VirtualKey::ANSI_RightBracket, 27},
    {VirtualKey::Return, 28},
    {VirtualKey::Control, 29},
    {VirtualKey::ANSI_A, 30},
    {VirtualKey::ANSI_S, 31},
    {VirtualKey::ANSI_D, 32},
    {VirtualKey::ANSI_F, 33},
    {VirtualKey::ANSI_G, 34},
    {VirtualKey::ANSI_H, 35},
    {VirtualKey::ANSI_J, 36},
    {VirtualKey::ANSI_K, 37},
    {VirtualKey::ANSI_L, 38},
    {VirtualKey::ANSI_Semicolon, 39},
    {VirtualKey::ANSI_Quote, 40},
    {VirtualKey::ANSI_Grave, 41},
    {VirtualKey::Shift, 42},
    {VirtualKey::ANSI_Backslash, 43},
    {VirtualKey::ANSI_Z, 44},
    {VirtualKey::ANSI_X, 45},
    {VirtualKey::ANSI_C, 46},
    {VirtualKey::ANSI_V, 47},
    {VirtualKey::ANSI_B, 48},
    {VirtualKey::ANSI_N, 49},
    {VirtualKey::ANSI_M, 50},
    {VirtualKey::ANSI_Comma, 51},
    {VirtualKey::ANSI_Period, 52},
    {VirtualKey::ANSI_Slash, 53},
    {VirtualKey::RightShift, 54},
    {VirtualKey::ANSI_KeypadMultiply, 55},
    {VirtualKey::Option, 56},
    {VirtualKey::Space, 57},
    {VirtualKey::CapsLock, 58},
    {VirtualKey::F1, 59},
    {VirtualKey::F2, 60},
    {VirtualKey::F3, 61},
    {VirtualKey::F4, 62},
    {VirtualKey::F5, 63},
    {VirtualKey::F6, 64},
    {VirtualKey::F7, 65},
    {VirtualKey::F8, 66},
    {VirtualKey::F9, 67},
    {VirtualKey::F10, 68},
    {VirtualKey::ANSI_KeypadClear, 69}, // the Num Lock position
    {VirtualKey::ANSI_Keypad7, 71},
    {VirtualKey::ANSI_Keypad8, 72},
    {VirtualKey::ANSI_Keypad9, 73},
    {VirtualKey::ANSI_KeypadMinus, 74},
    {VirtualKey::ANSI_Keypad4, 75},
    {VirtualKey::ANSI_Keypad5, 76},
    {VirtualKey::ANSI_Keypad6, 77},
    {VirtualKey::ANSI_KeypadPlus, 78},
    {VirtualKey::ANSI_Keypad1, 79},
    {VirtualKey::ANSI_Keypad2, 80},
    {VirtualKey::ANSI_Keypad3, 81},
    {VirtualKey::ANSI_Keypad0, 82},
    {VirtualKey::ANSI_KeypadDecimal, 83},
    {VirtualKey::F11, 87},
    {VirtualKey::F12, 88},
    {VirtualKey::ANSI_KeypadEnter, 96},
    {VirtualKey::RightControl, 97},
    {VirtualKey::ANSI_KeypadDivide, 98},
    {VirtualKey::RightOption, 100},
    {VirtualKey::Home, 102},
    {VirtualKey::UpArrow, 103},
    {VirtualKey::PageUp, 104},
    {VirtualKey::LeftArrow, 105},
    {VirtualKey::RightArrow, 106},
    {VirtualKey::End, 107},
    {VirtualKey::DownArrow, 108},
    {VirtualKey::PageDown, 109},
    {VirtualKey::Help, 110}, // the Insert position
    {VirtualKey::ForwardDelete, 111},
    {VirtualKey::Mute, 113},
    {VirtualKey::VolumeDown, 114},
    {VirtualKey::VolumeUp, 115},
    {VirtualKey::ANSI_KeypadEquals, 117},
    {VirtualKey::Command, 125},
    {VirtualKey::RightCommand, 126},
    {VirtualKey::F13, 183},
    {VirtualKey::F14, 184},
    {VirtualKey::F15, 185},
    {VirtualKey::F16, 186},
    {VirtualKey::F17, 187},
    {VirtualKey::F18, 188},
    {VirtualKey::F19, 189},
    {VirtualKey::F20, 190},
};

constexpr unsigned kEvdevToXOffset = 8;

} // namespace

std::optional<unsigned> xKeyCodeForVirtualKey(std::uint16_t keyCode) {
    const auto* found = std::find_if(std::begin(kKeys), std::end(kKeys),
                                     [&](const KeyPair& key) { return key.virtualKey == keyCode; });
    if (found == std::end(kKeys))
        return std::nullopt;
    return found->evdevCode + kEvdevToXOffset;
}

std::optional<std::uint16_t> virtualKeyForXKeyCode(unsigned xKeyCode) {
    const auto* found = std::find_if(std::begin(kKeys), std::end(kKeys), [&](const KeyPair& key) {
        return key.evdevCode + kEvdevToXOffset == xKeyCode;
    });
    if (found == std::end(kKeys))
        return std::nullopt;
    return found->virtualKey;
}

bool isKeypadVirtualKey(std::uint16_t keyCode) {
    switch (keyCode) {
    case VirtualKey::ANSI_KeypadDecimal:
    case VirtualKey::ANSI_KeypadMultiply:
    case VirtualKey::ANSI_KeypadPlus:
    case VirtualKey::ANSI_KeypadClear:
    case VirtualKey::ANSI_KeypadDivide:
    case VirtualKey::ANSI_KeypadEnter:
    case VirtualKey::ANSI_KeypadMinus:
    case VirtualKey::ANSI_KeypadEquals:
        return true;
    default:
        return keyCode >= VirtualKey::ANSI_Keypad0 && keyCode <= VirtualKey::ANSI_Keypad9 &&
               keyCode != VirtualKey::F20;
    }
}

} // namespace parlino::x11
