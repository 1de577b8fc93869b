/*
 * Keeps a marker in the given QSettings that says the monthly allowance is used up. markReached
 * stores the key's SHA-256 fingerprint and a UTC month number. isReached accepts the marker only
 * when both match the asked key and moment, and clear removes it only for its own key. Every
 * change is synced at once through write(), which logs a failed write but does not report it to
 * the caller.
 */
#include "cloud/CloudCleanupQuotaStore.h"

#include "common/Logging.h"

#include <QCryptographicHash>
#include <QSettings>

namespace parlino {

CloudCleanupQuotaStore::CloudCleanupQuotaStore(QSettings& store)
    : m_store(&store) {}

QString CloudCleanupQuotaStore::fingerprint(const QString& licenseKey) {
    return QString::fromLatin1(
        QCryptographicHash::hash(licenseKey.toUtf8(), QCryptographicHash::Sha256).toHex());
}

int CloudCleanupQuotaStore::monthIdentifier(const QDateTime& at) {
    const QDate date = at.toUTC().date();
    // The date is taken in UTC, so the month follows UTC and not local time; month 11 of year Y
    // gives Y * 100 + 11, and an invalid moment gives 0.
    return date.isValid() ? date.year() * 100 + date.month() : 0;
}

bool CloudCleanupQuotaStore::isMarkerFor(const QString& licenseKey) const {
    const QVariant stored = m_store->value(fingerprintKey);
    // The type check makes a non-string stored value count as no marker, instead of comparing its
    // converted form.
    return stored.typeId() == QMetaType::QString && stored.toString() == fingerprint(licenseKey);
}

bool CloudCleanupQuotaStore::isReached(const QString& licenseKey, const QDateTime& at) const {
    if (!isMarkerFor(licenseKey))
        return false;
    // The INI file hands numbers back as strings; an absent or malformed month reads as 0.
    bool ok = false;
    const qlonglong month = m_store->value(monthKey).toString().toLongLong(&ok);
    // A marker from an earlier month compares unequal here, so it reads as not reached without
    // anything deleting it.
    return (ok ? month : 0) == monthIdentifier(at);
}

void CloudCleanupQuotaStore::markReached(const QString& licenseKey, const QDateTime& at) {
    m_store->setValue(fingerprintKey, fingerprint(licenseKey));
    m_store->setValue(monthKey, monthIdentifier(at));
    write();
}

void CloudCleanupQuotaStore::clear(const QString& licenseKey) {
    // Another key's marker is left in place.
    if (!isMarkerFor(licenseKey))
        return;
    m_store->remove(fingerprintKey);
    m_store->remove(monthKey);
    write();
}

void CloudCleanupQuotaStore::write() {
    m_store->sync();
    if (m_store->status() != QSettings::NoError)
        qCWarning(lcAiPolish) << "Could not write the allowance marker to" << m_store->fileName();
}

} // namespace parlino
