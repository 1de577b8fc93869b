#include "control/DeviceIdentity.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <gmock/gmock.h>

using namespace parlino;

namespace {

class DeviceIdentityTest : public ::testing::Test {
protected:
    QString machineId(const QByteArray& content) {
        const QString path = m_dir.filePath(QStringLiteral("machine-id"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        return path;
    }
    QString missing() const { return m_dir.filePath(QStringLiteral("no-such-machine-id")); }

    QTemporaryDir m_dir;
    QSettings m_store{m_dir.filePath(QStringLiteral("Parlino.conf")), QSettings::IniFormat};
};

// Expected values worked out apart from the code under test, with Python's hmac module over the
// documented construction (HMAC-SHA256, key: the machine id's 16 bytes, message: the application
// id's 16 bytes; the digest's first 16 bytes with byte 6 = (b & 0x0F) | 0x40 and
// byte 8 = (b & 0x3F) | 0x80), a construction checked against systemd-id128 on this machine.
TEST_F(DeviceIdentityTest, TheAppSpecificIdOfAKnownMachineId) {
    const QString expected = QStringLiteral("A18F7ACF-0072-4F14-9187-061B3F89636B");
    EXPECT_EQ(DeviceIdentity::appSpecificMachineId(machineId("0123456789abcdef0123456789abcdef\n")),
              expected);
    // Upper-case digits and a missing line break are the same id.
    EXPECT_EQ(DeviceIdentity::appSpecificMachineId(machineId("0123456789ABCDEF0123456789ABCDEF")),
              expected);
    // The identifier is derived, never the machine id itself, and nothing is stored for it.
    EXPECT_EQ(DeviceIdentity::resolve(machineId("0123456789abcdef0123456789abcdef\n"), m_store),
              expected);
    EXPECT_FALSE(m_store.contains(DeviceIdentity::fallbackKey));
}

TEST_F(DeviceIdentityTest, AgreesWithSystemdOnThisMachine) {
    QProcess systemd;
    systemd.start(
        QStringLiteral("systemd-id128"),
        {QStringLiteral("-u"), QStringLiteral("machine-id"),
         QStringLiteral("--app-specific=%1").arg(QLatin1String(DeviceIdentity::applicationId))});
    if (!systemd.waitForFinished(10000) || systemd.exitCode() != 0)
        GTEST_SKIP() << "systemd-id128 or /etc/machine-id is not available here";
    const QString fromSystemd = QString::fromLatin1(systemd.readAllStandardOutput()).trimmed();
    EXPECT_EQ(DeviceIdentity::appSpecificMachineId(QStringLiteral("/etc/machine-id")),
              fromSystemd.toUpper());
    // deviceID() opens the settings file: keep it inside the test's folder.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path()));
    EXPECT_EQ(DeviceIdentity::deviceID(), fromSystemd.toUpper());
}

TEST_F(DeviceIdentityTest, UnusableMachineIdsGiveNothing) {
    EXPECT_EQ(DeviceIdentity::appSpecificMachineId(missing()), std::nullopt);
    for (const QByteArray& content :
         {QByteArray(), QByteArray("uninitialized\n"), QByteArray(32, '0') + '\n',
          QByteArray("0123456789abcdef0123456789abcde\n"),   // 31 digits
          QByteArray("0123456789abcdef0123456789abcdef0\n"), // 33 digits
          QByteArray("0123456789abcdef0123456789abcdeg\n"),
          QByteArray("01234567-89ab-cdef-0123-456789abcdef\n"),
          QByteArray("0123456789abcdef0123456789abcdef\n\n")})
        EXPECT_EQ(DeviceIdentity::appSpecificMachineId(machineId(content)), std::nullopt)
            << content.toStdString();
}

TEST_F(DeviceIdentityTest, WithoutAMachineIdARandomIdIsMadeOnceAndKept) {
    const QString first = DeviceIdentity::resolve(missing(), m_store);
    EXPECT_TRUE(
        QRegularExpression(
            QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
            .match(first)
            .hasMatch())
        << first.toStdString();
    QSettings nextRun(m_store.fileName(), QSettings::IniFormat);
    EXPECT_EQ(nextRun.value(DeviceIdentity::fallbackKey).toString(), first);
    EXPECT_EQ(DeviceIdentity::resolve(machineId("uninitialized\n"), nextRun), first);
}

TEST_F(DeviceIdentityTest, AnEmptyStoredFallbackIsReplaced) {
    m_store.setValue(DeviceIdentity::fallbackKey, QString());
    const QString made = DeviceIdentity::resolve(missing(), m_store);
    EXPECT_EQ(made.size(), 36);
    EXPECT_EQ(m_store.value(DeviceIdentity::fallbackKey).toString(), made);
}

} // namespace
