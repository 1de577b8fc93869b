#include "platform/x11/X11WindowProperty.h"

#include <cstring>

#include <X11/Xlib.h>

namespace parlino::x11 {

QByteArray readWindowProperty(Display* display, unsigned long window, unsigned long property,
                              unsigned long type, long maxItems) {
    Atom actualType = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long bytesAfter = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, maxItems, False, type, &actualType,
                           &format, &items, &bytesAfter, &data) != Success ||
        !data)
        return {};
    // Format 32 items are longs in Xlib's memory, whatever their size on the wire.
    const qsizetype itemSize = format == 32 ? qsizetype(sizeof(long)) : format / 8;
    QByteArray value(reinterpret_cast<const char*>(data), qsizetype(items) * itemSize);
    XFree(data);
    return actualType == type ? value : QByteArray();
}

std::optional<unsigned long> readFirstItem32(Display* display, unsigned long window,
                                             unsigned long property, unsigned long type) {
    // One item of format 32 is one long; of format 8 or 16, fewer bytes.
    const QByteArray value = readWindowProperty(display, window, property, type, 1);
    if (value.size() != qsizetype(sizeof(long)))
        return std::nullopt;
    unsigned long item = 0;
    std::memcpy(&item, value.constData(), sizeof item);
    return item & 0xFFFFFFFFUL;
}

} // namespace parlino::x11
