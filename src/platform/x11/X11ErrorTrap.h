#pragma once

#include <vector>

using Display = struct _XDisplay;

namespace parlino::x11 {

// Collects the X errors of one display instead of letting Xlib's default handler end the
// process. Xlib has one error handler per process: the first trap installs a handler that files
// errors of trapped displays with their trap and hands errors of any other display to the handler
// installed before it. Errors arrive asynchronously: XSync before taking them.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    struct Error {
        unsigned long serial; // the failed request
        unsigned char code;   // BadAccess, BadValue, ...
    };
    // The errors filed since the last call.
    std::vector<Error> take();

private:
    Display* m_display;
};

} // namespace parlino::x11
