#include "platform/x11/X11Keyboard.h"

#include "platform/x11/X11Modifiers.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <thread>

namespace parlino::x11 {
namespace {

// At most this many spare key codes are used, in turn, so that a key code is rebound only long
// after the keystroke that used it.
constexpr std::size_t maxSpareKeyCodes = 10;

// The keysym that stands for a code point: Latin-1 keysyms are the code points themselves,
// every other character has the Unicode keysym 0x01000000 + code point.
std::optional<KeySym> keysymFor(char32_t codePoint) {
    if (codePoint == U'\n' || codePoint == U'\r')
        return XK_Return;
    if (codePoint == U'\t')
        return XK_Tab;
    if (codePoint < 0x20 || (codePoint >= 0x7F && codePoint < 0xA0) || codePoint > 0x10FFFF)
        return std::nullopt;
    if (codePoint < 0x100)
        return KeySym(codePoint);
    return KeySym(0x01000000 + codePoint);
}

void pause(std::chrono::milliseconds delay) {
    std::this_thread::sleep_for(delay);
}

} // namespace

X11Keyboard::X11Keyboard(Display* display)
    : m_display(display) {
    refreshKeymap();
}

X11Keyboard::~X11Keyboard() {
    releaseSpareKeys();
}

std::uint64_t X11Keyboard::heldModifierFlags() {
    XkbStateRec state{};
    if (XkbGetState(m_display, XkbUseCoreKbd, &state) != Success)
        return 0;
    return readModifierMasks(m_display).flagsForXState(state.base_mods | state.latched_mods);
}

KeyInjection X11Keyboard::pressChord(std::initializer_list<unsigned long> modifiers,
                                     unsigned long key) {
    std::vector<KeyCode> modifierCodes;
    for (KeySym modifier : modifiers) {
        const KeyCode code = XKeysymToKeycode(m_display, modifier);
        if (code == 0)
            return KeyInjection::noKey;
        modifierCodes.push_back(code);
    }
    const KeyCode keyCode = XKeysymToKeycode(m_display, key);
    if (keyCode == 0)
        return KeyInjection::noKey;
    for (KeyCode code : modifierCodes)
        XTestFakeKeyEvent(m_display, code, True, CurrentTime);
    XTestFakeKeyEvent(m_display, keyCode, True, CurrentTime);
    XTestFakeKeyEvent(m_display, keyCode, False, CurrentTime);
    for (auto code = modifierCodes.rbegin(); code != modifierCodes.rend(); ++code)
        XTestFakeKeyEvent(m_display, *code, False, CurrentTime);
    XSync(m_display, False);
    return KeyInjection::sent;
}

void X11Keyboard::refreshKeymap() {
    int maxKeyCode = 0;
    XDisplayKeycodes(m_display, &m_minKeyCode, &maxKeyCode);
    const int count = maxKeyCode - m_minKeyCode + 1;
    KeySym* keysyms =
        XGetKeyboardMapping(m_display, KeyCode(m_minKeyCode), count, &m_keysymsPerKeyCode);
    m_keymap.assign(keysyms, keysyms + std::size_t(count) * std::size_t(m_keysymsPerKeyCode));
    XFree(keysyms);

    // Spare key codes: those with no symbol at all, from the top of the range down (low codes are
    // the ones physical keyboards use). Codes this object bound earlier count as spare too.
    m_spareKeyCodes.clear();
    m_nextSpare = 0;
    for (int code = maxKeyCode; code >= m_minKeyCode; --code) {
        const auto row = m_keymap.begin() + (code - m_minKeyCode) * m_keysymsPerKeyCode;
        const bool empty = std::all_of(row, row + m_keysymsPerKeyCode,
                                       [](KeySym keysym) { return keysym == NoSymbol; });
        if (empty || m_boundSpares.count(KeyCode(code)))
            m_spareKeyCodes.push_back(KeyCode(code));
        if (m_spareKeyCodes.size() == maxSpareKeyCodes)
            break;
    }
}

bool X11Keyboard::typeCodePoint(char32_t codePoint) {
    const std::optional<KeySym> keysym = keysymFor(codePoint);
    if (!keysym)
        return false;
    std::optional<KeyStroke> stroke = strokeInKeymap(*keysym);
    if (!stroke) {
        stroke = bindSpareKey(*keysym);
        if (!stroke)
            return false;
    }
    tap(*stroke);
    pause(stepDelay);
    return true;
}

void X11Keyboard::releaseSpareKeys() {
    if (m_boundSpares.empty())
        return;
    pause(bindingLinger);
    for (const auto& [keyCode, keysym] : m_boundSpares)
        setKeysyms(keyCode, NoSymbol);
    m_boundSpares.clear();
    XSync(m_display, False);
}

std::optional<X11Keyboard::KeyStroke> X11Keyboard::strokeInKeymap(unsigned long keysym) const {
    // Only the first group's first two levels (plain and Shift) are used; with another group
    // active, every character goes through a spare key code, whose single group applies in
    // every group.
    XkbStateRec state{};
    if (XkbGetState(m_display, XkbUseCoreKbd, &state) != Success || state.group != 0)
        return std::nullopt;
    const int perCode = m_keysymsPerKeyCode;
    const int levels = std::min(perCode, 2);
    for (std::size_t row = 0; row * std::size_t(perCode) < m_keymap.size(); ++row) {
        const KeyCode code = KeyCode(m_minKeyCode + int(row));
        if (m_boundSpares.count(code))
            continue;
        for (int level = 0; level < levels; ++level) {
            if (m_keymap[row * std::size_t(perCode) + std::size_t(level)] == keysym)
                return KeyStroke{code, level == 1};
        }
    }
    return std::nullopt;
}

std::optional<X11Keyboard::KeyStroke> X11Keyboard::bindSpareKey(unsigned long keysym) {
    for (const auto& [keyCode, bound] : m_boundSpares)
        if (bound == keysym)
            return KeyStroke{keyCode, false};
    if (m_spareKeyCodes.empty())
        return std::nullopt;
    const KeyCode code = m_spareKeyCodes[m_nextSpare];
    m_nextSpare = (m_nextSpare + 1) % m_spareKeyCodes.size();
    setKeysyms(code, keysym);
    m_boundSpares[code] = keysym;
    XSync(m_display, False);
    pause(stepDelay);
    return KeyStroke{code, false};
}

void X11Keyboard::tap(KeyStroke stroke) {
    const KeyCode shift = stroke.shift ? XKeysymToKeycode(m_display, XK_Shift_L) : 0;
    if (shift)
        XTestFakeKeyEvent(m_display, shift, True, CurrentTime);
    XTestFakeKeyEvent(m_display, stroke.keyCode, True, CurrentTime);
    XTestFakeKeyEvent(m_display, stroke.keyCode, False, CurrentTime);
    if (shift)
        XTestFakeKeyEvent(m_display, shift, False, CurrentTime);
    XSync(m_display, False);
}

void X11Keyboard::setKeysyms(unsigned char keyCode, unsigned long keysym) {
    // The same symbol on both levels of the first group, so that the key gives it with or
    // without Shift; no other group, so that it applies whatever group is active.
    std::vector<KeySym> row(std::size_t(std::max(m_keysymsPerKeyCode, 2)), NoSymbol);
    row[0] = keysym;
    row[1] = keysym;
    XChangeKeyboardMapping(m_display, keyCode, int(row.size()), row.data(), 1);
}

} // namespace parlino::x11
