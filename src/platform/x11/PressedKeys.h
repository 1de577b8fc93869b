#pragma once

#include <array>

namespace parlino::x11 {

// The keys held down as the server's raw key events report them, to tell a fresh press from an
// auto-repeat for a grabbed key press whose earlier press went to another application.
// X keycodes 0-255; server times in milliseconds.
class PressedKeys {
public:
    void press(unsigned keyCode, unsigned long timeMs);
    void release(unsigned keyCode);
    bool isDown(unsigned keyCode) const;

    // Whether the grabbed press of `keyCode` at `timeMs` repeats a press still held. Valid once the
    // raw events up to that press are in: the server sends a key's raw event before the event that
    // activates a grab, and holds back later ones while the grab keeps the keyboard frozen. The
    // server's own auto-repeat sends no raw event, so a held key whose last raw press is older is
    // repeating.
    bool isRepeat(unsigned keyCode, unsigned long timeMs) const;

private:
    struct Key {
        bool down = false;
        bool lastPressRepeated = false;
        unsigned long lastPressMs = 0;
    };
    std::array<Key, 256> m_keys{};
};

} // namespace parlino::x11
