/*
 * Turns a systemd machine-id file into a per-application UUID by keying HMAC-SHA256 with the
 * machine id's bytes over the application id, then stamping the UUID version and variant bits.
 * When the file yields nothing usable, resolve falls back to a UUID kept in the settings store,
 * creating and storing one on first need. deviceID runs resolve once per process and caches the
 * text in a function-local static.
 */
#include "control/DeviceIdentity.h"

#include "common/Logging.h"
#include "common/SettingsFile.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QSettings>
#include <QUuid>

#include <cctype>

namespace parlino {
namespace {

// The 16 bytes of a machine-id file's content, as systemd reads it: 32 hexadecimal digits,
// optionally followed by one line break.
std::optional<QByteArray> machineIdBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // At most 34 bytes: 32 digits, a line break and one extra byte, so a longer file still fails
    // the size check after one line break is chopped.
    QByteArray text = file.read(34);
    if (text.endsWith('\n'))
        text.chop(1);
    if (text.size() != 32)
        return std::nullopt;
    for (const char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
    const QByteArray bytes = QByteArray::fromHex(text);
    if (bytes.count('\0') == bytes.size())
        return std::nullopt; // the null id marks an uninitialised machine
    return bytes;
}

QString uuidText(const QByteArray& sixteenBytes) {
    return QUuid::fromRfc4122(sixteenBytes).toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

std::optional<QString> DeviceIdentity::appSpecificMachineId(const QString& machineIdPath) {
    const std::optional<QByteArray> machineId = machineIdBytes(machineIdPath);
    if (!machineId)
        return std::nullopt;
    // The 32-byte digest is cut to its first 16 bytes, the size of a UUID.
    QByteArray id = QMessageAuthenticationCode::hash(QByteArray::fromHex(applicationId), *machineId,
                                                     QCryptographicHash::Sha256)
                        .left(16);
    // For example, a byte 0xFF becomes 0x4F here and 0xBF on the next line.
    id[6] = char((id[6] & 0x0F) | 0x40); // version 4
    id[8] = char((id[8] & 0x3F) | 0x80); // RFC 4122 variant
    return uuidText(id);
}

QString DeviceIdentity::resolve(const QString& machineIdPath, QSettings& store) {
    if (const auto appSpecific = appSpecificMachineId(machineIdPath))
        return *appSpecific;
    const QVariant stored = store.value(fallbackKey);
    // A value of another type, or an empty string, is treated as absent and replaced by a new one.
    if (stored.typeId() == QMetaType::QString && !stored.toString().isEmpty())
        return stored.toString();
    const QString fresh = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    store.setValue(fallbackKey, fresh);
    store.sync();
    // A failed write is only logged: the new id is still returned, and a later run will then
    // generate a different one.
    if (store.status() != QSettings::NoError)
        qCWarning(lcSettings) << "Could not store the fallback device id in" << store.fileName();
    return fresh;
}

QString DeviceIdentity::deviceID() {
    // The lambda runs once, and concurrent first calls wait for it, so every caller sees the same
    // id.
    static const QString id = [] {
        const auto store = settingsfile::open();
        return resolve(QStringLiteral("/etc/machine-id"), *store);
    }();
    return id;
}

} // namespace parlino
