/*
 * Keeps per-keycode down state and the time of each key's last raw press in a fixed 256-entry
 * table; codes outside it are ignored and read as never down.
 */
#include "platform/x11/PressedKeys.h"

namespace parlino::x11 {

void PressedKeys::press(unsigned keyCode, unsigned long timeMs) {
    if (keyCode >= m_keys.size())
        return;
    auto& key = m_keys[keyCode];
    // A press arriving while the key is already down is recorded as a repeat.
    key.lastPressRepeated = key.down;
    key.lastPressMs = timeMs;
    key.down = true;
}

void PressedKeys::release(unsigned keyCode) {
    if (keyCode < m_keys.size())
        m_keys[keyCode].down = false;
}

bool PressedKeys::isDown(unsigned keyCode) const {
    return keyCode < m_keys.size() && m_keys[keyCode].down;
}

bool PressedKeys::isRepeat(unsigned keyCode, unsigned long timeMs) const {
    if (!isDown(keyCode))
        return false;
    const auto& key = m_keys[keyCode];
    // At the last press's own time the recorded flag decides; at any other time, the held key is
    // repeating.
    return key.lastPressMs == timeMs ? key.lastPressRepeated : true;
}

} // namespace parlino::x11
