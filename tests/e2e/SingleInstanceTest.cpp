#include "e2e/ParlinoProcess.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>

#include <gmock/gmock.h>

#include <array>
#include <chrono>
#include <memory>
#include <thread>

using namespace std::chrono_literals;
using parlino::testing::ParlinoProcess;

namespace {

constexpr char kName[] = "com.parlinoapp.Parlino";
const QString kOwnsName = QStringLiteral("Single instance: owns com.parlinoapp.Parlino");

// The pid of the name's owner on the tests' session bus, 0 when it has none.
uint nameOwnerPid() {
    const auto reply = QDBusConnection::sessionBus().interface()->servicePid(kName);
    return reply.isValid() ? reply.value() : 0;
}

class SingleInstance : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected())
            << "the test services are not running";
        ASSERT_EQ(nameOwnerPid(), 0u) << "another Parlino runs on the tests' bus";
    }
};

TEST_F(SingleInstance, ASecondLaunchAsksTheFirstToReopenAndEndsWithoutTouchingItsSettings) {
    ParlinoProcess first;
    ASSERT_TRUE(first.waitForLine(kOwnsName)) << first.output().toStdString();
    EXPECT_EQ(nameOwnerPid(), first.pid());

    ParlinoProcess second;
    ASSERT_TRUE(second.waitForExit()) << second.output().toStdString();
    EXPECT_TRUE(second.exitedWith(0)) << second.output().toStdString();
    EXPECT_THAT(second.output().toStdString(),
                ::testing::HasSubstr("Parlino is already running; asked it to reopen"));
    // Settings, data and state of the second launch: nothing was created or changed.
    EXPECT_TRUE(second.homeIsUnchanged()) << second.home().toStdString();

    EXPECT_TRUE(first.waitForLine(QStringLiteral("Reopen requested by another launch")))
        << first.output().toStdString();
    EXPECT_TRUE(first.isRunning());
    EXPECT_EQ(nameOwnerPid(), first.pid());
}

TEST_F(SingleInstance, LaunchesStartedTogetherLeaveExactlyOneRunning) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::array<std::unique_ptr<ParlinoProcess>, 2> launches;
        for (auto& launch : launches)
            launch = std::make_unique<ParlinoProcess>();
        // The loser ends by itself; wait for whichever one that is.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        auto ended = [&] { return !launches[0]->isRunning() || !launches[1]->isRunning(); };
        while (!ended() && std::chrono::steady_clock::now() < deadline)
            for (auto& launch : launches)
                launch->waitForExit(50ms);
        ASSERT_TRUE(ended()) << launches[0]->output().toStdString() << "\n---\n"
                             << launches[1]->output().toStdString();
        ParlinoProcess& loser = launches[0]->isRunning() ? *launches[1] : *launches[0];
        ParlinoProcess& survivor = launches[0]->isRunning() ? *launches[0] : *launches[1];
        EXPECT_TRUE(loser.exitedWith(0)) << loser.output().toStdString();
        ASSERT_TRUE(survivor.waitForLine(QStringLiteral("Reopen requested by another launch")))
            << survivor.output().toStdString();
        EXPECT_TRUE(survivor.isRunning());
        EXPECT_EQ(nameOwnerPid(), survivor.pid());
        launches = {}; // the survivor is stopped, which frees the name for the next round
        const auto freed = std::chrono::steady_clock::now() + 10s;
        while (nameOwnerPid() != 0 && std::chrono::steady_clock::now() < freed)
            std::this_thread::sleep_for(20ms);
        ASSERT_EQ(nameOwnerPid(), 0u);
    }
}

TEST_F(SingleInstance, WithoutASessionBusItRunsAndSaysSo) {
    QProcessEnvironment noBus;
    noBus.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                 QStringLiteral("unix:path=/nonexistent/parlino-test-bus"));
    ParlinoProcess parlino(noBus);
    EXPECT_TRUE(parlino.waitForLine(QStringLiteral("No D-Bus session bus")))
        << parlino.output().toStdString();
    EXPECT_TRUE(parlino.waitForLine(QStringLiteral("Global shortcut registered"),
                                    QStringLiteral("could not be registered")))
        << parlino.output().toStdString();
    EXPECT_TRUE(parlino.isRunning());
}

} // namespace
