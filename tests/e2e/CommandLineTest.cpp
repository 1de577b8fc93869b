// The program's command line, on the real binary: --help and --version print and end without a
// display or a session bus; a mistyped option ends with status 2 before Parlino starts anything;
// without an X display Parlino says it needs an X11 session and ends with status 1.
#include "support/WaitFor.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QFileInfo>
#include <QProcess>

#include <gmock/gmock.h>

using ::testing::HasSubstr;

namespace {

const QString serviceName = QStringLiteral("com.parlinoapp.Parlino");

struct Outcome {
    int exitCode = -1;
    std::string standardOutput;
    std::string standardError;
};

// Runs the build's program with `arguments` until it ends by itself (bounded).
Outcome runParlino(const QStringList& arguments, const QProcessEnvironment& environment) {
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(qEnvironmentVariable("PARLINO_BINARY_DIR") + QStringLiteral("/src/app/parlino"),
                  arguments);
    Outcome run;
    if (!parlino::testing::waitUntil([&] { return program.state() == QProcess::NotRunning; })) {
        program.kill();
        program.waitForFinished();
        ADD_FAILURE() << "still running: " << arguments.join(' ').toStdString();
        return run;
    }
    if (program.exitStatus() == QProcess::NormalExit)
        run.exitCode = program.exitCode();
    run.standardOutput = program.readAllStandardOutput().toStdString();
    run.standardError = program.readAllStandardError().toStdString();
    return run;
}

// No display and no session bus: a launch that needed either would fail.
QProcessEnvironment bareEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                             "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"})
        environment.remove(QString::fromLatin1(name));
    return environment;
}

TEST(CommandLine, HelpAndVersionPrintAndEndWithoutADisplayOrASessionBus) {
    const Outcome version = runParlino({QStringLiteral("--version")}, bareEnvironment());
    EXPECT_EQ(version.exitCode, 0) << version.standardError;
    EXPECT_EQ(version.standardOutput, "Parlino " PARLINO_TEST_PROJECT_VERSION "\n");
    EXPECT_EQ(version.standardError, "");

    const Outcome help = runParlino({QStringLiteral("--help")}, bareEnvironment());
    EXPECT_EQ(help.exitCode, 0) << help.standardError;
    EXPECT_THAT(help.standardOutput, HasSubstr("Usage: parlino [options]"));
    EXPECT_THAT(help.standardOutput, HasSubstr("--version"));
    EXPECT_EQ(help.standardError, "");
}

TEST(CommandLine, WithoutAnX11DisplayParlinoSaysItNeedsOneAndEndsWithStatusOne) {
    ASSERT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X987")))
        << "an X server runs on display :987";
    const struct {
        const char* display; // nullptr: not set
        std::string standardError;
    } cases[] = {
        {nullptr, "Parlino needs an X11 session: cannot open the X display (none: DISPLAY is not "
                  "set).\n"},
        {":987", "Parlino needs an X11 session: cannot open the X display \":987\".\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.display ? c.display : "DISPLAY not set");
        QProcessEnvironment environment = bareEnvironment();
        if (c.display)
            environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(c.display));
        const Outcome run = runParlino({}, environment);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.standardOutput, "");
        EXPECT_EQ(run.standardError, c.standardError);
    }
}

TEST(CommandLine, AnUnknownOptionEndsWithStatusTwoBeforeTheSessionBusSeesParlino) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected()) << "the test services are not running";
    ASSERT_FALSE(bus.interface()->isServiceRegistered(serviceName).value())
        << "another Parlino runs on the tests' bus";
    QDBusServiceWatcher watcher(serviceName, bus, QDBusServiceWatcher::WatchForOwnerChange);
    int ownerChanges = 0;
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceOwnerChanged,
                     [&ownerChanges] { ++ownerChanges; });

    const Outcome run =
        runParlino({QStringLiteral("--no-such-option")}, QProcessEnvironment::systemEnvironment());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.standardOutput, "");
    EXPECT_THAT(run.standardError, HasSubstr("no-such-option"));
    EXPECT_THAT(run.standardError, HasSubstr("parlino --help"));

    // A call answered after the program ended comes after any signal about the name.
    EXPECT_FALSE(bus.interface()->isServiceRegistered(serviceName).value());
    QCoreApplication::processEvents();
    EXPECT_EQ(ownerChanges, 0) << "the program took the D-Bus name";
}

} // namespace
