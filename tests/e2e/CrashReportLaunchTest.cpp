/*
 * Checks crash reporting end to end. A Parlino killed by SIGSEGV writes one .crash file into its
 * home's report folder and sends nothing. The next launch, given the same DSN, posts that report
 * as an envelope to a loopback server, deletes the file and keeps running.
 */
#include "LoopbackEnvelopeServer.h"
#include "e2e/harness/ParlinoHome.h"
#include "e2e/harness/ParlinoProcess.h"
#include "support/HostName.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gmock/gmock.h>

#include <csignal>
#include <unistd.h>

using parlino::testing::LoopbackEnvelopeServer;
using parlino::testing::ParlinoHome;
using parlino::testing::ParlinoProcess;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// The signal is sent only after this line appears in the output, so it reaches a program that has
// got this far in starting.
const QString kRunning = QStringLiteral("Single instance: owns");

TEST(ApplicationCrashReports, AFatalSignalLeavesAReportThatTheNextLaunchSendsAndDeletes) {
    LoopbackEnvelopeServer server; // plain HTTP: allowed for a loopback address only
    ASSERT_TRUE(server.isListening());
    ParlinoHome home;
    // The DSN's user part and trailing path come back in the request: appkey as sentry_key=appkey
    // in the auth header, and 7 as the path /api/7/envelope/.
    const QString dsn = QStringLiteral("http://appkey@127.0.0.1:%1/7").arg(server.port());
    const QDir reports(home.crashReportsDir());

    {
        // Scoped to its block, so this process object is gone before the folder is read and the
        // second launch starts on the same home.
        ParlinoProcess crashing(home);
        crashing.setEnvironmentVariable(QStringLiteral("PARLINO_CRASH_REPORT_DSN"), dsn);
        ASSERT_TRUE(crashing.start());
        ASSERT_TRUE(crashing.waitForLine(kRunning)) << crashing.output().toStdString();
        ::kill(pid_t(crashing.pid()), SIGSEGV);
        ASSERT_TRUE(crashing.waitForExit());
        EXPECT_FALSE(crashing.exitedWith(0));
    }
    const QStringList files = reports.entryList({QStringLiteral("*.crash")}, QDir::Files);
    // One fatal signal leaves exactly one report.
    ASSERT_EQ(files.size(), 1);
    QFile report(reports.filePath(files[0]));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QByteArray text = report.readAll();
    EXPECT_THAT(text.toStdString(), HasSubstr("signal 11\n"));
    EXPECT_THAT(text.toStdString(), HasSubstr("stack\n"));
    EXPECT_FALSE(parlino::testing::mentionsHostName(text));
    // The crashing run sends nothing; sending is left to the next launch.
    EXPECT_TRUE(server.requests().isEmpty());

    ParlinoProcess next(home);
    next.setEnvironmentVariable(QStringLiteral("PARLINO_CRASH_REPORT_DSN"), dsn);
    ASSERT_TRUE(next.start());
    ASSERT_TRUE(next.waitForLine(QStringLiteral(".crash\" sent"))) << next.output().toStdString();
    ASSERT_EQ(server.requests().size(), 1);
    const auto& request = server.requests()[0];
    EXPECT_EQ(request.path, "/api/7/envelope/");
    EXPECT_THAT(request.headers.value("x-sentry-auth").toStdString(),
                HasSubstr("sentry_key=appkey"));
    // The event JSON is the body's third newline-separated line; with fewer lines value(2) gives
    // an empty array, so the checks below fail instead of crashing.
    const QJsonObject event = QJsonDocument::fromJson(request.body.split('\n').value(2)).object();
    // The report's file name is the event id plus .crash, which ties the sent event to the file on
    // disk.
    EXPECT_EQ(event.value(QStringLiteral("event_id")).toString() + QStringLiteral(".crash"),
              files[0]);
    EXPECT_EQ(event.value(QStringLiteral("environment")).toString(), QStringLiteral("production"));
    EXPECT_FALSE(event.contains(QStringLiteral("server_name")));
    EXPECT_FALSE(parlino::testing::mentionsHostName(request.body));
    // A sent report is deleted from the folder.
    EXPECT_TRUE(reports.entryList({QStringLiteral("*.crash")}, QDir::Files).isEmpty());
    // Sending a leftover report does not end the program.
    EXPECT_TRUE(next.isRunning());
}

} // namespace
