/*
 * Delivers text on X11. The clipboard and the primary selection go through QClipboard. Focus
 * lookup, modifier state and synthetic keystrokes go through a Connection that bundles the
 * display, an ErrorTrap on it and an X11Keyboard. connection() builds that bundle once XTest is
 * confirmed and keeps it; each X-facing method returns its empty result (nullopt, 0, unavailable
 * or false) while it is null. Typing is bracketed by beginTyping, which refreshes the keyboard
 * map, and endTyping, which releases spare keys.
 */
#include "platform/x11/X11DeliveryPlatform.h"

#include "platform/x11/X11ErrorTrap.h"
#include "platform/x11/X11FocusedWindow.h"
#include "platform/x11/X11Keyboard.h"

#include <QClipboard>
#include <QGuiApplication>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace parlino::x11 {

struct X11DeliveryPlatform::Connection {
    struct DisplayCloser {
        void operator()(Display* display) const { XCloseDisplay(display); }
    };

    // Members are initialised in declaration order, so the trap and the keyboard are built on a
    // display the unique_ptr already owns.
    explicit Connection(Display* display)
        : display(display)
        , errors(display)
        , keyboard(display) {}

    // Destroyed in reverse order: the keyboard unbinds its keys before the display closes.
    std::unique_ptr<Display, DisplayCloser> display;
    ErrorTrap errors;
    X11Keyboard keyboard;
};

X11DeliveryPlatform::X11DeliveryPlatform() = default;
X11DeliveryPlatform::~X11DeliveryPlatform() = default;

X11DeliveryPlatform::Connection* X11DeliveryPlatform::connection() {
    if (m_connection)
        return m_connection.get();
    Display* display = XOpenDisplay(nullptr);
    // Nothing is cached on failure, so each later call tries to open the display again.
    if (!display)
        return nullptr;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // Without XTest no keys can be injected: the display is closed again, and a later call retries
    // from the start.
    if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
        XCloseDisplay(display);
        return nullptr;
    }
    m_connection = std::make_unique<Connection>(display);
    return m_connection.get();
}

bool X11DeliveryPlatform::setClipboardText(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(text, QClipboard::Clipboard);
    // The text counts as set only if this process still owns the clipboard and reading it back
    // gives the same text.
    return clipboard->ownsClipboard() && clipboard->text(QClipboard::Clipboard) == text;
}

void X11DeliveryPlatform::setPrimarySelectionText(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Where the platform has no primary selection, the call does nothing.
    if (clipboard->supportsSelection())
        clipboard->setText(text, QClipboard::Selection);
}

std::optional<WindowClass> X11DeliveryPlatform::focusedWindowClass() {
    Connection* x = connection();
    if (!x)
        return std::nullopt;
    std::optional<WindowClass> window = x11::focusedWindowClass(x->display.get());
    // A window that vanished while it was read leaves a BadWindow behind; nothing more to do.
    XSync(x->display.get(), False);
    x->errors.take();
    return window;
}

std::uint64_t X11DeliveryPlatform::heldModifierFlags() {
    Connection* x = connection();
    return x ? x->keyboard.heldModifierFlags() : 0;
}

KeyInjection X11DeliveryPlatform::pressPasteKeystroke(PasteKeystroke keystroke) {
    Connection* x = connection();
    if (!x)
        return KeyInjection::unavailable;
    switch (keystroke) {
    case PasteKeystroke::ctrlV:
        return x->keyboard.pressChord({XK_Control_L}, XK_v);
    case PasteKeystroke::ctrlShiftV:
        return x->keyboard.pressChord({XK_Control_L, XK_Shift_L}, XK_v);
    case PasteKeystroke::shiftInsert:
        return x->keyboard.pressChord({XK_Shift_L}, XK_Insert);
    }
    // Reached only for a value outside the three listed keystrokes.
    return KeyInjection::noKey;
}

bool X11DeliveryPlatform::beginTyping() {
    Connection* x = connection();
    if (!x)
        return false;
    // The key map is reread at the start of each typing run, so layout changes made between runs
    // are seen.
    x->keyboard.refreshKeymap();
    return true;
}

bool X11DeliveryPlatform::typeCharacter(QStringView character) {
    Connection* x = connection();
    if (!x)
        return false;
    const QList<uint> codePoints = character.toUcs4();
    bool typedAll = true;
    // Each code point is typed on its own. For "\r\n" only the "\n" is typed, while a lone "\r" is
    // typed as is.
    for (qsizetype index = 0; index < codePoints.size(); ++index) {
        // CR LF is one line break.
        if (codePoints[index] == '\r' && index + 1 < codePoints.size() &&
            codePoints[index + 1] == '\n')
            continue;
        // typeCodePoint comes before the &&, so it still runs after an earlier failure; one failed
        // character makes the result false without stopping the rest.
        typedAll = x->keyboard.typeCodePoint(char32_t(codePoints[index])) && typedAll;
    }
    return typedAll;
}

void X11DeliveryPlatform::endTyping() {
    if (Connection* x = connection())
        x->keyboard.releaseSpareKeys();
}

} // namespace parlino::x11
