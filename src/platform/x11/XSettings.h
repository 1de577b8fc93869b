#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <variant>

using Display = struct _XDisplay;

namespace parlino::x11 {

// The desktop-wide settings that an XSETTINGS manager (gsd-xsettings, xsettingsd, xfsettingsd,
// KDE's bridge for GTK) publishes to every client of the display, such as Gtk/EnableAnimations.
struct XSettingColor {
    std::uint16_t red = 0;
    std::uint16_t green = 0;
    std::uint16_t blue = 0;
    std::uint16_t alpha = 0;
    bool operator==(const XSettingColor&) const = default;
};
using XSettingValue = std::variant<std::int32_t, std::string, XSettingColor>;
using XSettings = std::map<std::string, XSettingValue, std::less<>>;

// The settings in the value of a manager's _XSETTINGS_SETTINGS property: a byte-order byte
// (0 least significant byte first, 1 most), 3 unused bytes, a serial and the number of entries
// (32 bits each), then each entry: its type (0 integer, 1 string, 2 colour), an unused byte, the
// name's length (16 bits), the name padded to a multiple of 4 bytes, the serial of its last
// change (32 bits) and its value (a signed 32-bit integer; a 32-bit length and the bytes padded
// to a multiple of 4; or red, blue, green and alpha of 16 bits each).
//
// The property is another client's data: every length is checked against what is left. A value
// that ends before its last announced entry, an unknown byte order or type, or a name twice reads
// as damaged: nothing, as when no manager runs (no single entry of it is trusted). Bytes after
// the last announced entry are ignored.
std::optional<XSettings> parseXSettings(std::span<const std::uint8_t> property);

// The settings of the XSETTINGS manager of the display's default screen: the owner of the
// selection _XSETTINGS_S<screen> and its _XSETTINGS_SETTINGS property. Nothing when no manager
// runs or its property is missing, damaged or larger than 1 MiB. The manager's window may vanish
// between the two requests: the caller traps the display's errors. Blocking: two round trips to
// the X server (and one per atom on first use). The display's thread.
std::optional<XSettings> readXSettings(Display* display);

} // namespace parlino::x11
