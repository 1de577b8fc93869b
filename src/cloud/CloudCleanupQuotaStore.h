#pragma once

#include <QDateTime>
#include <QString>

class QSettings;

namespace parlino {

// Remembers that an account's monthly allowance is used up: one marker of the SHA-256
// fingerprint of the account key (never the key itself) and the UTC month, in the settings store.
// The marker counts only for the same key in the same UTC month, so it lapses by itself.
//
// Main thread only (it writes through the given store). Malformed stored values count as no
// marker.
class CloudCleanupQuotaStore {
public:
    static inline const QString fingerprintKey =
        QStringLiteral("cloudCleanupQuotaReachedLicenseFingerprint");
    static inline const QString monthKey = QStringLiteral("cloudCleanupQuotaReachedMonth");

    // `store` must outlive the value.
    explicit CloudCleanupQuotaStore(QSettings& store);

    bool isReached(const QString& licenseKey, const QDateTime& at) const;
    // Stores the marker for `licenseKey` in the month of `at`, replacing any earlier one.
    void markReached(const QString& licenseKey, const QDateTime& at);
    // Removes the marker when it belongs to `licenseKey`; otherwise does nothing.
    void clear(const QString& licenseKey);

    // 64 lower-case hexadecimal digits of SHA-256 over the key's UTF-8 bytes.
    static QString fingerprint(const QString& licenseKey);
    // year * 100 + month of `at` in UTC.
    static int monthIdentifier(const QDateTime& at);

private:
    bool isMarkerFor(const QString& licenseKey) const;
    void write();

    QSettings* m_store;
};

} // namespace parlino
