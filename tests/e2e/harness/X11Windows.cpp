/*
 * Wraps an Xlib connection for the tests' questions about real windows. These cover which window
 * has the input focus or is active, which top levels and tray icons belong to a process, a
 * window's name, class, types and pixels, and whether a press at its centre would reach it.
 * Windows are matched to processes through _NET_WM_PID, and tray icons through _XEMBED_INFO below
 * a window of class "trayer". ForeignKeyGrab uses a connection of its own to hold a passive grab
 * of one key combination on the root window until released. Most queries give an empty or absent
 * value when the X call fails.
 */
#include "e2e/harness/X11Windows.h"

// After every C++ and Qt header: Xlib defines macros such as None and Bool.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace parlino::testing {

namespace {

// The value of a 32-bit property with one item, or none.
std::optional<unsigned long> cardinalProperty(Display* display, Window window, const char* name,
                                              Atom type) {
    // Asks for one 32-bit item of the given type; a property that is absent or of another type
    // gives no value.
    Atom actualType = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1, False, type,
                           &actualType, &format, &items, &remaining, &data) != Success ||
        !data)
        return std::nullopt;
    std::optional<unsigned long> value;
    if (items == 1 && format == 32)
        value = *reinterpret_cast<unsigned long*>(data);
    XFree(data);
    return value;
}

// Set by ignoreErrors while a grab is checked: a refused grab must not end the test process.
bool grabRefused = false;
// Returns 0 after recording the error, so Xlib's default handler, which exits the process, is not
// called.
int ignoreErrors(Display*, XErrorEvent*) {
    grabRefused = true;
    return 0;
}

} // namespace

X11Windows::X11Windows()
    : m_display(XOpenDisplay(nullptr)) {}

X11Windows::~X11Windows() {
    if (m_display)
        XCloseDisplay(m_display);
}

X11Windows::WindowId X11Windows::inputFocus() const {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(m_display, &focus, &revert);
    return focus;
}

std::optional<X11Windows::WindowId> X11Windows::activeWindow() const {
    return cardinalProperty(m_display, DefaultRootWindow(m_display), "_NET_ACTIVE_WINDOW",
                            XA_WINDOW);
}

std::optional<X11Windows::WindowId> X11Windows::trayIconOf(qint64 pid) const {
    // Searches the whole tree from the root, since the tray host can sit at any depth.
    return searchTray(DefaultRootWindow(m_display), pid, false);
}

QByteArray X11Windows::pixels(WindowId window, const QRect& area) const {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(m_display, window, &attributes))
        return {};
    const QRect whole(0, 0, attributes.width, attributes.height);
    // A null area means the whole window. Otherwise the area is clipped to the window, and an area
    // wholly outside it gives an empty result.
    const QRect read = area.isNull() ? whole : area.intersected(whole);
    if (read.isEmpty())
        return {};
    XImage* image = XGetImage(m_display, window, read.x(), read.y(), unsigned(read.width()),
                              unsigned(read.height()), AllPlanes, ZPixmap);
    if (!image)
        return {};
    QByteArray result;
    for (int y = 0; y < read.height(); ++y) {
        for (int x = 0; x < read.width(); ++x) {
            // Each pixel becomes four bytes in this machine's byte order, row by row, so two
            // results are equal only for the same pixels over the same area.
            const quint32 pixel = quint32(XGetPixel(image, x, y));
            result.append(reinterpret_cast<const char*>(&pixel), sizeof pixel);
        }
    }
    XDestroyImage(image);
    return result;
}

std::optional<QPoint> X11Windows::clickablePoint(WindowId window) const {
    if (!isViewable(window))
        return std::nullopt;
    // The point tested is the window's centre in root coordinates.
    const QPoint centre = rootGeometry(window).center();
    // Down from the root through the topmost viewable child at the point, as the server finds
    // the window that a press there goes to.
    const Window root = DefaultRootWindow(m_display);
    Window below = root;
    for (;;) {
        int x = 0;
        int y = 0;
        Window child = 0;
        // XTranslateCoordinates reports in `child` the mapped child of `below` that contains the
        // point; that child is the next step down.
        if (!XTranslateCoordinates(m_display, root, below, centre.x(), centre.y(), &x, &y, &child))
            return std::nullopt;
        if (below == window)
            return centre; // a child of the window's own takes the press for it
        // The descent reached a window with no child at the point before reaching `window`, so
        // another window covers the centre.
        if (child == 0)
            return std::nullopt;
        below = child;
    }
}

QList<X11Windows::WindowId> X11Windows::shownWindowsOf(qint64 pid) const {
    QList<WindowId> result;
    for (WindowId window : children(DefaultRootWindow(m_display))) {
        if (windowClass(window) == "trayer") // the tray host, with the embedded icons
            continue;
        // Without a window manager the top level is a child of the root; with one, the client
        // may sit one level lower in a frame.
        QList<WindowId> candidates{window};
        candidates += children(window);
        for (WindowId candidate : candidates) {
            // A window without _NET_WM_PID never matches a pid.
            if (windowPid(candidate) == pid && isViewable(candidate))
                result.append(candidate);
        }
    }
    return result;
}

bool X11Windows::refusesFocus(WindowId window) const {
    XWMHints* hints = XGetWMHints(m_display, window);
    if (!hints)
        return false;
    // Refuses focus only when the hints set InputHint with input false; a window without hints
    // counts as accepting focus.
    const bool refuses = (hints->flags & InputHint) && !hints->input;
    XFree(hints);
    return refuses;
}

QList<QByteArray> X11Windows::windowTypes(WindowId window) const {
    QList<QByteArray> names;
    Atom actualType = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    // Reads up to 16 atoms, because the length is given in 32-bit units.
    if (XGetWindowProperty(m_display, window, XInternAtom(m_display, "_NET_WM_WINDOW_TYPE", False),
                           0, 16, False, XA_ATOM, &actualType, &format, &items, &remaining,
                           &data) != Success ||
        !data)
        return names;
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < items; ++i) {
        char* name = XGetAtomName(m_display, atoms[i]);
        names.append(QByteArray(name));
        XFree(name);
    }
    XFree(data);
    return names;
}

std::optional<X11Windows::WindowId> X11Windows::searchTray(WindowId window, qint64 pid,
                                                           bool insideTray) const {
    // insideTray is passed down the tree, so once an ancestor has class "trayer", every descendant
    // is a candidate. The search is depth-first, and the first candidate with the pid and an
    // _XEMBED_INFO property wins.
    insideTray = insideTray || windowClass(window) == "trayer";
    if (insideTray && windowPid(window) == pid && hasProperty(window, "_XEMBED_INFO"))
        return window;
    for (WindowId child : children(window)) {
        if (auto found = searchTray(child, pid, insideTray))
            return found;
    }
    return std::nullopt;
}

QRect X11Windows::rootGeometry(WindowId window) const {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(m_display, window, &attributes))
        return {};
    int x = 0;
    int y = 0;
    Window child = 0;
    // Translating the window's origin (0,0) to the root gives its position on screen; the size
    // comes from the attributes.
    XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), 0, 0, &x, &y, &child);
    return QRect(x, y, attributes.width, attributes.height);
}

void X11Windows::requestClose(WindowId window) const {
    // Builds a WM_DELETE_WINDOW client message of the kind a window manager sends when a user
    // closes a window; the client decides how to react.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(m_display, window, False, NoEventMask, &event);
    // Flushed so the request leaves Xlib's queue now rather than at this connection's next call.
    XFlush(m_display);
}

QString X11Windows::windowName(WindowId window) const {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const Atom utf8 = XInternAtom(m_display, "UTF8_STRING", False);
    // Prefers the UTF-8 _NET_WM_NAME, up to 1024 32-bit units long. Otherwise it falls back to
    // WM_NAME through XFetchName, decoded as local 8-bit.
    if (XGetWindowProperty(m_display, window, XInternAtom(m_display, "_NET_WM_NAME", False), 0,
                           1024, False, utf8, &type, &format, &count, &after, &data) == Success &&
        data && type == utf8 && format == 8) {
        const QString name = QString::fromUtf8(reinterpret_cast<const char*>(data), int(count));
        XFree(data);
        return name;
    }
    // Frees the data also when the property had the wrong type or format.
    if (data)
        XFree(data);
    char* plain = nullptr;
    if (!XFetchName(m_display, window, &plain) || !plain)
        return {};
    const QString name = QString::fromLocal8Bit(plain);
    XFree(plain);
    return name;
}

std::string X11Windows::windowClass(WindowId window) const {
    XClassHint hint{};
    if (!XGetClassHint(m_display, window, &hint))
        return {};
    // Keeps only the class half of WM_CLASS, which is the part compared with "trayer"; both halves
    // are freed.
    std::string result = hint.res_class ? hint.res_class : "";
    XFree(hint.res_name);
    XFree(hint.res_class);
    return result;
}

std::optional<qint64> X11Windows::windowPid(WindowId window) const {
    if (auto pid = cardinalProperty(m_display, window, "_NET_WM_PID", XA_CARDINAL))
        return qint64(*pid);
    return std::nullopt;
}

bool X11Windows::hasProperty(WindowId window, const char* name) const {
    int count = 0;
    Atom* atoms = XListProperties(m_display, window, &count);
    const Atom wanted = XInternAtom(m_display, name, False);
    bool found = false;
    for (int i = 0; i < count; ++i)
        found = found || atoms[i] == wanted;
    if (atoms)
        XFree(atoms);
    return found;
}

bool X11Windows::isViewable(WindowId window) const {
    XWindowAttributes attributes{};
    // IsViewable requires the window and all its ancestors to be mapped.
    return XGetWindowAttributes(m_display, window, &attributes) &&
           attributes.map_state == IsViewable;
}

QList<X11Windows::WindowId> X11Windows::children(WindowId window) const {
    Window root = 0;
    Window parent = 0;
    Window* list = nullptr;
    unsigned int count = 0;
    QList<WindowId> result;
    // A failed query gives no children; XQueryTree lists them bottom to top in stacking order.
    if (!XQueryTree(m_display, window, &root, &parent, &list, &count))
        return result;
    for (unsigned int i = 0; i < count; ++i)
        result.append(list[i]);
    if (list)
        XFree(list);
    return result;
}

ForeignKeyGrab::ForeignKeyGrab(unsigned long keysym, unsigned modifiers)
    : m_display(XOpenDisplay(nullptr))
    , m_modifiers(modifiers) {
    if (!m_display)
        return;
    // XKeysymToKeycode gives 0 when no key of the current keymap produces the keysym.
    m_keyCode = XKeysymToKeycode(m_display, keysym);
    grabRefused = false;
    // A conflicting grab shows up only as an asynchronous X error. The handler is swapped in, and
    // XSync forces any error to arrive before the previous handler returns, so grabRefused then
    // tells whether the grab is held.
    const auto previous = XSetErrorHandler(&ignoreErrors);
    XGrabKey(m_display, m_keyCode, m_modifiers, DefaultRootWindow(m_display), False, GrabModeAsync,
             GrabModeAsync);
    XSync(m_display, False);
    XSetErrorHandler(previous);
    m_held = !grabRefused;
}

ForeignKeyGrab::~ForeignKeyGrab() {
    release();
    if (m_display)
        XCloseDisplay(m_display);
}

void ForeignKeyGrab::release() {
    if (!m_held)
        return;
    // Ungrabs with the same key and modifiers; XSync makes the release take effect before this
    // returns.
    XUngrabKey(m_display, m_keyCode, m_modifiers, DefaultRootWindow(m_display));
    XSync(m_display, False);
    m_held = false;
}

} // namespace parlino::testing
