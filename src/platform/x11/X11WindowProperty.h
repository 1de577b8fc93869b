#pragma once

#include <QByteArray>

#include <optional>

using Display = struct _XDisplay;

namespace parlino::x11 {

// Window properties read with XGetWindowProperty. Window and Atom are X ids (unsigned long).
// Blocking: one round trip to the X server each; call on the thread that owns `display`.

// The first `maxItems` items of the window's property of `type`, as Xlib hands them over (items
// of format 32 as longs); empty when the window or the property is missing or has another type.
QByteArray readWindowProperty(Display* display, unsigned long window, unsigned long property,
                              unsigned long type, long maxItems);

// The first item of the window's format-32 property of `type`, as its 32 bits (Xlib sign-extends
// them into a long); none when the window or the property is missing or has another type.
std::optional<unsigned long> readFirstItem32(Display* display, unsigned long window,
                                             unsigned long property, unsigned long type);

} // namespace parlino::x11
