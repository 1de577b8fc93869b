#pragma once

#include <QString>

#include <cstdint>

namespace parlino::transport {

// Transport codes in the four-character form the device diagnostics print: each code's four
// bytes, most significant first, spell its name. 0 means unknown.
constexpr std::uint32_t fourCharCode(const char (&code)[5]) {
    return (std::uint32_t(std::uint8_t(code[0])) << 24) |
           (std::uint32_t(std::uint8_t(code[1])) << 16) |
           (std::uint32_t(std::uint8_t(code[2])) << 8) | std::uint32_t(std::uint8_t(code[3]));
}

inline constexpr std::uint32_t kUnknown = 0;
inline constexpr std::uint32_t kBluetoothLE = fourCharCode("blea");
inline constexpr std::uint32_t kBuiltIn = fourCharCode("bltn");
inline constexpr std::uint32_t kBluetooth = fourCharCode("blue");
inline constexpr std::uint32_t kAggregate = fourCharCode("grup");
inline constexpr std::uint32_t kUsb = fourCharCode("usb ");
inline constexpr std::uint32_t kVirtual = fourCharCode("virt");
inline constexpr std::uint32_t kFireWire = fourCharCode("fwre");

// The source properties that tell how a PulseAudio source is attached.
struct SourceProperties {
    QString bus;              // "device.bus": usb, pci, bluetooth, firewire, ...
    QString api;              // "device.api": alsa, bluez, ...
    QString formFactor;       // "device.form_factor": internal, headset, webcam, ...
    QString bluetoothProfile; // "bluetooth.protocol" or "api.bluez5.profile"
};

// The transport code of a source from its properties.
std::uint32_t fromSourceProperties(const SourceProperties& properties);

// True for the two Bluetooth transports.
bool isBluetooth(std::uint32_t code);

// The transport's text for the device diagnostics: a name for the known codes; otherwise the
// code's four bytes as characters when all four are printable ASCII, else "0x" and the code in
// lower-case hexadecimal (so an unknown transport prints "0x0").
QString text(std::uint32_t code);

} // namespace parlino::transport

namespace parlino {

// A sample rate as the diagnostics print it: the shortest decimal text that reads back as the
// same double, with ".0" for whole numbers ("48000.0", "44100.0", "0.0").
QString sampleRateText(double hertz);

// The one-line description of an input device for the log:
// "<name>" uid=<uid> transport=<text> nominalRate=<rate>Hz id=<id>
QString deviceDiagnosticsLine(const QString& name, const QString& uid, std::uint32_t transportCode,
                              double nominalRate, std::uint32_t id);

} // namespace parlino
