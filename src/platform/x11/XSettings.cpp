/*
 * Decodes the XSETTINGS property a settings manager publishes, and fetches it from the X server.
 * readXSettings finds the owner of the screen's selection, reads its _XSETTINGS_SETTINGS property
 * in one request and hands the bytes to parseXSettings. parseXSettings walks them with a Reader in
 * the byte order the first byte names and collects each entry into a map keyed by name. A read
 * past the end, an unknown type or a repeated name yields nothing.
 */
#include "platform/x11/XSettings.h"

#include <X11/Xlib.h>

#include <memory>

namespace parlino::x11 {
namespace {

// Larger than any desktop's settings by far (GNOME's are a few KiB).
constexpr long maxPropertyBytes = 1 << 20;

// The wire codes of an entry's type byte; any other value fails the parse.
enum class EntryType : std::uint8_t { integer = 0, string = 1, color = 2 };

// Reads the property front to back; every read checks what is left and fails from then on once
// one ran past the end.
class Reader {
public:
    Reader(std::span<const std::uint8_t> bytes, bool mostSignificantFirst)
        : m_bytes(bytes)
        , m_mostSignificantFirst(mostSignificantFirst) {}

    bool failed() const { return m_failed; }

    std::uint8_t card8() {
        const auto bytes = take(1);
        // After a failed read every accessor returns 0 or empty, so callers check failed() once
        // instead of after each read.
        return bytes.empty() ? 0 : bytes[0];
    }
    std::uint16_t card16() { return std::uint16_t(number(2)); }
    std::uint32_t card32() { return std::uint32_t(number(4)); }

    // `length` bytes, then the padding to a multiple of 4.
    std::string padded(std::uint32_t length) {
        const auto bytes = take(length);
        // A length of 5 skips 3 bytes of padding; a length of 8 skips none.
        skip((4 - length % 4) % 4);
        return std::string(bytes.begin(), bytes.end());
    }

    void skip(std::size_t count) { take(count); }

private:
    std::span<const std::uint8_t> take(std::size_t count) {
        // m_offset never passes the size, so the subtraction cannot wrap, and once set the failure
        // stays set.
        if (m_failed || count > m_bytes.size() - m_offset) {
            m_failed = true;
            return {};
        }
        const auto bytes = m_bytes.subspan(m_offset, count);
        m_offset += count;
        return bytes;
    }

    std::uint64_t number(std::size_t size) {
        const auto bytes = take(size);
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            // Least significant first reads the bytes backwards: 01 02 gives 0x0201, while most
            // significant first gives 0x0102.
            const std::size_t index = m_mostSignificantFirst ? i : bytes.size() - 1 - i;
            value = (value << 8) | bytes[index];
        }
        return value;
    }

    std::span<const std::uint8_t> m_bytes;
    bool m_mostSignificantFirst;
    std::size_t m_offset = 0;
    bool m_failed = false;
};

struct XFreeDeleter {
    void operator()(unsigned char* data) const { XFree(data); }
};

} // namespace

std::optional<XSettings> parseXSettings(std::span<const std::uint8_t> property) {
    // The byte order byte must be 0 or 1; 1 selects most significant first below.
    if (property.empty() || property[0] > 1) // LSBFirst or MSBFirst
        return std::nullopt;
    Reader reader(property, property[0] == 1);
    reader.skip(4);  // the byte order and 3 unused bytes
    reader.card32(); // the serial
    const std::uint32_t count = reader.card32();
    XSettings settings;
    // Each entry takes at least 12 bytes, so a damaged count ends the loop at the property's end.
    for (std::uint32_t i = 0; i < count && !reader.failed(); ++i) {
        const std::uint8_t type = reader.card8();
        reader.skip(1);
        std::string name = reader.padded(reader.card16());
        reader.card32(); // the serial of the last change
        XSettingValue value;
        // A type byte above 2 falls to default and rejects the whole property.
        switch (EntryType(type)) {
        case EntryType::integer:
            value = std::int32_t(reader.card32());
            break;
        case EntryType::string:
            value = reader.padded(reader.card32());
            break;
        case EntryType::color: {
            XSettingColor color;
            // The wire order is red, blue, green, alpha, not the struct's field order.
            color.red = reader.card16();
            color.blue = reader.card16();
            color.green = reader.card16();
            color.alpha = reader.card16();
            value = color;
            break;
        }
        default:
            return std::nullopt;
        }
        // emplace reports false for a name already present, which rejects the property.
        if (reader.failed() || !settings.emplace(std::move(name), std::move(value)).second)
            return std::nullopt;
    }
    if (reader.failed())
        return std::nullopt;
    return settings;
}

std::optional<XSettings> readXSettings(Display* display) {
    // Screen 0 gives the selection _XSETTINGS_S0.
    const std::string selectionName = "_XSETTINGS_S" + std::to_string(DefaultScreen(display));
    const Atom selection = XInternAtom(display, selectionName.c_str(), False);
    const Atom settingsAtom = XInternAtom(display, "_XSETTINGS_SETTINGS", False);
    const Window manager = XGetSelectionOwner(display, selection);
    if (manager == None)
        return std::nullopt;
    Atom actualType = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long bytesAfter = 0;
    unsigned char* data = nullptr;
    // The length argument counts 32-bit units, so maxPropertyBytes / 4 asks for up to 1 MiB.
    const int status =
        XGetWindowProperty(display, manager, settingsAtom, 0, maxPropertyBytes / 4, False,
                           settingsAtom, &actualType, &format, &items, &bytesAfter, &data);
    // Owns the reply from here on, so every return below frees it.
    const std::unique_ptr<unsigned char, XFreeDeleter> owned(data);
    // A nonzero bytesAfter means the property is larger than the 1 MiB read, and it is refused
    // rather than parsed in part.
    if (status != Success || !data || actualType != settingsAtom || format != 8 || bytesAfter > 0)
        return std::nullopt;
    // With format 8, items is the number of bytes.
    return parseXSettings(std::span<const std::uint8_t>(data, items));
}

} // namespace parlino::x11
