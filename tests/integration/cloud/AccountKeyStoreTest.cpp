// The account key store against the test services' Secret Service (gnome-keyring on the private
// session bus), read back with secret-tool to show the key really is in the keyring.
#include "cloud/AccountKeyStore.h"

#include "SecretTraces.h"
#include "common/SettingsFile.h"
#include "support/LogCapture.h"
#include "support/ScopedEnvironment.h"
#include "support/WaitFor.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <gmock/gmock.h>

using namespace parlino;
using parlino::testing::awaitBlocking;
using parlino::testing::filesContaining;
using parlino::testing::LogCapture;
using parlino::testing::ScopedEnvironmentVariable;
using ::testing::IsEmpty;

namespace {

using Storage = AccountKeyStore::Storage;

struct Lookup {
    int exitCode = -1;
    QString secret;
};

class AccountKeyStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
            << "run under scripts/test-services.sh";
        ASSERT_TRUE(m_config.isValid());
        // A fresh item per test, so that tests never see each other's keys.
        m_options.service = QStringLiteral("ParlinoTest");
        m_options.entry = QUuid::createUuid().toString(QUuid::WithoutBraces);
    }

    // What secret-tool finds under the store's item; exit code 1 when there is no item.
    Lookup secretToolLookup() const {
        QProcess tool;
        tool.start(QStringLiteral("secret-tool"),
                   {QStringLiteral("lookup"), QStringLiteral("server"), m_options.service,
                    QStringLiteral("user"), m_options.entry});
        if (!tool.waitForFinished(20000))
            return {};
        return {tool.exitCode(), QString::fromUtf8(tool.readAllStandardOutput())};
    }

    QTemporaryDir m_config;
    ScopedEnvironmentVariable m_configHome{"XDG_CONFIG_HOME", m_config.path().toUtf8()};
    AccountKeyStoreOptions m_options;
    LogCapture m_log;
};

TEST_F(AccountKeyStoreTest, KeyIsKeptInTheSecretServiceOnly) {
    const QString key = QStringLiteral("acct-") + QUuid::createUuid().toString(QUuid::Id128);
    {
        AccountKeyStore store(m_options);
        EXPECT_EQ(store.storage(), Storage::unknown);
        EXPECT_EQ(awaitBlocking(store.save(QStringLiteral("  ") + key + QStringLiteral("\n"))),
                  Storage::secretService);
        EXPECT_TRUE(store.isPersistent());
        EXPECT_EQ(store.key(), key);
    }
    EXPECT_EQ(secretToolLookup().secret, key) << "the key is not in the keyring";

    AccountKeyStore later(m_options); // as on the next run
    EXPECT_EQ(awaitBlocking(later.load()), key);
    EXPECT_EQ(later.storage(), Storage::secretService);

    // The settings file (and anything else under the configuration folder) never holds it.
    auto settings = settingsfile::open();
    settings->setValue(QStringLiteral("processingMode"), QStringLiteral("cloud"));
    settings->sync();
    ASSERT_TRUE(QFile::exists(settingsfile::path()));
    EXPECT_THAT(filesContaining(m_config.path(), key.toUtf8()), IsEmpty());

    const QStringList logged = m_log.allMessages();
    EXPECT_FALSE(
        logged.filter(QStringLiteral("Account key stored in the Secret Service")).isEmpty());
    EXPECT_FALSE(
        logged.filter(QStringLiteral("Account key loaded from the Secret Service")).isEmpty());
    EXPECT_THAT(logged.filter(key), IsEmpty());
}

TEST_F(AccountKeyStoreTest, ClearRemovesTheKeyFromTheSecretService) {
    const QString key = QStringLiteral("acct-") + QUuid::createUuid().toString(QUuid::Id128);
    AccountKeyStore store(m_options);
    ASSERT_EQ(awaitBlocking(store.save(key)), Storage::secretService);
    ASSERT_EQ(secretToolLookup().secret, key);

    EXPECT_TRUE(awaitBlocking(store.clear()));
    EXPECT_EQ(store.key(), QString());
    EXPECT_EQ(secretToolLookup().exitCode, 1) << "secret-tool still finds the key";
    AccountKeyStore later(m_options);
    EXPECT_EQ(awaitBlocking(later.load()), QString());
    EXPECT_TRUE(later.isPersistent()) << "an absent key is an answer of the Secret Service";
    // Clearing what is not there is no failure.
    EXPECT_TRUE(awaitBlocking(later.clear()));

    // An empty key saved clears as well.
    ASSERT_EQ(awaitBlocking(store.save(key)), Storage::secretService);
    EXPECT_EQ(awaitBlocking(store.save(QStringLiteral(" \t"))), Storage::secretService);
    EXPECT_EQ(secretToolLookup().exitCode, 1);

    // A clear asked for while a save still runs is served after it, so the key ends up gone.
    auto saving = store.save(key);
    auto clearing = store.clear();
    EXPECT_EQ(awaitBlocking(saving), Storage::secretService);
    EXPECT_TRUE(awaitBlocking(clearing));
    EXPECT_EQ(store.key(), QString());
    EXPECT_EQ(secretToolLookup().exitCode, 1);
    EXPECT_THAT(m_log.allMessages().filter(key), IsEmpty());
}

} // namespace
