/*
 * Checks CloudCleanupQuotaStore, which records in a QSettings INI file that the clean-up quota was
 * reached for one client key in one UTC month. The store keeps two entries: a SHA-256 fingerprint
 * of the key and the month as a yyyymm number. Each test writes through the fixture's settings
 * object and then reads the file back through a fresh QSettings, which is what a later run of the
 * application would see. There is a single marker slot: marking again replaces it, and only
 * clearing with the matching key removes it.
 */
#include "cloud/CloudCleanupQuotaStore.h"

#include <QCryptographicHash>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gmock/gmock.h>

#include <memory>

using namespace parlino;

namespace {

// Defaults to noon, so a test that gives only a date stays well away from any day or month edge.
QDateTime utc(int year, int month, int day, int hour = 12, int minute = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute), QTimeZone::utc());
}

class CloudCleanupQuotaStoreTest : public ::testing::Test {
protected:
    // The file lives in the temporary directory, which QTemporaryDir removes when the fixture is
    // destroyed.
    QString file() const { return m_dir.filePath(QStringLiteral("Parlino.conf")); }
    // A fresh view of the file, as the next run of the application would read it.
    std::unique_ptr<QSettings> reopen() const {
        return std::make_unique<QSettings>(file(), QSettings::IniFormat);
    }

    // Declared first because reopen() needs file(), which needs the directory; members are built
    // in declaration order, so m_settings and then m_store follow.
    QTemporaryDir m_dir;
    std::unique_ptr<QSettings> m_settings = reopen();
    CloudCleanupQuotaStore m_store{*m_settings};
};

TEST_F(CloudCleanupQuotaStoreTest, FingerprintIsTheSha256OfTheKeyInLowerCaseHex) {
    // The non-ASCII letter shows that the hash is taken over the key's UTF-8 bytes.
    const QString key = QStringLiteral("pk_live_ÄbC");
    const QString fingerprint = CloudCleanupQuotaStore::fingerprint(key);
    // A 32-byte SHA-256 digest gives 64 hex digits.
    EXPECT_EQ(fingerprint.size(), 64);
    EXPECT_EQ(fingerprint,
              QString::fromLatin1(
                  QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(fingerprint, fingerprint.toLower());
    // The key is not case-folded before hashing, so changing the case of its letters changes the
    // fingerprint.
    EXPECT_NE(fingerprint, CloudCleanupQuotaStore::fingerprint(QStringLiteral("PK_LIVE_äBc")));
}

TEST_F(CloudCleanupQuotaStoreTest, AMarkerCountsForItsKeyInItsUtcMonthOnly) {
    m_store.markReached(QStringLiteral("key-1"), utc(2026, 3, 31, 23, 30));

    // Stored on disk as the fingerprint and the month, never the key.
    const auto stored = reopen();
    EXPECT_EQ(stored->value(CloudCleanupQuotaStore::fingerprintKey).toString(),
              CloudCleanupQuotaStore::fingerprint(QStringLiteral("key-1")));
    // The month is year times 100 plus month: 2026 * 100 + 3 = 202603.
    EXPECT_EQ(stored->value(CloudCleanupQuotaStore::monthKey).toInt(), 202603);
    QFile raw(file());
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    // The raw file bytes are searched, so the key can't appear in any entry.
    EXPECT_FALSE(raw.readAll().contains("key-1"));

    // Built on the reopened settings, so it sees only what reached the file.
    CloudCleanupQuotaStore nextRun(*stored);
    // 00:00 on 1 March is in the same UTC month as the marker written at 23:30 on 31 March.
    EXPECT_TRUE(nextRun.isReached(QStringLiteral("key-1"), utc(2026, 3, 1, 0, 0)));
    // 23:30 UTC on the last day: east of Greenwich it is April already, the month is March.
    const QDateTime tokyo = utc(2026, 3, 31, 23, 30).toTimeZone(QTimeZone("Asia/Tokyo"));
    EXPECT_EQ(tokyo.date().month(), 4);
    // Tokyo is 08:30 on 1 April local time, but isReached goes by the UTC month, which is still
    // March.
    EXPECT_TRUE(nextRun.isReached(QStringLiteral("key-1"), tokyo));
    // The next UTC month, or another year's March: no longer reached, and the marker stays.
    EXPECT_FALSE(nextRun.isReached(QStringLiteral("key-1"), utc(2026, 4, 1, 0, 0)));
    EXPECT_FALSE(nextRun.isReached(QStringLiteral("key-1"), utc(2027, 3, 15)));
    // isReached only reads; a marker from an earlier month stays on disk until it is cleared or
    // replaced.
    EXPECT_TRUE(reopen()->contains(CloudCleanupQuotaStore::fingerprintKey));
    // Another key, or the same key in other letter case: not reached.
    EXPECT_FALSE(nextRun.isReached(QStringLiteral("key-2"), utc(2026, 3, 15)));
    // Fingerprints are compared exactly, so the upper-case key does not match.
    EXPECT_FALSE(nextRun.isReached(QStringLiteral("KEY-1"), utc(2026, 3, 15)));
}

TEST_F(CloudCleanupQuotaStoreTest, ClearWithAnotherKeyLeavesTheMarker) {
    m_store.markReached(QStringLiteral("key-1"), utc(2026, 5, 2));
    // The fingerprint of key-2 differs from the stored one, so this clear changes nothing.
    m_store.clear(QStringLiteral("key-2"));
    EXPECT_TRUE(m_store.isReached(QStringLiteral("key-1"), utc(2026, 5, 20)));
    EXPECT_TRUE(reopen()->contains(CloudCleanupQuotaStore::monthKey));
}

TEST_F(CloudCleanupQuotaStoreTest, ClearWithItsKeyRemovesBothEntries) {
    m_store.markReached(QStringLiteral("key-1"), utc(2026, 5, 2));
    // Clearing with the marked key removes both the fingerprint and the month entry.
    m_store.clear(QStringLiteral("key-1"));
    const auto stored = reopen();
    EXPECT_FALSE(stored->contains(CloudCleanupQuotaStore::fingerprintKey));
    EXPECT_FALSE(stored->contains(CloudCleanupQuotaStore::monthKey));
    EXPECT_FALSE(m_store.isReached(QStringLiteral("key-1"), utc(2026, 5, 2)));
}

TEST_F(CloudCleanupQuotaStoreTest, MarkingForASecondKeyReplacesTheFirst) {
    m_store.markReached(QStringLiteral("key-1"), utc(2026, 5, 2));
    // The second mark overwrites both entries, so key-1's May marker is gone.
    m_store.markReached(QStringLiteral("key-2"), utc(2026, 6, 2));
    EXPECT_FALSE(m_store.isReached(QStringLiteral("key-1"), utc(2026, 5, 2)));
    // key-1 is not reached even in June, because the stored fingerprint is now key-2's.
    EXPECT_FALSE(m_store.isReached(QStringLiteral("key-1"), utc(2026, 6, 2)));
    EXPECT_TRUE(m_store.isReached(QStringLiteral("key-2"), utc(2026, 6, 30)));
}

TEST_F(CloudCleanupQuotaStoreTest, MalformedStoredValuesCountAsNoMarker) {
    const QString fingerprint = CloudCleanupQuotaStore::fingerprint(QStringLiteral("key-1"));
    {
        // The INI is written by hand, so the month can hold a value that setValue would never
        // produce.
        QFile ini(file());
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write("[General]\ncloudCleanupQuotaReachedLicenseFingerprint=" +
                  fingerprint.toLatin1() + "\ncloudCleanupQuotaReachedMonth=March\n");
    }
    // Opened after the QFile's scope has closed the file, so it reads the hand-written contents.
    QSettings settings(file(), QSettings::IniFormat);
    CloudCleanupQuotaStore store(settings);
    // The fingerprint matches, but a non-numeric month does not match March 2026.
    EXPECT_FALSE(store.isReached(QStringLiteral("key-1"), utc(2026, 3, 2)));
    // Without a month the marker reads as month 0, which no date has.
    settings.remove(CloudCleanupQuotaStore::monthKey);
    EXPECT_FALSE(store.isReached(QStringLiteral("key-1"), utc(2026, 3, 2)));
    // A list stored under the fingerprint entry does not match, even though the month alongside it
    // is valid.
    settings.setValue(CloudCleanupQuotaStore::fingerprintKey,
                      QStringList{fingerprint, fingerprint});
    settings.setValue(CloudCleanupQuotaStore::monthKey, 202603);
    EXPECT_FALSE(store.isReached(QStringLiteral("key-1"), utc(2026, 3, 2)));
}

} // namespace
