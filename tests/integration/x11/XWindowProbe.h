#pragma once

#include <optional>
#include <ostream>
#include <vector>

using Display = struct _XDisplay;

namespace parlino::testing {

// Looks at the display as another client sees it: the input focus, the active window, window
// properties and mapped windows; clicks through XTest. Window ids and atoms are X's numbers.
class XWindowProbe {
public:
    XWindowProbe();
    ~XWindowProbe();
    XWindowProbe(const XWindowProbe&) = delete;
    XWindowProbe& operator=(const XWindowProbe&) = delete;

    unsigned long atom(const char* name) const;

    // The window that owns the selection `name`; 0 when no one does.
    unsigned long selectionOwner(const char* name) const;
    // The window that has the input focus, after the server handled every earlier request.
    unsigned long inputFocus() const;
    // The root's _NET_ACTIVE_WINDOW: empty when no one set it.
    std::vector<unsigned long> activeWindow() const;
    // Sets the root's _NET_ACTIVE_WINDOW, as a window manager would; empty removes it. The
    // display is shared by the tests: put back what was there before.
    void setActiveWindow(const std::vector<unsigned long>& window);

    // A 32-bit property's values, with `type` the name of its type ("ATOM", "WINDOW",
    // "CARDINAL"); empty when the window has none of that type.
    std::vector<unsigned long> property(unsigned long window, const char* name,
                                        const char* type) const;
    // The input field of the window's WM_HINTS, when its hints set one.
    std::optional<bool> inputHint(unsigned long window) const;
    bool isOverrideRedirect(unsigned long window) const;
    // Viewable top-level windows whose first _NET_WM_WINDOW_TYPE is `windowType`.
    int viewableWindowsOfType(const char* windowType) const;

    // A rectangle in a window's or the root's pixels.
    struct Rectangle {
        int x, y, width, height;
        friend bool operator==(const Rectangle&, const Rectangle&) = default;
        friend std::ostream& operator<<(std::ostream& out, const Rectangle& r) {
            return out << r.width << "x" << r.height << "+" << r.x << "+" << r.y;
        }
    };
    // The rectangles of the window's input region (the Shape extension's input kind; a window
    // never shaped has its whole area), in the window's coordinates.
    std::vector<Rectangle> inputShape(unsigned long window) const;

    // Moves the pointer to the root position.
    void movePointer(int x, int y);
    // Moves the pointer to the root position and clicks `button` (1 the first, 3 the third).
    void click(int x, int y, unsigned button = 1);
    // Presses the first button at the root position, moves the pointer to the second in `steps`
    // even steps, and releases it there, as a hand drags.
    void drag(int fromX, int fromY, int toX, int toY, int steps = 10);

private:
    Display* m_display;
};

// A real top-level X window of another client that records the first-button presses it
// receives, at their root positions.
class ClickTargetWindow {
public:
    ClickTargetWindow(int x, int y, int width, int height);
    ~ClickTargetWindow();
    ClickTargetWindow(const ClickTargetWindow&) = delete;
    ClickTargetWindow& operator=(const ClickTargetWindow&) = delete;

    struct Point {
        int x, y;
        friend bool operator==(const Point&, const Point&) = default;
        friend std::ostream& operator<<(std::ostream& out, const Point& p) {
            return out << "(" << p.x << ", " << p.y << ")";
        }
    };
    // The presses received so far, reading those that arrived meanwhile.
    std::vector<Point> presses();

private:
    Display* m_display;
    unsigned long m_window;
    std::vector<Point> m_presses;
};

} // namespace parlino::testing
