/*
 * Routes Xlib errors through a process-wide registry. A single handler, installed once by the
 * first ErrorTrap, files each error under its display's entry. ErrorTrap's constructor, destructor
 * and take add, remove and drain that entry under the registry mutex.
 */
#include "platform/x11/X11ErrorTrap.h"

#include <X11/Xlib.h>

#include <map>
#include <mutex>
#include <utility>

namespace parlino::x11 {
namespace {

struct Registry {
    std::mutex mutex;
    std::map<Display*, std::vector<ErrorTrap::Error>> errors;
    XErrorHandler previous = nullptr;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

// Errors of displays without an entry go to the previously installed handler, called after the
// mutex is released; without one they are dropped.
int fileError(Display* display, XErrorEvent* event) {
    auto& r = registry();
    XErrorHandler previous = nullptr;
    {
        std::lock_guard lock(r.mutex);
        if (auto it = r.errors.find(display); it != r.errors.end()) {
            it->second.push_back({event->serial, event->error_code});
            return 0;
        }
        previous = r.previous;
    }
    return previous ? previous(display, event) : 0;
}

} // namespace

ErrorTrap::ErrorTrap(Display* display)
    : m_display(display) {
    static std::once_flag installed;
    // The handler replaced here is saved so that fileError can forward other displays' errors to
    // it.
    std::call_once(installed, [] { registry().previous = XSetErrorHandler(fileError); });
    std::lock_guard lock(registry().mutex);
    // Creating the empty entry is what makes fileError file this display's errors from now on.
    registry().errors[m_display];
}

ErrorTrap::~ErrorTrap() {
    std::lock_guard lock(registry().mutex);
    registry().errors.erase(m_display);
}

std::vector<ErrorTrap::Error> ErrorTrap::take() {
    std::lock_guard lock(registry().mutex);
    // Leaves an empty list in place, so the display stays trapped after the errors are taken.
    return std::exchange(registry().errors[m_display], {});
}

} // namespace parlino::x11
