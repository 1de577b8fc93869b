#pragma once

#include <cstdint>
#include <functional>

namespace parlino {

// Captures one new global shortcut for the settings window. While it records it owns the whole
// keyboard, reports every change of the held modifiers and ends at the first key press, reporting
// that key with the modifiers held; a shortcut of modifier keys alone is reported once every
// modifier has been released again (the last modifier change that still left one held).
//
// Key codes are CoreGraphics virtual key codes (VirtualKey.h) and modifier masks CoreGraphics
// event flags restricted to Shift 0x20000, Control 0x40000, Option 0x80000 and Command 0x100000
// (`recordedModifierMask`). All members are called on the main thread, and the callbacks are
// invoked there; `onKeyRecorded` runs at most once per start, after which recording has ended.
class HotkeyRecorder {
public:
    static constexpr std::uint32_t recordedModifierMask = 0x1E0000;

    using KeyRecordedHandler = std::function<void(int keyCode, std::uint32_t modifiers)>;
    using ModifiersChangedHandler = std::function<void(std::uint32_t modifiers)>;

    virtual ~HotkeyRecorder() = default;

    // Ends any capture of its own, then begins a new one; false when the keyboard cannot be taken
    // (another client holds a grab, or the display is unreachable), and then nothing is held.
    virtual bool startRecording() = 0;

    // Ends a capture and releases the keyboard; safe to call at any time.
    virtual void stopRecording() = 0;

    virtual bool isRecording() const = 0;

    KeyRecordedHandler onKeyRecorded;
    ModifiersChangedHandler onModifiersChanged;
};

} // namespace parlino
