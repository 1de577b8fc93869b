// The account key store where no Secret Service answers, on a D-Bus bus of the test's own: one
// where nothing provides the Secret Service, and one where a fake takes its name and never
// answers. libsecret keeps its first session-bus connection for the life of the process, so the
// bus is made once and every test here uses it.
#include "cloud/AccountKeyStore.h"

#include "SecretTraces.h"
#include "fakes/FakeClock.h"
#include "support/LogCapture.h"
#include "support/ScopedEnvironment.h"
#include "support/WaitFor.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <atomic>
#include <cstdlib>

using namespace std::chrono_literals;
using namespace parlino;
using parlino::testing::awaitBlocking;
using parlino::testing::FakeClock;
using parlino::testing::filesContaining;
using parlino::testing::finishOnFakeClock;
using parlino::testing::LogCapture;
using parlino::testing::ScopedEnvironmentVariable;
using parlino::testing::waitUntil;
using ::testing::IsEmpty;

namespace {

using Storage = AccountKeyStore::Storage;

const QString secretServiceName = QStringLiteral("org.freedesktop.secrets");

// A session bus that activates nothing, so no Secret Service can start on it. It stays up until
// the process ends: libsecret's connection to it must not see it go while tests run.
class KeyringlessBus {
public:
    static KeyringlessBus& instance() {
        static KeyringlessBus* bus = new KeyringlessBus; // ends with the process, never earlier
        return *bus;
    }
    QString address() const { return m_address; }

private:
    KeyringlessBus() {
        const QString config = m_folder.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (file.open(QIODevice::WriteOnly))
            file.write(
                QStringLiteral(
                    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                    .arg(m_folder.path())
                    .toUtf8());
        file.close();
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
        if (m_daemon.waitForStarted() && m_daemon.waitForReadyRead())
            m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
        // Killed once the tests are over: libsecret's connection would end the process if the
        // bus went away while the event loop still runs.
        std::atexit([] {
            KeyringlessBus& bus = instance();
            bus.m_daemon.kill();
            bus.m_daemon.waitForFinished();
            bus.m_folder.remove();
        });
    }

    QTemporaryDir m_folder;
    QProcess m_daemon;
    QString m_address;
};

// Takes the Secret Service's name and swallows every call to it without an answer.
class SilentSecretService : public QDBusVirtualObject {
public:
    explicit SilentSecretService(const QString& address)
        : m_connection(QDBusConnection::connectToBus(address, QStringLiteral("silent-secrets"))) {
        m_registered = m_connection.registerVirtualObject(QStringLiteral("/"), this,
                                                          QDBusConnection::SubPath) &&
                       m_connection.registerService(secretServiceName);
    }
    ~SilentSecretService() override {
        m_connection.unregisterService(secretServiceName);
        m_connection.unregisterObject(QStringLiteral("/"), QDBusConnection::UnregisterTree);
        QDBusConnection::disconnectFromBus(QStringLiteral("silent-secrets"));
    }

    bool isRegistered() const { return m_registered; }
    int callCount() const { return m_calls; }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage&, const QDBusConnection&) override {
        ++m_calls;
        return true; // handled, and never answered
    }

private:
    QDBusConnection m_connection;
    bool m_registered = false;
    std::atomic<int> m_calls = 0;
};

class AccountKeyStoreWithoutSecretServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(KeyringlessBus::instance().address().isEmpty()) << "dbus-daemon did not start";
        ASSERT_TRUE(m_config.isValid());
        m_options.service = QStringLiteral("ParlinoTest");
        m_options.entry = QStringLiteral("account key");
        m_options.timeout = 2000ms;
    }

    ScopedEnvironmentVariable m_bus{"DBUS_SESSION_BUS_ADDRESS",
                                    KeyringlessBus::instance().address().toUtf8()};
    QTemporaryDir m_config;
    ScopedEnvironmentVariable m_configHome{"XDG_CONFIG_HOME", m_config.path().toUtf8()};
    AccountKeyStoreOptions m_options;
    FakeClock m_clock;
    LogCapture m_log;
};

// Runs first: the bus has no Secret Service at all, and the store learns that without waiting
// for its time-out (the fake clock never moves).
TEST_F(AccountKeyStoreWithoutSecretServiceTest, KeyIsKeptForTheSessionOnly) {
    const QString key = QStringLiteral("acct-session-only-8d1f");
    AccountKeyStore store(m_options, m_clock);
    int storageChanges = 0;
    QObject::connect(&store, &AccountKeyStore::storageChanged, [&] { ++storageChanges; });

    auto loading = store.load();
    ASSERT_TRUE(waitUntil([&] { return loading.isReady(); }));
    EXPECT_EQ(awaitBlocking(loading), QString());
    EXPECT_EQ(store.storage(), Storage::sessionOnly);
    EXPECT_FALSE(store.isPersistent());
    EXPECT_EQ(storageChanges, 1);

    auto saving = store.save(key);
    ASSERT_TRUE(waitUntil([&] { return saving.isReady(); }));
    EXPECT_EQ(awaitBlocking(saving), Storage::sessionOnly);
    EXPECT_EQ(store.key(), key);
    // Later in the same run the key is there, without asking the absent service again.
    EXPECT_EQ(awaitBlocking(store.load()), key);
    EXPECT_EQ(m_clock.sleeperCount(), 0);

    const QStringList logged = m_log.allMessages();
    EXPECT_FALSE(logged.filter(QStringLiteral("kept for this session only")).isEmpty());
    EXPECT_THAT(logged.filter(key), IsEmpty());
    EXPECT_THAT(filesContaining(m_config.path(), key.toUtf8()), IsEmpty());

    // Cleared, it is gone from the session too.
    auto clearing = store.clear();
    ASSERT_TRUE(waitUntil([&] { return clearing.isReady(); }));
    EXPECT_FALSE(awaitBlocking(clearing)) << "nothing could be removed from an absent service";
    EXPECT_EQ(store.key(), QString());
    EXPECT_EQ(awaitBlocking(store.load()), QString());
}

TEST_F(AccountKeyStoreWithoutSecretServiceTest, SilentSecretServiceEndsAtTheTimeout) {
    SilentSecretService silent(KeyringlessBus::instance().address());
    ASSERT_TRUE(silent.isRegistered());
    const QString key = QStringLiteral("acct-silent-3c7a");
    AccountKeyStore store(m_options, m_clock);

    auto loading = store.load();
    ASSERT_TRUE(waitUntil([&] { return silent.callCount() > 0; }))
        << "the store never reached the fake Secret Service";
    m_clock.advance(1999ms);
    EXPECT_FALSE(loading.isReady()) << "gave up before the time-out";
    m_clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return loading.isReady(); }));
    EXPECT_EQ(awaitBlocking(loading), QString());
    EXPECT_EQ(store.storage(), Storage::sessionOnly);

    auto saving = store.save(key);
    ASSERT_TRUE(finishOnFakeClock(m_clock, saving));
    EXPECT_EQ(awaitBlocking(saving), Storage::sessionOnly);
    EXPECT_EQ(awaitBlocking(store.load()), key);

    const QStringList logged = m_log.allMessages();
    EXPECT_FALSE(logged.filter(QStringLiteral("no answer within 2000 ms")).isEmpty());
    EXPECT_THAT(logged.filter(key), IsEmpty());
}

} // namespace
