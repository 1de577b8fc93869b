// The input-device list and the microphone "permission" against the test sound server, and
// against servers that refuse the connection or never answer it.
#include "integration/audio/PulseTestSupport.h"

#include "app/PulseInputDeviceList.h"
#include "app/PulseMicrophoneAccess.h"
#include "platform/pulse/SoundServerProbe.h"
#include "support/MainThreadCalls.h"
#include "support/ScopedEnvironment.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <algorithm>
#include <optional>

using namespace std::chrono_literals;
using namespace parlino;
using namespace parlino::testing;
using parlino::pulse::SoundServerAnswer;
using ::testing::Contains;
using ::testing::Field;
using ::testing::Not;

namespace {

class DesktopInputDevices : public ::testing::Test {
protected:
    void SetUp() override { requireSoundServer(); }
    void TearDown() override {
        // Notifications still queued find no listener; none reaches the next test.
        devices.observeDeviceChanges(nullptr);
        QCoreApplication::processEvents();
    }

    PulseInputDeviceList devices;
    MainThreadCalls changes; // a member: it outlives the notifications queued for it
};

TEST_F(DesktopInputDevices, ListsTheServersInputsAndReportsChangesOnTheMainThread) {
    const auto answer = devices.availableInputDevices();
    ASSERT_TRUE(answer.has_value());
    const auto& listed = *answer;
    const auto vmic = std::find_if(listed.begin(), listed.end(),
                                   [](const auto& device) { return device.uid == "vmic"; });
    ASSERT_NE(vmic, listed.end());
    EXPECT_THAT(listed,
                Not(Contains(Field(&AudioDeviceHelper::InputDevice::uid, "vmic_sink.monitor"))));
    EXPECT_EQ(devices.defaultUsableInputDeviceID(), vmic->id);

    devices.observeDeviceChanges(changes.closure());
    {
        LoadedModule tone("module-sine-source", {"source_name=parlino_test_desktop_tone"});
        ASSERT_TRUE(processEventsUntil([&] { return changes.count >= 1; }));
        EXPECT_THAT(
            devices.availableInputDevices().value_or(QList<AudioDeviceHelper::InputDevice>()),
            Contains(Field(&AudioDeviceHelper::InputDevice::uid, "parlino_test_desktop_tone")));
    }
    EXPECT_TRUE(processEventsUntil([&] { return changes.count >= 2; }));
    EXPECT_TRUE(changes.allOnMainThread);
}

quint16 freeLoopbackPort() {
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    return probe.serverPort();
}

class MicrophoneAccessByServer : public ::testing::Test {
protected:
    void SetUp() override {
        requireSoundServer();
        ASSERT_TRUE(folder.isValid());
        // The test server also listens on TCP, where it lets nobody in: no anonymous access, no
        // cookie, no address list. (Over its Unix socket it admits any process of its own user.)
        const quint16 port = freeLoopbackPort();
        refusingAddress = QStringLiteral("tcp:127.0.0.1:%1").arg(port);
        refusing = std::make_unique<LoadedModule>(
            "module-native-protocol-tcp",
            QStringList{QStringLiteral("port=%1").arg(port), "listen=127.0.0.1", "auth-anonymous=0",
                        "auth-cookie-enabled=0"});
        // A socket that takes the connection and then never says a word.
        ASSERT_TRUE(silent.listen(folder.filePath("silent.socket")));
    }

    QTemporaryDir folder;
    QString refusingAddress;
    std::unique_ptr<LoadedModule> refusing;
    QLocalServer silent;
};

TEST_F(MicrophoneAccessByServer, OnlyARefusedConnectionCountsAsDenied) {
    struct Case {
        const char* server;
        QString address; // empty: the test server
        SoundServerAnswer answer;
        MicrophoneAuthorization authorization;
    };
    const std::vector<Case> cases{
        {"the test server", {}, SoundServerAnswer::accepted, MicrophoneAuthorization::authorized},
        {"a server denying access", refusingAddress, SoundServerAnswer::refused,
         MicrophoneAuthorization::denied},
        {"no server at the socket path", "unix:" + folder.filePath("no such dir/pulse"),
         SoundServerAnswer::refused, MicrophoneAuthorization::denied},
        {"a server that never answers", "unix:" + silent.fullServerName(),
         SoundServerAnswer::noAnswer, MicrophoneAuthorization::authorized},
    };
    // Short enough to keep the silent case quick, long enough for a local server's handshake.
    constexpr auto probeTimeoutMs = 500ms;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.server);
        std::optional<ScopedEnvironmentVariable> server;
        if (!row.address.isEmpty())
            server.emplace("PULSE_SERVER", row.address.toUtf8());
        PulseMicrophoneAccess access(probeTimeoutMs);
        EXPECT_EQ(pulse::probeSoundServer(probeTimeoutMs), row.answer);
        EXPECT_EQ(access.authorization(), row.authorization);
        EXPECT_EQ(awaitBlocking(access.requestAccess()),
                  row.authorization == MicrophoneAuthorization::authorized);
    }
}

} // namespace
