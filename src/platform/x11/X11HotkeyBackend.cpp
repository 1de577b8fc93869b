#include "platform/x11/X11HotkeyBackend.h"

#include "common/Logging.h"
#include "control/VirtualKey.h"
#include "platform/x11/X11ErrorTrap.h"
#include "platform/x11/X11KeyCodes.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <cerrno>
#include <future>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace parlino::x11 {
namespace {

constexpr std::uint16_t kModifierKeys[] = {
    VirtualKey::Command, VirtualKey::RightCommand, VirtualKey::Shift,   VirtualKey::RightShift,
    VirtualKey::Option,  VirtualKey::RightOption,  VirtualKey::Control, VirtualKey::RightControl,
};

// A second connection that receives every key's raw press and release, whoever holds a grab.
// XInput 2.1 or later is required: earlier servers withhold raw events during any grab.
Display* openRawKeyConnection(int* xiOpcode) {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    int firstEvent = 0;
    int firstError = 0;
    int major = 2;
    int minor = 2;
    if (!XQueryExtension(display, "XInputExtension", xiOpcode, &firstEvent, &firstError) ||
        XIQueryVersion(display, &major, &minor) != Success || (major == 2 && minor < 1)) {
        XCloseDisplay(display);
        return nullptr;
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    XSync(display, False);
    return display;
}

// Whether the keyboard's map has a key at `xKeyCode`: within the server's keycode range and, with
// XKB, named in its keycodes (a key without symbols in the current layout still counts: it can
// be pressed and grabbed). A few round trips.
bool keymapHasKey(Display* display, unsigned xKeyCode) {
    int minKeyCode = 0;
    int maxKeyCode = 0;
    XDisplayKeycodes(display, &minKeyCode, &maxKeyCode);
    if (xKeyCode < unsigned(minKeyCode) || xKeyCode > unsigned(maxKeyCode))
        return false;
    XkbDescPtr keyboard = XkbGetMap(display, 0, XkbUseCoreKbd);
    if (!keyboard)
        return true; // no XKB: the core range is all that is known
    bool named = true;
    if (XkbGetNames(display, XkbKeyNamesMask, keyboard) == Success && keyboard->names &&
        keyboard->names->keys)
        named = keyboard->names->keys[xKeyCode].name[0] != '\0';
    XkbFreeKeyboard(keyboard, 0, True);
    return named;
}

} // namespace

X11HotkeyBackend::X11HotkeyBackend() = default;

X11HotkeyBackend::~X11HotkeyBackend() {
    stop();
}

template <typename Fn>
auto X11HotkeyBackend::call(Fn fn) {
    std::packaged_task<std::invoke_result_t<Fn>()> task(std::move(fn));
    auto result = task.get_future();
    {
        std::lock_guard lock(m_commandMutex);
        m_commands.emplace_back([&task] { task(); });
    }
    wake();
    return result.get();
}

void X11HotkeyBackend::wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = write(m_wakeFd, &one, sizeof one);
}

bool X11HotkeyBackend::start(EventHandler handler) {
    stop();
    m_display = XOpenDisplay(nullptr);
    if (!m_display) {
        qCDebug(lcHotkey, "XOpenDisplay failed — X display likely not reachable");
        return false;
    }
    m_errors = std::make_unique<ErrorTrap>(m_display);
    // Without it the server's auto-repeat arrives as release-press pairs, and the release would
    // end the grab of a held shortcut.
    Bool detectable = False;
    XkbSetDetectableAutoRepeat(m_display, True, &detectable);
    m_masks = readModifierMasks(m_display);
    m_rawDisplay = openRawKeyConnection(&m_xiOpcode);
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_handler = std::move(handler);
    m_stopping = false;
    m_rawPressed = {};
    m_activeGrabKey = 0;
    m_keysDownInGrab.clear();
    m_watchedModifierKey.reset();
    m_thread = std::thread([this] { run(); });
    return true;
}

void X11HotkeyBackend::stop() {
    if (!m_thread.joinable())
        return;
    call([this] {
        releaseAll();
        XSync(m_display, False);
        m_stopping = true;
    });
    m_thread.join();
    XCloseDisplay(m_display);
    m_errors.reset();
    m_display = nullptr;
    if (m_rawDisplay)
        XCloseDisplay(m_rawDisplay);
    m_rawDisplay = nullptr;
    close(m_wakeFd);
    m_wakeFd = -1;
    m_handler = nullptr;
}

HotkeyGrabResult X11HotkeyBackend::grabShortcut(std::uint16_t keyCode, std::uint64_t modifiers) {
    if (!m_thread.joinable())
        return HotkeyGrabResult::unavailable;
    return call([&] {
        release(m_shortcutGrabs);
        m_watchedModifierKey.reset();
        const auto xKeyCode = xKeyCodeForVirtualKey(keyCode);
        if (!xKeyCode || !keymapHasKey(m_display, *xKeyCode)) {
            qCDebug(lcHotkey, "No X key for key code %hu", keyCode);
            return HotkeyGrabResult::noSuchKey;
        }
        if (isModifierVirtualKey(keyCode)) {
            if (!m_rawDisplay) {
                qCDebug(lcHotkey,
                        "XInput 2.1 unavailable — modifier-key shortcut cannot be watched");
                return HotkeyGrabResult::unavailable;
            }
            m_watchedModifierKey = keyCode;
            return HotkeyGrabResult::grabbed;
        }
        auto outcome = grabKey(*xKeyCode, m_masks.xModifiersForFlags(modifiers), true);
        if (outcome.requiredRefused) {
            release(outcome.held);
            XSync(m_display, False);
            qCDebug(lcHotkey, "XGrabKey failed — shortcut likely taken by another application");
            return HotkeyGrabResult::taken;
        }
        m_shortcutGrabs = std::move(outcome.held);
        return HotkeyGrabResult::grabbed;
    });
}

void X11HotkeyBackend::setCancelKeyGrabbed(bool grabbed) {
    if (!m_thread.joinable())
        return;
    call([&] {
        release(m_cancelGrabs);
        if (grabbed) {
            // Escape cancels whatever modifiers are held.
            m_cancelGrabs = grabKey(*xKeyCodeForVirtualKey(VirtualKey::Escape), 0, true).held;
        }
        XSync(m_display, False);
    });
}

void X11HotkeyBackend::setSkipKeysGrabbed(bool grabbed) {
    if (!m_thread.joinable())
        return;
    call([&] {
        release(m_skipGrabs);
        if (grabbed) {
            // Return and keypad Enter skip only with no modifier held: a held modifier leaves them
            // to the application.
            for (const auto key : {VirtualKey::Return, VirtualKey::ANSI_KeypadEnter}) {
                auto held = grabKey(*xKeyCodeForVirtualKey(key), 0, false).held;
                m_skipGrabs.insert(m_skipGrabs.end(), held.begin(), held.end());
            }
        }
        XSync(m_display, False);
    });
}

void X11HotkeyBackend::sync() {
    if (!m_thread.joinable())
        return;
    call([this] {
        XSync(m_display, False);
        if (m_rawDisplay)
            XSync(m_rawDisplay, False);
        handlePendingEvents();
    });
}

// A combination another client holds is refused with BadAccess, reported asynchronously: each
// grab's request serial is kept and matched against the errors after one XSync.
X11HotkeyBackend::GrabOutcome
X11HotkeyBackend::grabKey(unsigned keyCode, unsigned requiredModifiers, bool anyFurtherModifiers) {
    struct Request {
        Combination combination;
        bool required;
        unsigned long serial;
    };
    GrabOutcome outcome;
    std::vector<Request> requests;
    const Window root = DefaultRootWindow(m_display);
    for (const auto& mask :
         grabMasks(requiredModifiers, m_masks.lockMasks(), anyFurtherModifiers)) {
        const Combination combination{keyCode, mask.modifiers};
        if (auto held = m_grabCounts.find(combination); held != m_grabCounts.end()) {
            ++held->second;
            outcome.held.push_back(combination);
            continue;
        }
        requests.push_back({combination, mask.required, NextRequest(m_display)});
        XGrabKey(m_display, static_cast<int>(keyCode), mask.modifiers, root, False, GrabModeAsync,
                 GrabModeSync);
    }
    XSync(m_display, False);
    std::set<unsigned long> refused;
    for (const auto& error : m_errors->take())
        refused.insert(error.serial);
    for (const auto& request : requests) {
        if (refused.contains(request.serial)) {
            outcome.requiredRefused = outcome.requiredRefused || request.required;
            continue;
        }
        m_grabCounts[request.combination] = 1;
        outcome.held.push_back(request.combination);
    }
    return outcome;
}

void X11HotkeyBackend::release(Grabs& grabs) {
    const Window root = DefaultRootWindow(m_display);
    for (const auto& combination : grabs) {
        auto held = m_grabCounts.find(combination);
        if (held == m_grabCounts.end() || --held->second > 0)
            continue;
        m_grabCounts.erase(held);
        XUngrabKey(m_display, static_cast<int>(combination.keyCode), combination.modifiers, root);
    }
    grabs.clear();
}

void X11HotkeyBackend::releaseAll() {
    release(m_shortcutGrabs);
    release(m_cancelGrabs);
    release(m_skipGrabs);
    m_watchedModifierKey.reset();
}

void X11HotkeyBackend::run() {
    pollfd fds[3] = {
        {m_wakeFd, POLLIN, 0},
        {ConnectionNumber(m_display), POLLIN, 0},
        {m_rawDisplay ? ConnectionNumber(m_rawDisplay) : -1, POLLIN, 0},
    };
    for (;;) {
        runCommands();
        if (m_stopping)
            return;
        handlePendingEvents();
        if (poll(fds, 3, -1) < 0 && errno != EINTR) {
            qCWarning(lcHotkey) << "Waiting for key events failed, errno" << errno;
            return;
        }
        std::uint64_t wakeups = 0;
        [[maybe_unused]] const auto read = ::read(m_wakeFd, &wakeups, sizeof wakeups);
    }
}

void X11HotkeyBackend::runCommands() {
    std::deque<std::function<void()>> commands;
    {
        std::lock_guard lock(m_commandMutex);
        commands.swap(m_commands);
    }
    for (auto& command : commands)
        command();
}

void X11HotkeyBackend::handlePendingEvents() {
    for (;;) {
        if (m_rawDisplay && XPending(m_rawDisplay) > 0) {
            handleRawEvents();
            continue;
        }
        if (XPending(m_display) <= 0)
            return;
        XEvent event;
        XNextEvent(m_display, &event);
        if (event.type == KeyPress || event.type == KeyRelease) {
            handleKeyEvent(event.xkey.keycode, event.xkey.state, event.xkey.time,
                           event.type == KeyPress);
        }
    }
}

void X11HotkeyBackend::handleRawEvents() {
    while (XPending(m_rawDisplay) > 0) {
        XEvent event;
        XNextEvent(m_rawDisplay, &event);
        XGenericEventCookie* cookie = &event.xcookie;
        if (cookie->type != GenericEvent || cookie->extension != m_xiOpcode ||
            !XGetEventData(m_rawDisplay, cookie))
            continue;
        const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
        const auto keyCode = static_cast<unsigned>(raw->detail);
        if (cookie->evtype == XI_RawKeyPress) {
            const bool wasDown = m_rawPressed.isDown(keyCode);
            m_rawPressed.press(keyCode, raw->time);
            if (!wasDown)
                handleModifierKey(keyCode, true);
        } else if (cookie->evtype == XI_RawKeyRelease) {
            m_rawPressed.release(keyCode);
            handleModifierKey(keyCode, false);
        }
        XFreeEventData(m_rawDisplay, cookie);
    }
}

// A key event that reaches this connection: a grabbed press, which froze the keyboard, or any key
// event while the consumed press of a grabbed key holds the keyboard.
void X11HotkeyBackend::handleKeyEvent(unsigned keyCode, unsigned state, unsigned long timeMs,
                                      bool press) {
    const bool frozen = press && m_activeGrabKey == 0;
    bool autoRepeat = false;
    if (frozen && m_rawDisplay) {
        XSync(m_rawDisplay, False);
        handleRawEvents();
        autoRepeat = m_rawPressed.isRepeat(keyCode, timeMs);
    } else if (press) {
        autoRepeat = m_keysDownInGrab.contains(keyCode);
    }

    bool swallow = false;
    const auto virtualKey = virtualKeyForXKeyCode(keyCode);
    // Modifier keys matter only as a modifier-key shortcut, which the raw events report.
    if (virtualKey && !isModifierVirtualKey(*virtualKey)) {
        auto flags = m_masks.flagsForXState(state);
        if (isKeypadVirtualKey(*virtualKey))
            flags |= EventFlag::NumericPad;
        const auto type = press ? HotkeyEvent::Type::keyDown : HotkeyEvent::Type::keyUp;
        swallow = m_handler(HotkeyEvent{type, *virtualKey, flags, autoRepeat, false});
    }

    if (frozen) {
        finishFrozenPress(keyCode, swallow, autoRepeat);
    } else if (press) {
        m_keysDownInGrab.insert(keyCode);
    } else {
        m_keysDownInGrab.erase(keyCode);
        if (keyCode == m_activeGrabKey) {
            // The server ends the grab with this release.
            m_activeGrabKey = 0;
            m_keysDownInGrab.clear();
        }
    }
}

void X11HotkeyBackend::finishFrozenPress(unsigned keyCode, bool swallow, bool autoRepeat) {
    if (!swallow) {
        XAllowEvents(m_display, ReplayKeyboard, CurrentTime);
    } else if (autoRepeat) {
        // The key's first press went to the focused application, so its release must too: this
        // repeat, delivered here, is dropped with the grab, and whatever the freeze held back
        // (the release among it) goes to the focused window.
        XUngrabKeyboard(m_display, CurrentTime);
    } else {
        // Keep the grab until the key's release, which the server then delivers here.
        XAllowEvents(m_display, AsyncKeyboard, CurrentTime);
        m_activeGrabKey = keyCode;
        m_keysDownInGrab = {keyCode};
    }
    XFlush(m_display);
}

// Raw events only observe: what they report reaches applications whatever the handler says.
void X11HotkeyBackend::handleModifierKey(unsigned keyCode, bool press) {
    if (!m_watchedModifierKey)
        return;
    const auto virtualKey = virtualKeyForXKeyCode(keyCode);
    if (!virtualKey || !isModifierVirtualKey(*virtualKey))
        return;
    m_handler(HotkeyEvent{HotkeyEvent::Type::flagsChanged, *virtualKey, heldModifierFlags(), false,
                          press});
}

std::uint64_t X11HotkeyBackend::heldModifierFlags() const {
    std::uint64_t flags = 0;
    for (const auto key : kModifierKeys) {
        if (m_rawPressed.isDown(*xKeyCodeForVirtualKey(key)))
            flags |= eventFlagOfModifierKey(key);
    }
    return flags;
}

} // namespace parlino::x11
