#pragma once

#include "control/HotkeyBackend.h"
#include "platform/x11/PressedKeys.h"
#include "platform/x11/X11Modifiers.h"

#include <compare>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

using Display = struct _XDisplay;

namespace parlino::x11 {

class ErrorTrap;

// The global shortcut on X11. Its own X connection and thread: passive key grabs on the root
// window in synchronous keyboard mode freeze the keyboard at each grabbed press until the handler
// has decided; a press to pass is replayed to the focused window, a press acted on is consumed
// together with everything up to its key's release. A modifier key as the shortcut cannot be
// grabbed without stealing every combination it starts: it is watched through XInput2 raw key
// events on a second connection instead, and so reaches applications as well.
//
// Threads: the HotkeyBackend methods and sync() are called from one thread (not the handler's);
// each returns once the X server has carried it out. The handler runs on the backend's thread.
class X11HotkeyBackend final : public HotkeyBackend {
public:
    X11HotkeyBackend();
    ~X11HotkeyBackend() override;

    bool start(EventHandler handler) override;
    void stop() override;
    HotkeyGrabResult grabShortcut(std::uint16_t keyCode, std::uint64_t modifiers) override;
    void setCancelKeyGrabbed(bool grabbed) override;
    void setSkipKeysGrabbed(bool grabbed) override;

    // Returns once every key event that the server sent before the call has been handled.
    void sync();

private:
    struct Combination {
        unsigned keyCode;
        unsigned modifiers;
        auto operator<=>(const Combination&) const = default;
    };
    using Grabs = std::vector<Combination>;
    struct GrabOutcome {
        Grabs held;
        bool requiredRefused = false;
    };

    template <typename Fn>
    auto call(Fn fn);
    void wake();
    void run();
    void runCommands();

    GrabOutcome grabKey(unsigned keyCode, unsigned requiredModifiers, bool anyFurtherModifiers);
    void release(Grabs& grabs);
    void releaseAll();

    void handlePendingEvents();
    void handleRawEvents();
    void handleKeyEvent(unsigned keyCode, unsigned state, unsigned long timeMs, bool press);
    void finishFrozenPress(unsigned keyCode, bool swallow, bool autoRepeat);
    void handleModifierKey(unsigned keyCode, bool press);
    std::uint64_t heldModifierFlags() const;

    // Opened by start() and closed by stop() on the calling thread; used by the X thread between.
    Display* m_display = nullptr;
    Display* m_rawDisplay = nullptr; // null when the server has no XInput 2.1
    int m_xiOpcode = 0;
    std::unique_ptr<ErrorTrap> m_errors;
    ModifierMasks m_masks;
    EventHandler m_handler;
    int m_wakeFd = -1;
    std::thread m_thread;

    std::mutex m_commandMutex;
    std::deque<std::function<void()>> m_commands;

    // The X thread's own state.
    bool m_stopping = false;
    std::map<Combination, int> m_grabCounts; // one X grab per combination, shared by the groups
    Grabs m_shortcutGrabs;
    Grabs m_cancelGrabs;
    Grabs m_skipGrabs;
    std::optional<std::uint16_t> m_watchedModifierKey;
    PressedKeys m_rawPressed;
    unsigned m_activeGrabKey = 0; // X keycode whose consumed press holds the keyboard; 0: none
    std::set<unsigned> m_keysDownInGrab;
};

} // namespace parlino::x11
