// The XSETTINGS property is another client's data: both byte orders and all three kinds of entry
// are read; a property that is cut short, announces more than it holds or repeats a name reads
// as no settings at all.
#include "platform/x11/XSettings.h"

#include <gmock/gmock.h>

#include <cstdint>
#include <string>
#include <vector>

using parlino::x11::parseXSettings;
using parlino::x11::XSettingColor;
using parlino::x11::XSettings;

namespace {

// The first byte of a property records its order: 1 for most significant byte first, 0 for least.
enum class Order { leastSignificantFirst, mostSignificantFirst };

// Writes a property as a manager would; the methods that break it write what managers must not.
class PropertyBuilder {
public:
    // The header is the order byte, three unused bytes, a serial and the entry count, 12 bytes in
    // all. The count is written as given and never checked against the entries added, which is
    // what the cases that announce too many entries rely on.
    PropertyBuilder(Order order, std::uint32_t count)
        : m_order(order) {
        card8(order == Order::mostSignificantFirst ? 1 : 0);
        card8(0), card8(0), card8(0);
        card32(7); // the serial
        card32(count);
    }

    // Type 0, the value as a 32-bit word; a negative value such as -1 survives the cast as its
    // two's complement.
    PropertyBuilder& integer(const std::string& name, std::int32_t value) {
        entryHead(0, name);
        card32(std::uint32_t(value));
        return *this;
    }
    // Type 1: the length, then the text padded to a multiple of 4.
    PropertyBuilder& string(const std::string& name, const std::string& value) {
        entryHead(1, name);
        card32(std::uint32_t(value.size()));
        padded(value);
        return *this;
    }
    // On the wire: red, blue, green, alpha.
    PropertyBuilder& color(const std::string& name, XSettingColor c) {
        // Green and blue change places on the wire but not in XSettingColor, so the parser must
        // swap them back.
        entryHead(2, name);
        card16(c.red), card16(c.blue), card16(c.green), card16(c.alpha);
        return *this;
    }
    // A string entry whose length says more than the property holds.
    PropertyBuilder& stringClaiming(const std::string& name, std::uint32_t length) {
        // The entry holds the 4 bytes "abcd", so a claimed length of 5 is one byte past the end,
        // and the padding adds nothing to cover it.
        entryHead(1, name);
        card32(length);
        padded("abcd");
        return *this;
    }
    PropertyBuilder& nameClaiming(std::uint16_t length) {
        // An integer-typed head whose name is only "Net/X" (5 bytes, padded to 8), followed by no
        // serial and no value.
        card8(0), card8(0), card16(length);
        padded("Net/X");
        return *this;
    }
    PropertyBuilder& entryOfType(std::uint8_t type, const std::string& name) {
        // Any type byte with a 4-byte payload; type 3 lies outside the three known kinds 0 to 2.
        entryHead(type, name);
        card32(1);
        return *this;
    }
    PropertyBuilder& bytes(std::vector<std::uint8_t> extra) {
        m_bytes.insert(m_bytes.end(), extra.begin(), extra.end());
        return *this;
    }
    PropertyBuilder& byteOrder(std::uint8_t value) {
        // Overwrites the order byte after the numbers were already written in the builder's own
        // order.
        m_bytes[0] = value;
        return *this;
    }

    std::vector<std::uint8_t> take() const { return m_bytes; }

private:
    // Each entry opens with the type, one unused byte, the name length, the padded name and a
    // last-change serial.
    void entryHead(std::uint8_t type, const std::string& name) {
        card8(type), card8(0), card16(std::uint16_t(name.size()));
        padded(name);
        card32(3); // the serial of the last change
    }
    void card8(std::uint8_t value) { m_bytes.push_back(value); }
    void card16(std::uint16_t value) { number(value, 2); }
    void card32(std::uint32_t value) { number(value, 4); }
    void number(std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            // For 0x0102 in two bytes: least significant first writes 02 01, most significant
            // first writes 01 02.
            const int shift = m_order == Order::leastSignificantFirst ? 8 * i : 8 * (size - 1 - i);
            card8(std::uint8_t(value >> shift));
        }
    }
    void padded(const std::string& text) {
        m_bytes.insert(m_bytes.end(), text.begin(), text.end());
        // For 5 bytes (4 - 1) % 4 = 3 zero bytes follow; for 4 bytes the outer % 4 turns 4 into 0,
        // so text already aligned gets no padding.
        m_bytes.insert(m_bytes.end(), (4 - text.size() % 4) % 4, 0);
    }

    Order m_order;
    std::vector<std::uint8_t> m_bytes;
};

// Names of 5, 4 and 18 bytes: padded and unpadded; strings of 0 and 3 bytes.
PropertyBuilder desktopSettings(Order order) {
    // The announced count of 6 matches the six entries added below.
    PropertyBuilder builder(order, 6);
    builder.integer("Xft/DPI", 98304)
        .integer("Gtk/EnableAnimations", 0)
        .integer("Net/CursorBlinkTime", -1)
        .string("Net/ThemeName", "Adw")
        .string("Gtk/IMModule", "")
        .color("Gtk/Color", {0x1111, 0x2222, 0x3333, 0xffff});
    return builder;
}

const XSettings expectedDesktopSettings{
    {"Xft/DPI", 98304},
    {"Gtk/EnableAnimations", 0},
    {"Net/CursorBlinkTime", -1},
    {"Net/ThemeName", std::string("Adw")},
    {"Gtk/IMModule", std::string()},
    {"Gtk/Color", XSettingColor{0x1111, 0x2222, 0x3333, 0xffff}},
};

TEST(XSettingsTest, BothByteOrdersAndEveryKindOfEntryAreRead) {
    for (const Order order : {Order::leastSignificantFirst, Order::mostSignificantFirst}) {
        SCOPED_TRACE(order == Order::leastSignificantFirst ? "LSB first" : "MSB first");
        // The same entries must come out whichever byte order wrote them.
        EXPECT_EQ(parseXSettings(desktopSettings(order).take()), expectedDesktopSettings);
        // Bytes after the announced entries are not part of them.
        EXPECT_EQ(parseXSettings(desktopSettings(order).bytes({9, 9, 9, 9, 9}).take()),
                  expectedDesktopSettings);
        // No entries gives an empty result, not a failure.
        EXPECT_EQ(parseXSettings(PropertyBuilder(order, 0).take()), XSettings());
    }
}

TEST(XSettingsTest, APropertyCutShortAnywhereReadsAsNoSettings) {
    for (const Order order : {Order::leastSignificantFirst, Order::mostSignificantFirst}) {
        const std::vector<std::uint8_t> whole = desktopSettings(order).take();
        // Every prefix must fail: the empty one, the header alone and any cut inside an entry.
        for (std::size_t length = 0; length < whole.size(); ++length)
            EXPECT_EQ(parseXSettings(std::span(whole).first(length)), std::nullopt)
                << "cut at " << length << " of " << whole.size();
    }
}

TEST(XSettingsTest, ADamagedPropertyReadsAsNoSettings) {
    const Order lsb = Order::leastSignificantFirst;
    const Order msb = Order::mostSignificantFirst;
    struct Case {
        const char* damage;
        std::vector<std::uint8_t> property;
    };
    const Case cases[] = {
        {"more entries announced than held", PropertyBuilder(lsb, 3).integer("A/B", 1).take()},
        {"a count of 2^32 - 1", PropertyBuilder(msb, 0xffffffff).integer("A/B", 1).take()},
        {"a string longer than the property",
         PropertyBuilder(lsb, 1).stringClaiming("A/B", 0xfffffff0).take()},
        {"a string 1 byte too long", PropertyBuilder(msb, 1).stringClaiming("A/B", 5).take()},
        {"a name longer than the property", PropertyBuilder(lsb, 1).nameClaiming(0xffff).take()},
        {"an unknown entry type",
         PropertyBuilder(lsb, 2).integer("A/B", 1).entryOfType(3, "C").take()},
        {"an unknown byte order", desktopSettings(lsb).byteOrder(2).take()},
        {"a name twice", PropertyBuilder(msb, 2).integer("A/B", 1).string("A/B", "x").take()},
        {"nothing", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseXSettings(c.property), std::nullopt) << c.damage;
}

} // namespace
