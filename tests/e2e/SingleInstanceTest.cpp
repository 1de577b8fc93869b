/*
 * Checks that only one Parlino owns the D-Bus name on the tests' session bus. A first launch takes
 * the name; a later launch asks the owner to reopen and exits with 0, leaving its own folders as
 * they were. Launches started together leave one owner, and a launch without a reachable bus keeps
 * running. Each test needs the name free at its start, and it must be free again before the next
 * round or test.
 */
#include "e2e/harness/ParlinoHome.h"
#include "e2e/harness/ParlinoProcess.h"
#include "support/WaitFor.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>

#include <gmock/gmock.h>

#include <array>
#include <chrono>
#include <memory>

using namespace std::chrono_literals;
using parlino::testing::ParlinoHome;
using parlino::testing::ParlinoProcess;

namespace {

constexpr char kName[] = "com.parlinoapp.Parlino";
// Parlino logs this once it holds the name, so waiting for it comes before any check of the
// owner's pid.
const QString kOwnsName = QStringLiteral("Single instance: owns com.parlinoapp.Parlino");

// The pid of the name's owner on the tests' session bus, 0 when it has none.
uint nameOwnerPid() {
    // When no one owns the name, the bus daemon answers with an error, which makes the reply
    // invalid.
    const auto reply = QDBusConnection::sessionBus().interface()->servicePid(kName);
    return reply.isValid() ? reply.value() : 0;
}

// One launch on private folders of its own.
struct Launch {
    // Tag for the constructor that does not start the process, so the folders can be read or the
    // process set up before its start.
    enum DeferStart { deferStart };

    Launch() { process.start(); }
    explicit Launch(DeferStart) {}
    // The address must be set before start() so the launched process connects to that bus.
    explicit Launch(const QString& sessionBusAddress) {
        process.setEnvironmentVariable(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                                       sessionBusAddress);
        process.start();
    }

    // Declared before `process`, which takes it: members are built in this order and destroyed in
    // reverse, so the process ends before its folders go.
    ParlinoHome home;
    ParlinoProcess process{home};
};

class SingleInstance : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected())
            << "the test services are not running";
        // A name already owned would turn the first launch of a test into a second launch.
        ASSERT_EQ(nameOwnerPid(), 0u) << "another Parlino runs on the tests' bus";
    }
};

TEST_F(SingleInstance, ASecondLaunchAsksTheFirstToReopenAndEndsWithoutTouchingItsSettings) {
    Launch firstLaunch;
    ParlinoProcess& first = firstLaunch.process;
    ASSERT_TRUE(first.waitForLine(kOwnsName)) << first.output().toStdString();
    EXPECT_EQ(nameOwnerPid(), first.pid());

    Launch secondLaunch(Launch::deferStart);
    // Taken before start(), so any file the second launch creates or changes shows as a
    // difference.
    const auto secondHomeBefore = secondLaunch.home.contents();
    ParlinoProcess& second = secondLaunch.process;
    ASSERT_TRUE(second.start());
    ASSERT_TRUE(second.waitForExit()) << second.output().toStdString();
    EXPECT_TRUE(second.exitedWith(0)) << second.output().toStdString();
    EXPECT_THAT(second.output().toStdString(),
                ::testing::HasSubstr("Parlino is already running; asked it to reopen"));
    // Settings, data and state of the second launch: nothing was created or changed.
    EXPECT_EQ(secondLaunch.home.contents(), secondHomeBefore)
        << secondLaunch.home.root().toStdString();

    EXPECT_TRUE(first.waitForLine(QStringLiteral("Reopen requested by another launch")))
        << first.output().toStdString();
    EXPECT_TRUE(first.isRunning());
    EXPECT_EQ(nameOwnerPid(), first.pid());
}

TEST_F(SingleInstance, LaunchesStartedTogetherLeaveExactlyOneRunning) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Both processes start in their constructors, one right after the other, so each may try
        // to take the name before the other holds it.
        std::array<std::unique_ptr<Launch>, 2> launches;
        for (auto& launch : launches)
            launch = std::make_unique<Launch>();
        ParlinoProcess& a = launches[0]->process;
        ParlinoProcess& b = launches[1]->process;
        // The loser ends by itself; wait for whichever one that is.
        auto ended = [&] { return !a.isRunning() || !b.isRunning(); };
        ASSERT_TRUE(parlino::testing::waitUntil(ended)) << a.output().toStdString() << "\n---\n"
                                                        << b.output().toStdString();
        ParlinoProcess& loser = a.isRunning() ? b : a;
        ParlinoProcess& survivor = a.isRunning() ? a : b;
        EXPECT_TRUE(loser.exitedWith(0)) << loser.output().toStdString();
        ASSERT_TRUE(survivor.waitForLine(QStringLiteral("Reopen requested by another launch")))
            << survivor.output().toStdString();
        EXPECT_TRUE(survivor.isRunning());
        EXPECT_EQ(nameOwnerPid(), survivor.pid());
        launches = {}; // the survivor is stopped, which frees the name for the next round
        // The name is freed only after the stopped process is gone, so the next round waits for
        // it.
        ASSERT_TRUE(parlino::testing::waitUntil([] { return nameOwnerPid() == 0; }))
            << "owner " << nameOwnerPid();
    }
}

TEST_F(SingleInstance, WithoutASessionBusItRunsAndSaysSo) {
    // No bus listens at this path, so the launch cannot connect and cannot take the name.
    Launch launch(QStringLiteral("unix:path=/nonexistent/parlino-test-bus"));
    ParlinoProcess& parlino = launch.process;
    EXPECT_TRUE(parlino.waitForLine(QStringLiteral("No D-Bus session bus")))
        << parlino.output().toStdString();
    EXPECT_TRUE(parlino.waitForLine(QStringLiteral("Global shortcut registered"), 0,
                                    QStringLiteral("could not be registered")))
        << parlino.output().toStdString();
    EXPECT_TRUE(parlino.isRunning());
}

} // namespace
