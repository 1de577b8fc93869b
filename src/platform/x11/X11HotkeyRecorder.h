#pragma once

#include "control/HotkeyRecorder.h"
#include "platform/x11/X11Modifiers.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

using Display = struct _XDisplay;
class QObject;
class QSocketNotifier;

namespace parlino::x11 {

class ErrorTrap;

// Shortcut capture on X11. While recording it holds an active grab of the whole keyboard on a
// connection of its own, so that every key reaches it, combinations the window manager would
// take (Alt+Space, Super+...) included, and none reaches an application. The connection opens at
// startRecording and closes when recording ends, which releases the grab whatever happens.
//
// Key presses already down when recording starts, and the server's auto-repeats, are not a new
// press: they neither record nor change the reported modifiers twice.
//
// Threads: main thread only. The connection is watched by the main loop; callbacks run there,
// after recording has ended for onKeyRecorded.
class X11HotkeyRecorder final : public HotkeyRecorder {
public:
    // `grabWindow` takes the grab: the settings window, so that the grab moves no keyboard focus
    // away from it (a grab on another window makes the focused window lose focus); 0 is the root.
    // The window must be viewable when recording starts. The window stops recording when it
    // loses focus or closes; the server ends the grab by itself when the window is unmapped.
    explicit X11HotkeyRecorder(unsigned long grabWindow = 0);
    ~X11HotkeyRecorder() override;
    X11HotkeyRecorder(const X11HotkeyRecorder&) = delete;
    X11HotkeyRecorder& operator=(const X11HotkeyRecorder&) = delete;

    // Take effect at the next start. The provider is asked at each start, for a window that is
    // created later than the recorder.
    void setGrabWindow(unsigned long grabWindow);
    void setGrabWindow(std::function<unsigned long()> grabWindow);

    // False, holding nothing, when the display is unreachable or the grab is refused (another
    // client holds the keyboard, the window is not viewable).
    bool startRecording() override;
    void stopRecording() override;
    bool isRecording() const override { return m_display != nullptr; }

    // Handles the key events that have arrived. The main loop calls it when the connection has
    // data; tests may call it directly.
    void processPendingEvents();

private:
    struct Shortcut {
        int keyCode;
        std::uint32_t modifiers;
    };
    // Each returns the shortcut that an event completes.
    std::optional<Shortcut> handleKey(unsigned xKeyCode, unsigned xState, bool press);
    std::optional<Shortcut> handleModifierKey(std::uint16_t keyCode);
    std::uint32_t heldModifiers() const;
    // Ends recording, then reports `recorded`.
    void finish(Shortcut recorded);

    std::function<unsigned long()> m_grabWindow;
    Display* m_display = nullptr;
    std::unique_ptr<ErrorTrap> m_errors;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::unique_ptr<QObject> m_callbacks; // the context of the loop's calls into this capture
    ModifierMasks m_masks;
    std::array<bool, 256> m_keysDown{}; // X keycodes held, as far as this capture has seen

    // The capture's state, reset at each start.
    int m_lastModifierKeyCode = 0;            // the last modifier change that left one held
    std::uint32_t m_lastNonZeroModifiers = 0; // the modifiers held after that change
    std::uint32_t m_reportedModifiers = 0;    // as last given to onModifiersChanged
    bool m_keyDownCaptured = false;
};

} // namespace parlino::x11
