#pragma once

#include "control/GlobalShortcut.h"
#include "control/HotkeyBackend.h"
#include "control/HotkeyDecision.h"
#include "control/Locked.h"
#include "control/VirtualKey.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace parlino {

// The global shortcut: a press of the shortcut starts a recording and the next press stops it,
// Escape cancels a recording (or else stops a typing that runs), and Return or keypad Enter skips
// a cloud clean-up that is being awaited. Every event acted on is swallowed; every other event
// reaches the focused application unchanged.
//
// Threads: construct, register, unregister, write the flags and the shortcut, and destroy on the
// main thread. The backend calls handleEvent() on its own thread; the callbacks always run on the
// main thread, posted to its next loop turn, and only while the manager lives.
class HotkeyManager final : public GlobalShortcut {
public:
    static constexpr std::uint16_t escapeKeyCode = VirtualKey::Escape;

    explicit HotkeyManager(std::unique_ptr<HotkeyBackend> backend);
    ~HotkeyManager() override;
    HotkeyManager(const HotkeyManager&) = delete;
    HotkeyManager& operator=(const HotkeyManager&) = delete;

    // Assigned once at start-up (directly or through setCallbacks); run on the main thread.
    std::function<void()> onRecordStart;    // a shortcut press while not recording
    std::function<void()> onRecordStop;     // a shortcut press while recording
    std::function<void()> onCancel;         // Escape while recording and not processing
    std::function<void()> onSkipProcessing; // Return or keypad Enter while processing
    std::function<void()> onStopTyping;     // Escape while typing and not cancelling
    void setCallbacks(Callbacks callbacks) override;

    // (Re)grabs the shortcut; true on success. Always unregisters first. False, with nothing
    // grabbed, when another application holds the combination or the keyboard cannot be reached.
    // ("register" is a C++ keyword.)
    bool registerHotkey() override;
    // Releases every grab; leaves isRegistered() false and the press latch cleared.
    void unregister() override;
    bool isRegistered() const override { return m_isRegistered; }
    HotkeyGrabResult lastRegistrationResult() const override { return m_lastRegistrationResult; }

    // A recording is running (Escape cancels).
    bool isRecording() const override { return m_isRecording.load(); }
    void setRecording(bool recording) override;
    // A cloud clean-up is being awaited (Return and keypad Enter skip).
    bool isProcessing() const override { return m_isProcessing.load(); }
    void setProcessing(bool processing) override;
    // A delivery is typing (Escape stops it).
    bool isTyping() const override { return m_isTyping.load(); }
    void setTyping(bool typing) override;

    // The shortcut: a CoreGraphics virtual key code and the CoreGraphics event flags that must be
    // held with it (more may be held). Written before registerHotkey().
    std::uint16_t hotkeyCode() const { return m_hotkeyCode.load(); }
    void setHotkeyCode(std::uint16_t keyCode) { m_hotkeyCode.store(keyCode); }
    std::uint64_t hotkeyModifiers() const { return m_hotkeyModifiers.load(); }
    void setHotkeyModifiers(std::uint64_t modifiers) { m_hotkeyModifiers.store(modifiers); }
    void setShortcut(std::uint16_t keyCode, std::uint64_t modifiers) override {
        setHotkeyCode(keyCode);
        setHotkeyModifiers(modifiers);
    }

    // Decides one event and posts the resulting callback to the main thread; returns true when
    // the event is to be swallowed. Called by the backend on its thread; never blocks.
    bool handleEvent(const HotkeyEvent& event);

private:
    void runAction(HotkeyAction action) const;
    void updateKeyGrabs();

    std::unique_ptr<HotkeyBackend> m_backend;
    Locked<bool> m_isRecording{false};
    Locked<bool> m_isProcessing{false};
    Locked<bool> m_isTyping{false};
    bool m_isRegistered = false;
    HotkeyGrabResult m_lastRegistrationResult = HotkeyGrabResult::unavailable;
    Locked<std::uint16_t> m_hotkeyCode{VirtualKey::Space};
    Locked<std::uint64_t> m_hotkeyModifiers{EventFlag::Option};
    Locked<bool> m_hotkeyIsPressed{false};
    // The backend's cancel and skip grabs as last set while registered.
    bool m_cancelKeyGrabbed = false;
    bool m_skipKeysGrabbed = false;
    // Posted callbacks hold this weakly and run only while it exists.
    std::shared_ptr<const HotkeyManager*> m_lifetime;
};

} // namespace parlino
