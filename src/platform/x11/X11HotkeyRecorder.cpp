#include "platform/x11/X11HotkeyRecorder.h"

#include "common/Logging.h"
#include "control/VirtualKey.h"
#include "platform/x11/X11ErrorTrap.h"
#include "platform/x11/X11KeyCodes.h"

#include <QSocketNotifier>
#include <QTimer>

#include <utility>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace parlino::x11 {
namespace {

constexpr std::uint16_t kModifierKeys[] = {
    VirtualKey::Command, VirtualKey::RightCommand, VirtualKey::Shift,   VirtualKey::RightShift,
    VirtualKey::Option,  VirtualKey::RightOption,  VirtualKey::Control, VirtualKey::RightControl,
};

const char* grabStatusText(int status) {
    switch (status) {
    case AlreadyGrabbed:
        return "another client holds the keyboard";
    case GrabNotViewable:
        return "the grab window is not viewable";
    case GrabFrozen:
        return "the keyboard is frozen by another grab";
    case GrabInvalidTime:
        return "invalid time";
    default:
        return "refused";
    }
}

} // namespace

X11HotkeyRecorder::X11HotkeyRecorder(unsigned long grabWindow) {
    setGrabWindow(grabWindow);
}

void X11HotkeyRecorder::setGrabWindow(unsigned long grabWindow) {
    m_grabWindow = [grabWindow] { return grabWindow; };
}

void X11HotkeyRecorder::setGrabWindow(std::function<unsigned long()> grabWindow) {
    m_grabWindow = std::move(grabWindow);
}

X11HotkeyRecorder::~X11HotkeyRecorder() {
    stopRecording();
}

bool X11HotkeyRecorder::startRecording() {
    stopRecording();
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        qCWarning(lcHotkey) << "Shortcut capture: the X display is not reachable";
        return false;
    }
    auto errors = std::make_unique<ErrorTrap>(display);
    // Auto-repeat as presses without releases: a held modifier must not look released.
    Bool detectable = False;
    XkbSetDetectableAutoRepeat(display, True, &detectable);
    // Read before the grab: a key already down is no press of this capture, while a key pressed
    // after the query reaches the grab as a press.
    char keymap[32] = {};
    XQueryKeymap(display, keymap);
    const unsigned long grabWindow = m_grabWindow ? m_grabWindow() : 0;
    const Window window = grabWindow ? Window(grabWindow) : DefaultRootWindow(display);
    const int status =
        XGrabKeyboard(display, window, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    XSync(display, False);
    const bool failed = !errors->take().empty();
    if (status != GrabSuccess || failed) {
        qCWarning(lcHotkey, "Shortcut capture: keyboard grab failed (%s)",
                  failed ? "bad window" : grabStatusText(status));
        errors.reset();
        XCloseDisplay(display);
        return false;
    }

    m_display = display;
    m_errors = std::move(errors);
    m_masks = readModifierMasks(m_display);
    for (unsigned keyCode = 0; keyCode < m_keysDown.size(); ++keyCode)
        m_keysDown[keyCode] = (keymap[keyCode / 8] >> (keyCode % 8)) & 1;
    m_lastModifierKeyCode = 0;
    m_lastNonZeroModifiers = 0;
    m_reportedModifiers = heldModifiers();
    m_keyDownCaptured = false;
    m_notifier =
        std::make_unique<QSocketNotifier>(ConnectionNumber(m_display), QSocketNotifier::Read);
    m_callbacks = std::make_unique<QObject>();
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_callbacks.get(),
                     [this] { processPendingEvents(); });
    // Events read into Xlib's queue by the calls above leave nothing on the socket to wake the
    // loop: look at the queue on the next turn as well.
    QTimer::singleShot(0, m_callbacks.get(), [this] { processPendingEvents(); });
    qCDebug(lcHotkey) << "Shortcut capture started";
    return true;
}

void X11HotkeyRecorder::stopRecording() {
    if (!m_display)
        return;
    // Nothing queued for this capture runs any more. This may run inside the notifier's own
    // signal: the notifier goes at the next turn.
    m_callbacks.reset();
    m_notifier->setEnabled(false);
    m_notifier.release()->deleteLater();
    XUngrabKeyboard(m_display, CurrentTime);
    // Once this returns another client can take the keyboard.
    XSync(m_display, False);
    XCloseDisplay(m_display);
    m_errors.reset();
    m_display = nullptr;
    qCDebug(lcHotkey) << "Shortcut capture ended";
}

void X11HotkeyRecorder::processPendingEvents() {
    while (m_display && XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        if (event.type != KeyPress && event.type != KeyRelease)
            continue;
        if (const auto recorded =
                handleKey(event.xkey.keycode, event.xkey.state, event.type == KeyPress)) {
            // Nothing of the recorder is touched after the handler, which may destroy it.
            finish(*recorded);
            return;
        }
    }
}

std::optional<X11HotkeyRecorder::Shortcut>
X11HotkeyRecorder::handleKey(unsigned xKeyCode, unsigned xState, bool press) {
    if (xKeyCode >= m_keysDown.size())
        return std::nullopt;
    const bool wasDown = std::exchange(m_keysDown[xKeyCode], press);
    if (press && wasDown)
        return std::nullopt; // an auto-repeat, or a key held since before the capture
    const auto keyCode = virtualKeyForXKeyCode(xKeyCode);
    if (!keyCode) {
        qCDebug(lcHotkey, "Shortcut capture: X key %u has no key code; ignored", xKeyCode);
        return std::nullopt;
    }
    if (isModifierVirtualKey(*keyCode))
        return handleModifierKey(*keyCode);
    if (!press)
        return std::nullopt;
    // The modifiers as the server holds them, as the global shortcut will match them.
    m_keyDownCaptured = true;
    return Shortcut{*keyCode, std::uint32_t(m_masks.flagsForXState(xState) & recordedModifierMask)};
}

// A change of the held modifiers. A shortcut of modifier keys alone is the key of the last change
// that still left a modifier held, with the modifiers held then; it is recorded once all are
// released.
std::optional<X11HotkeyRecorder::Shortcut>
X11HotkeyRecorder::handleModifierKey(std::uint16_t keyCode) {
    if (!(eventFlagOfModifierKey(keyCode) & recordedModifierMask))
        return std::nullopt; // Caps Lock and Fn are no modifiers of a shortcut
    const std::uint32_t modifiers = heldModifiers();
    if (modifiers != m_reportedModifiers) {
        m_reportedModifiers = modifiers;
        if (onModifiersChanged)
            onModifiersChanged(modifiers);
    }
    if (modifiers != 0) {
        m_lastModifierKeyCode = keyCode;
        m_lastNonZeroModifiers = modifiers;
        return std::nullopt;
    }
    if (m_lastNonZeroModifiers == 0 || m_keyDownCaptured)
        return std::nullopt;
    return Shortcut{m_lastModifierKeyCode, m_lastNonZeroModifiers};
}

std::uint32_t X11HotkeyRecorder::heldModifiers() const {
    std::uint64_t flags = 0;
    for (const auto key : kModifierKeys) {
        if (m_keysDown[*xKeyCodeForVirtualKey(key)])
            flags |= eventFlagOfModifierKey(key);
    }
    return std::uint32_t(flags & recordedModifierMask);
}

void X11HotkeyRecorder::finish(Shortcut recorded) {
    // Ends first: the handler may start another capture or destroy the recorder.
    stopRecording();
    qCDebug(lcHotkey, "Shortcut captured (keyCode=%d, modifiers=%#x)", recorded.keyCode,
            recorded.modifiers);
    if (auto handler = onKeyRecorded)
        handler(recorded.keyCode, recorded.modifiers);
}

} // namespace parlino::x11
