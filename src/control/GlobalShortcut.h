#pragma once

#include "control/HotkeyBackend.h"

#include <cstdint>
#include <functional>

namespace parlino {

// The global shortcut as the controller drives it: registration, the four actions, and the two
// flags the keyboard filter reads to route a press. The application's implementation is the
// hotkey manager on its platform backend; controller tests use a recording fake.
//
// All members are called on the main thread. setRecording, setProcessing and setTyping write
// values that the keyboard filter reads on its own thread; implementations guard them.
class GlobalShortcut {
public:
    struct Callbacks {
        std::function<void()> onRecordStart;
        std::function<void()> onRecordStop;
        std::function<void()> onCancel;
        std::function<void()> onSkipProcessing;
        std::function<void()> onStopTyping;
    };

    virtual ~GlobalShortcut() = default;

    // Replaces the actions. Each is called on the main thread and must only schedule work.
    virtual void setCallbacks(Callbacks callbacks) = 0;

    // The shortcut to grab at the next registration: a CoreGraphics virtual key code and the
    // CoreGraphics event flags held with it.
    virtual void setShortcut(std::uint16_t keyCode, std::uint64_t modifiers) = 0;
    // (Re)grabs the shortcut; false when it cannot be registered.
    virtual bool registerHotkey() = 0;
    virtual void unregister() = 0;
    virtual bool isRegistered() const = 0;
    // Why the last registration ended as it did (grabbed, taken by another client, or no
    // keyboard); unavailable before the first.
    virtual HotkeyGrabResult lastRegistrationResult() const = 0;

    // A recording runs: the shortcut stops it and Escape cancels it.
    virtual void setRecording(bool recording) = 0;
    virtual bool isRecording() const = 0;
    // A cloud clean-up is awaited: Return and keypad Enter skip it.
    virtual void setProcessing(bool processing) = 0;
    virtual bool isProcessing() const = 0;
    // A delivery is typing a text: Escape stops it (unless it cancels a recording).
    virtual void setTyping(bool typing) = 0;
    virtual bool isTyping() const = 0;
};

} // namespace parlino
