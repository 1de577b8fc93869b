#pragma once

#include "control/HotkeyDecision.h"

#include <cstdint>
#include <functional>

namespace parlino {

enum class HotkeyGrabResult {
    grabbed,
    taken,       // another application holds the combination
    unavailable, // the backend could not reach the keyboard
    noSuchKey,   // the keyboard has no key with that code
};

// The platform side of the global shortcut: it grabs key combinations system-wide and asks its
// handler, for every event it receives, whether to swallow it or let it pass to the focused
// application. All methods are called from one thread (the main thread) and block until the
// platform has carried them out, so a key pressed after a call returns is treated accordingly.
class HotkeyBackend {
public:
    // Called on the backend's own thread for each key event it receives; returns true to swallow
    // the event. Must not block: the keyboard may be frozen until it returns.
    using EventHandler = std::function<bool(const HotkeyEvent&)>;

    virtual ~HotkeyBackend() = default;

    // Connects and starts delivering events to `handler`; false when the platform cannot be
    // reached. Call stop() before starting again.
    virtual bool start(EventHandler handler) = 0;

    // Releases every grab and disconnects; the handler is not called once it returns. Safe to
    // call when not started.
    virtual void stop() = 0;

    // Grabs `keyCode` (CoreGraphics virtual key code) held with at least `modifiers`
    // (CoreGraphics event flags). A modifier key is watched rather than grabbed. On failure no
    // part of the combination stays grabbed; a code the keyboard's map has no key for is
    // noSuchKey.
    virtual HotkeyGrabResult grabShortcut(std::uint16_t keyCode, std::uint64_t modifiers) = 0;

    // While enabled, Escape with any modifiers reaches the handler (the cancel key).
    virtual void setCancelKeyGrabbed(bool grabbed) = 0;

    // While enabled, Return and keypad Enter with no modifier reach the handler (the skip keys).
    virtual void setSkipKeysGrabbed(bool grabbed) = 0;
};

} // namespace parlino
