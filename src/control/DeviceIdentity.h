#pragma once

#include <QString>

#include <optional>

class QSettings;

namespace parlino {

// The machine identifier sent with cloud clean-up requests.
//
// It is the application-specific id of the machine, derived from /etc/machine-id exactly as
// systemd's sd_id128_get_machine_app_specific() derives it (HMAC-SHA256 keyed with the 16 bytes
// of the machine id over the 16 bytes of Parlino's application id, the first 16 bytes of the
// digest with the UUID version 4 and variant bits set), so the raw machine id never leaves the
// machine and other applications cannot correlate it. Without a usable machine id, a random UUID
// made once and kept under "parlino_fallback_device_id" in the settings store is used instead.
// Both are given in the 36-character upper-case UUID text form.
class DeviceIdentity {
public:
    // Parlino's application id (32 hexadecimal digits), fixed for good: changing it changes every
    // user's device id.
    static constexpr const char* applicationId = "2b30c0a0d53849e198da288f5d0065a9";
    static inline const QString fallbackKey = QStringLiteral("parlino_fallback_device_id");

    // The identifier of this machine, computed on first use from /etc/machine-id and the settings
    // file, and the same for the rest of the run. Never empty. Thread-safe.
    static QString deviceID();

    // The computation behind deviceID() with its inputs given: the app-specific id from the
    // machine-id file at `machineIdPath`, else the stored fallback, else a new fallback that is
    // stored in `store`.
    static QString resolve(const QString& machineIdPath, QSettings& store);

    // The app-specific id from a machine-id file: nothing when the file is missing, unreadable,
    // not 32 hexadecimal digits (with an optional line break), or all zeros.
    static std::optional<QString> appSpecificMachineId(const QString& machineIdPath);
};

} // namespace parlino
