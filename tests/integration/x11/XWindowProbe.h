#pragma once

#include <optional>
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

    // The window that has the input focus, after the server handled every earlier request.
    unsigned long inputFocus() const;
    // The root's _NET_ACTIVE_WINDOW: empty when no one set it.
    std::vector<unsigned long> activeWindow() const;
    // Sets the root's _NET_ACTIVE_WINDOW, as a window manager would.
    void setActiveWindow(unsigned long window);

    // A 32-bit property's values, with `type` the name of its type ("ATOM", "WINDOW",
    // "CARDINAL"); empty when the window has none of that type.
    std::vector<unsigned long> property(unsigned long window, const char* name,
                                        const char* type) const;
    // The input field of the window's WM_HINTS, when its hints set one.
    std::optional<bool> inputHint(unsigned long window) const;
    bool isOverrideRedirect(unsigned long window) const;
    // Viewable top-level windows whose first _NET_WM_WINDOW_TYPE is `windowType`.
    int viewableWindowsOfType(const char* windowType) const;

    // Moves the pointer to the root position and clicks the first button.
    void click(int x, int y);

private:
    Display* m_display;
};

} // namespace parlino::testing
