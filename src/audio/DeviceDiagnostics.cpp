/*
 * Classifies a sound-server source into a transport code from its bus, API, form factor and
 * Bluetooth profile. It also renders such codes and sample rates as text for a one-line device
 * description. fromSourceProperties tests its cases in a fixed order. Bluetooth comes first, then
 * USB and FireWire, then the built-in buses, then virtual. Any source that matches none of these
 * gets kUnknown.
 */
#include "audio/DeviceDiagnostics.h"

#include <charconv>
#include <cmath>

namespace parlino::transport {

std::uint32_t fromSourceProperties(const SourceProperties& properties) {
    const QString bus = properties.bus.toLower();
    const QString api = properties.api.toLower();
    // Both comparisons are case-insensitive because the properties are lowered first.
    if (bus == u"bluetooth" || api.startsWith(u"bluez")) {
        // LE Audio sources run the Basic Audio Profile ("bap-...").
        return properties.bluetoothProfile.toLower().startsWith(u"bap") ? kBluetoothLE : kBluetooth;
    }
    if (bus == u"usb")
        return kUsb;
    if (bus == u"firewire")
        return kFireWire;
    // Audio controllers on the machine's own buses are its built-in audio.
    if (properties.formFactor.toLower() == u"internal" || bus == u"pci" || bus == u"platform" ||
        bus == u"isa")
        return kBuiltIn;
    // No bus and no hardware API: a source made by a server module (remap, pipe, sine, ...).
    if (bus.isEmpty() && api.isEmpty())
        return kVirtual;
    return kUnknown;
}

bool isBluetooth(std::uint32_t code) {
    return code == kBluetooth || code == kBluetoothLE;
}

QString text(std::uint32_t code) {
    switch (code) {
    case kBluetoothLE:
        return QStringLiteral("BluetoothLE");
    case kBuiltIn:
        return QStringLiteral("built-in");
    case kBluetooth:
        return QStringLiteral("Bluetooth");
    case kAggregate:
        return QStringLiteral("aggregate");
    case kUsb:
        return QStringLiteral("USB");
    case kVirtual:
        return QStringLiteral("virtual");
    default:
        break;
    }
    // A code with no name is shown as its four bytes as characters, high byte first, when each
    // byte is printable ASCII (32...126). Otherwise the code is shown in hex with a 0x prefix.
    QString chars;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto byte = static_cast<char16_t>((code >> shift) & 0xff);
        if (byte < 32 || byte > 126)
            return QStringLiteral("0x") + QString::number(code, 16);
        chars.append(QChar(byte));
    }
    return chars;
}

} // namespace parlino::transport

namespace parlino {

QString sampleRateText(double hertz) {
    char buffer[64];
    // to_chars gives the shortest text that reads back as the same double.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, hertz);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    // Integral rates get ".0", so 48000 becomes "48000.0". Exponent forms and non-finite values
    // stay as written.
    if (std::isfinite(hertz) && !text.contains(u'.') && !text.contains(u'e'))
        text.append(u".0");
    return text;
}

QString deviceDiagnosticsLine(const QString& name, const QString& uid, std::uint32_t transportCode,
                              double nominalRate, std::uint32_t id) {
    return QStringLiteral("\"%1\" uid=%2 transport=%3 nominalRate=%4Hz id=%5")
        .arg(name, uid, transport::text(transportCode), sampleRateText(nominalRate),
             QString::number(id));
}

} // namespace parlino
