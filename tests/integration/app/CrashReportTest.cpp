/*
 * Runs the crash child in a forked process with its own XDG state folder and a crash-report
 * address in its environment, then inspects what it leaves under Parlino/CrashReports. The writing
 * tests check the handler lines the child prints, and the report's file modes, contents and stack
 * frames. The sending fixture starts a loopback HTTPS server and makes the process-wide default
 * SSL configuration trust its certificate. It then runs CrashReportUpload on the folder until its
 * finished signal reports the sent and kept counts. The folder tests plant links, FIFOs,
 * subfolders and odd names beside one real report, then compare the folder before and after an
 * upload.
 */
#include "LoopbackEnvelopeServer.h"
#include "app/CrashReportFile.h"
#include "app/CrashReportUpload.h"
#include "app/SentryEnvelope.h"
#include "support/HostName.h"
#include "support/SpecialFiles.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;
using parlino::crash::CrashReportUpload;
using ::testing::HasSubstr;
using ::testing::Not;

// Read so that the child inherits this process's environment, except the two variables that
// runCrashChild replaces.
extern char** environ;

namespace {

// The key part of every loopback address. The first sending test expects it back as
// sentry_key=childkey in the x-sentry-auth header.
constexpr char kLoopbackDsnKey[] = "childkey";

struct ChildEnd {
    int signal = 0; // the signal that ended the child, 0 when it exited
    // Everything the child printed to stdout, read back from a file in the state folder.
    std::string output;
};

// Runs the crash child with `mode`, its state folder in `stateHome` and the crash-report
// address `dsn` (the environment override), and waits for it to end.
ChildEnd runCrashChild(const char* mode, const QString& stateHome, const QString& dsn) {
    // The two overrides come first. Inherited entries with the same names are skipped so the child
    // sees each variable once: 15 and 25 are the lengths of "XDG_STATE_HOME=" and
    // "PARLINO_CRASH_REPORT_DSN=".
    std::vector<std::string> variables{"XDG_STATE_HOME=" + stateHome.toStdString(),
                                       "PARLINO_CRASH_REPORT_DSN=" + dsn.toStdString()};
    for (char** entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, "XDG_STATE_HOME=", 15) != 0 &&
            std::strncmp(*entry, "PARLINO_CRASH_REPORT_DSN=", 25) != 0)
            variables.emplace_back(*entry);
    // These pointers point into the strings of `variables`, so `variables` must stay unchanged and
    // alive until execve has run.
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    // execve needs the environment array to end with a null pointer.
    envp.push_back(nullptr);
    // The output goes to a file rather than a pipe, and the parent reads it only after the child
    // has ended.
    const std::string outputPath = stateHome.toStdString() + "/child-output";
    const char* program = CRASH_REPORT_CHILD;
    char* const argv[] = {const_cast<char*>(program), const_cast<char*>(mode), nullptr};

    // The forked copy sends stdout to the output file and replaces itself with the child program.
    // If execve fails, _exit(127) ends that copy without running this process's exit handlers or
    // flushing its stdio buffers.
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDOUT_FILENO);
        ::execve(program, argv, envp.data());
        ::_exit(127);
    }
    // Only death by a signal sets `signal`; any normal exit, including 127 from a failed execve,
    // leaves it at 0.
    int status = 0;
    ::waitpid(pid, &status, 0);
    ChildEnd end;
    end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    // If the file cannot be opened, `output` stays empty and every handler expectation on it
    // fails.
    QFile output(QString::fromStdString(outputPath));
    if (output.open(QIODevice::ReadOnly))
        end.output = output.readAll().toStdString();
    QFile::remove(QString::fromStdString(outputPath));
    return end;
}

// The folder the reporter writes to under XDG_STATE_HOME; every test here assumes this layout.
QString reportsDir(const QString& stateHome) {
    return stateHome + QStringLiteral("/Parlino/CrashReports");
}

// Counts only regular files matching *.crash, in QDir's default name order.
QStringList reportFiles(const QString& stateHome) {
    QStringList files;
    for (const QFileInfo& info :
         QDir(reportsDir(stateHome)).entryInfoList({QStringLiteral("*.crash")}, QDir::Files))
        files.append(info.filePath());
    return files;
}

// Returns only the permission bits, for example 0700 for a private folder. If stat fails, the
// zeroed struct gives 0, which matches none of the expected modes.
mode_t modeOf(const QString& path) {
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 0777;
}

QString loopbackDsn(quint16 port) {
    return QStringLiteral("https://%1@127.0.0.1:%2/42")
        .arg(QLatin1String(kLoopbackDsnKey))
        .arg(port);
}

// One way to crash: the argument the child gets, the signal it must die of, and a function that
// must appear among the report's frames.
struct CrashCase {
    const char* mode;
    int signal;
    const char* failedIn; // a function the stack names (abort() ends its caller's frame, so the
                          // return address past it names no symbol)
};

class CrashReportWriting : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CrashReportWriting, WithAnAddressTheCrashLeavesAPrivateReportWithTheStackAndNoHostName) {
    QTemporaryDir state;
    const ChildEnd end = runCrashChild(GetParam().mode, state.path(), loopbackDsn(9));

    // Writing the report must not change how the process ends: it must still die of the same
    // signal.
    EXPECT_EQ(end.signal, GetParam().signal) << "the process still dies of its signal";
    for (const char* name : {"SIGSEGV", "SIGABRT", "SIGBUS", "SIGFPE", "SIGILL"})
        EXPECT_THAT(end.output, HasSubstr(std::string("handler ") + name + " 1"));
    const QStringList files = reportFiles(state.path());
    // Exactly one report per crash, in a folder only the owner can enter (0700) and a file only
    // the owner can read or write (0600).
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(modeOf(reportsDir(state.path())), 0700u);
    EXPECT_EQ(modeOf(files[0]), 0600u);

    QFile file(files[0]);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The report must not contain this machine's host name.
    EXPECT_FALSE(parlino::testing::mentionsHostName(text));
    const auto report = parlino::crash::parseCrashReport(text);
    ASSERT_TRUE(report) << text.toStdString();
    EXPECT_EQ(report->signal, GetParam().signal);
    EXPECT_FALSE(report->release.isEmpty());
    // Allows ten minutes between the crash and this check, room for a slow run.
    EXPECT_NEAR(double(report->timestampSeconds), double(QDateTime::currentSecsSinceEpoch()), 600);
    // The file is named after the event id plus ".crash"; the folder tests rely on this when they
    // plant names of their own.
    EXPECT_TRUE(files[0].endsWith(QString::fromLatin1(report->eventId) + QStringLiteral(".crash")));
    QStringList functions;
    for (const auto& frame : report->frames)
        functions.append(frame.function);
    EXPECT_TRUE(functions.contains(QLatin1String(GetParam().failedIn))) << text.toStdString();
    EXPECT_TRUE(functions.contains(QStringLiteral("main"))) << text.toStdString();
}

// The name generator makes the two instances end in "segv" and "abort".
INSTANTIATE_TEST_SUITE_P(Signals, CrashReportWriting,
                         ::testing::Values(CrashCase{"segv", SIGSEGV, "crashOnPurpose"},
                                           CrashCase{"abort", SIGABRT, "abort"}),
                         [](const auto& info) { return std::string(info.param.mode); });

// With an empty address, or one that still holds a placeholder, no handler may be installed. The
// child must still crash, and not even the Parlino folder may be created.
TEST(CrashReportWithoutAddress, NothingIsInstalledAndNothingWritten) {
    // No address, and one whose build variable was never expanded.
    for (const QString& dsn : {QString(), QStringLiteral("$(CRASH_REPORT_DSN)"),
                               QStringLiteral("https://k@127.0.0.1/${PROJECT}")}) {
        SCOPED_TRACE(dsn.toStdString());
        QTemporaryDir state;
        const ChildEnd end = runCrashChild("segv", state.path(), dsn);
        EXPECT_NE(end.signal, 0) << "the child crashed";
        for (const char* name : {"SIGSEGV", "SIGABRT", "SIGBUS", "SIGFPE", "SIGILL"})
            EXPECT_THAT(end.output, HasSubstr(std::string("handler ") + name + " 0"));
        EXPECT_FALSE(QDir(state.path() + QStringLiteral("/Parlino")).exists());
    }
}

// Reports made by the crash child, sent to the loopback HTTPS server.
class CrashReportSending : public ::testing::Test {
protected:
    // Adding the server's self-signed certificate to the default SSL configuration lets the
    // upload's HTTPS requests reach it. The change applies to the whole test process.
    void SetUp() override {
        ASSERT_TRUE(m_certificates.isValid() && m_state.isValid());
        m_server =
            std::make_unique<parlino::testing::LoopbackEnvelopeServer>(m_certificates.path());
        ASSERT_TRUE(m_server->isListening());
        QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
        trusting.addCaCertificate(m_server->certificate());
        QSslConfiguration::setDefaultConfiguration(trusting);
    }

    // A real report left by a crash.
    QString crash() {
        // The child's exit is not checked here; callers check instead that a report file appeared.
        runCrashChild("segv", m_state.path(), loopbackDsn(m_server->port()));
        const QStringList files = reportFiles(m_state.path());
        // Takes the last file in name order; in the fixtures that use this, it is the only report
        // in the folder.
        return files.isEmpty() ? QString() : files.last();
    }

    // Sends what waits in the folder; returns (sent, kept).
    std::pair<int, int> send(CrashReportUpload::Limits limits = {}) {
        // The same address the child was given, so the upload sends to this fixture's server.
        const auto dsn = parlino::crash::parseSentryDsn(loopbackDsn(m_server->port()));
        EXPECT_TRUE(dsn);
        // "9.9.9" shows up as the client version in the x-sentry-auth header, as the first sending
        // test checks.
        CrashReportUpload upload(reportsDir(m_state.path()), *dsn, QStringLiteral("9.9.9"), limits);
        // Filled by the finished signal. If it never arrives, (-1, -1) is returned, which matches
        // no expected pair.
        std::optional<std::pair<int, int>> result;
        QObject::connect(&upload, &CrashReportUpload::finished,
                         [&](int sent, int kept) { result.emplace(sent, kept); });
        upload.start();
        EXPECT_TRUE(parlino::testing::waitUntil([&] { return result.has_value(); }));
        return result.value_or(std::pair(-1, -1));
    }

    QTemporaryDir m_certificates;
    QTemporaryDir m_state;
    std::unique_ptr<parlino::testing::LoopbackEnvelopeServer> m_server;
};

TEST_F(CrashReportSending, AnAcceptedReportArrivesAsAnEnvelopeAndIsDeleted) {
    const QString path = crash();
    ASSERT_FALSE(path.isEmpty());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto report = parlino::crash::parseCrashReport(file.readAll());
    file.close();
    ASSERT_TRUE(report);

    // One report sent, none kept, and a report that was sent is deleted from the folder.
    EXPECT_EQ(send(), std::pair(1, 0));
    EXPECT_FALSE(QFile::exists(path));

    ASSERT_EQ(m_server->requests().size(), 1);
    const auto& request = m_server->requests()[0];
    EXPECT_EQ(request.method, "POST");
    // The envelope endpoint is built from project 42, the last part of the address.
    EXPECT_EQ(request.path, "/api/42/envelope/");
    EXPECT_EQ(request.headers.value("content-type"), "application/x-sentry-envelope");
    EXPECT_EQ(request.headers.value("x-sentry-auth"),
              "Sentry sentry_version=7, sentry_key=childkey, sentry_client=parlino/9.9.9");
    EXPECT_FALSE(parlino::testing::mentionsHostName(request.body));

    // Envelope header, item header, event.
    const QList<QByteArray> lines = request.body.split('\n');
    ASSERT_GE(lines.size(), 3);
    const QJsonObject envelope = QJsonDocument::fromJson(lines[0]).object();
    const QJsonObject item = QJsonDocument::fromJson(lines[1]).object();
    const QJsonObject event = QJsonDocument::fromJson(lines[2]).object();
    EXPECT_EQ(envelope.value(QStringLiteral("event_id")).toString().toLatin1(), report->eventId);
    EXPECT_EQ(item.value(QStringLiteral("type")).toString(), QStringLiteral("event"));
    // The item header's length must equal the event line's size in bytes.
    EXPECT_EQ(item.value(QStringLiteral("length")).toInt(), lines[2].size());
    EXPECT_EQ(event.value(QStringLiteral("event_id")).toString().toLatin1(), report->eventId);
    EXPECT_EQ(event.value(QStringLiteral("release")).toString(), report->release);
    EXPECT_EQ(event.value(QStringLiteral("environment")).toString(), QStringLiteral("production"));
    EXPECT_EQ(event.value(QStringLiteral("level")).toString(), QStringLiteral("fatal"));
    // None of these fields may be sent, whatever else the event holds.
    for (const char* absent : {"server_name", "user", "breadcrumbs", "contexts", "spans"})
        EXPECT_FALSE(event.contains(QLatin1String(absent))) << absent;
    const QJsonObject exception = event.value(QStringLiteral("exception"))
                                      .toObject()
                                      .value(QStringLiteral("values"))
                                      .toArray()
                                      .first()
                                      .toObject();
    EXPECT_EQ(exception.value(QStringLiteral("type")).toString(), QStringLiteral("SIGSEGV"));
    const QJsonArray frames = exception.value(QStringLiteral("stacktrace"))
                                  .toObject()
                                  .value(QStringLiteral("frames"))
                                  .toArray();
    ASSERT_FALSE(frames.isEmpty());
    // Outermost first: main comes before the function that failed.
    qsizetype mainAt = -1, failedAt = -1;
    for (qsizetype i = 0; i < frames.size(); ++i) {
        const QString function = frames[i].toObject().value(QStringLiteral("function")).toString();
        if (function == QLatin1String("main"))
            mainAt = i;
        if (function == QLatin1String("crashOnPurpose"))
            failedAt = i;
    }
    EXPECT_GE(mainAt, 0);
    EXPECT_GT(failedAt, mainAt);
}

// A 503 and a 307 both leave the report kept (0 sent, 1 kept). The server sees exactly two
// requests, so /elsewhere/ was never fetched. A later 200 sends the report and deletes it.
TEST_F(CrashReportSending, AReportTheServerDidNotAcceptStaysForALaterLaunch) {
    const QString path = crash();
    ASSERT_FALSE(path.isEmpty());
    // A refusal, and a redirect, which is not followed.
    m_server->answerWith(503);
    EXPECT_EQ(send(), std::pair(0, 1));
    m_server->answerWith(307, {"Location: /elsewhere/"});
    EXPECT_EQ(send(), std::pair(0, 1));
    EXPECT_EQ(m_server->requests().size(), 2);
    EXPECT_TRUE(QFile::exists(path));

    m_server->answerWith(200);
    EXPECT_EQ(send(), std::pair(1, 0));
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(CrashReportSending, ReportsBeyondTheLimitsAreDroppedUnsent) {
    const QString model = crash();
    ASSERT_FALSE(model.isEmpty());
    QFile modelFile(model);
    ASSERT_TRUE(modelFile.open(QIODevice::ReadOnly));
    const QByteArray text = modelFile.readAll();
    modelFile.close();
    const QByteArray modelId = parlino::crash::parseCrashReport(text)->eventId;
    // Copies of the real report under other ids, each a minute older than the one before; the
    // last is older than the age limit. A file named as a report that is no report is dropped
    // too.
    const QDateTime now = QDateTime::currentDateTime();
    // Id i is the digit i repeated to 32 characters, for example 32 zeros for copy 0. Copy i is
    // made i+1 minutes old; copy 4 is two days old.
    for (int i = 0; i < 5; ++i) {
        const QByteArray id = QByteArray::number(i).repeated(32).left(32);
        QFile copy(reportsDir(m_state.path()) + '/' + QString::fromLatin1(id) + ".crash");
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write(QByteArray(text).replace(modelId, id));
        copy.flush();
        // The time is set through the open file after its contents are flushed.
        copy.setFileTime(i == 4 ? now.addDays(-2) : now.addSecs(-60 * (i + 1)),
                         QFileDevice::FileModificationTime);
    }
    QFile junk(reportsDir(m_state.path()) + '/' + QString(32, QLatin1Char('f')) + ".crash");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a report");
    junk.close();

    CrashReportUpload::Limits limits;
    limits.maxReports = 4;
    limits.maxAge = 24h;
    // Newest four: the crash, junk (dropped as unreadable), copies 0 and 1; copies 2 and 3 are
    // too many, copy 4 too old.
    EXPECT_EQ(send(limits), std::pair(3, 0));
    // An empty folder with 0 kept shows that the dropped copies and the junk file were deleted,
    // not kept for a later launch.
    EXPECT_TRUE(reportFiles(m_state.path()).isEmpty());
    EXPECT_EQ(m_server->requests().size(), 3);
}

// The reports folder of the fixture's state folder: nothing in it but what the reporter wrote,
// nothing outside it, is ever read, sent or removed.
class CrashReportFolder : public CrashReportSending {
protected:
    // Each folder test starts with one real report from the child. Its bytes serve as a template,
    // and its path is used to check that it alone is sent.
    void SetUp() override {
        CrashReportSending::SetUp();
        ASSERT_TRUE(m_outside.isValid());
        const QString real = crash();
        ASSERT_FALSE(real.isEmpty());
        QFile file(real);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        m_report = file.readAll();
        m_realReport = real;
    }

    // The report under another event id.
    QByteArray reportWithId(const QByteArray& id) const {
        // Replaces every occurrence of the id, so a copy written under nameOf(id) names the same
        // id in its file name and its contents.
        const QByteArray ownId = parlino::crash::parseCrashReport(m_report)->eventId;
        return QByteArray(m_report).replace(ownId, id);
    }
    static QString nameOf(const QByteArray& id) { return QString::fromLatin1(id) + ".crash"; }

    static void write(const QString& path, const QByteArray& contents) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(contents);
    }
    static void link(const QString& target, const QString& path) {
        ASSERT_EQ(
            ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()),
            0)
            << path.toStdString();
    }
    // Every entry of `folder` (links not followed) with what it holds, to compare before and
    // after.
    static QMap<QString, QByteArray> entries(const QString& folder) {
        // Links are recorded by their target and never opened. Entries that are neither links nor
        // files, such as folders and FIFOs, are recorded as "special", so listing them never opens
        // a FIFO. Hidden and System make dot files and FIFOs count too.
        QMap<QString, QByteArray> found;
        for (const QFileInfo& info : QDir(folder).entryInfoList(
                 QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            QByteArray holds = "special";
            if (info.isSymLink()) {
                holds = "link to " + QFile::encodeName(info.symLinkTarget());
            } else if (info.isFile()) {
                QFile file(info.filePath());
                holds = file.open(QIODevice::ReadOnly) ? file.readAll() : "unreadable";
            }
            found.insert(info.fileName(), holds);
        }
        return found;
    }

    QTemporaryDir m_outside;
    QByteArray m_report;
    QString m_realReport;
};

// A valid report name in the reports folder links to a report outside it. Only the real report may
// go out, the link must stay, and the outside folder must be left as it was.
TEST_F(CrashReportFolder, ALinkToAReportElsewhereIsNeitherSentNorRemoved) {
    const QByteArray id = QByteArray("a").repeated(32);
    write(m_outside.filePath(nameOf(id)), reportWithId(id));
    link(m_outside.filePath(nameOf(id)), reportsDir(m_state.path()) + '/' + nameOf(id));
    const auto outsideBefore = entries(m_outside.path());

    EXPECT_EQ(send(), std::pair(1, 0)); // the real report only
    ASSERT_EQ(m_server->requests().size(), 1);
    EXPECT_THAT(m_server->requests()[0].body.toStdString(), Not(HasSubstr(id.toStdString())));
    EXPECT_FALSE(QFile::exists(m_realReport));
    EXPECT_TRUE(QFileInfo(reportsDir(m_state.path()) + '/' + nameOf(id)).isSymLink());
    EXPECT_EQ(entries(m_outside.path()), outsideBefore);
}

TEST_F(CrashReportFolder, AFolderThatIsALinkIsNotFollowed) {
    // Another program's reports, one unreadable, and a file of its own, behind a link that stands
    // where the reports folder was.
    const QByteArray id = QByteArray("b").repeated(32);
    write(m_outside.filePath(nameOf(id)), reportWithId(id));
    write(m_outside.filePath(nameOf(QByteArray("c").repeated(32))), "not a report");
    write(m_outside.filePath(QStringLiteral("notes.txt")), "keep me");
    const QString folder = reportsDir(m_state.path());
    ASSERT_TRUE(QDir(folder).removeRecursively());
    link(m_outside.path(), folder);
    const auto outsideBefore = entries(m_outside.path());

    // Nothing sent and nothing kept: the upload must not treat the linked folder's files as
    // reports.
    EXPECT_EQ(send(), std::pair(0, 0));
    EXPECT_TRUE(m_server->requests().isEmpty());
    EXPECT_EQ(entries(m_outside.path()), outsideBefore);
    EXPECT_TRUE(QFileInfo(folder).isSymLink());
}

// Beside the real report sit a FIFO and a folder, both with valid report names, as well as
// junk.crash, notes.txt, an upper-case id, and a valid name ending in ".old".
TEST_F(CrashReportFolder, OnlyRegularFilesNamedByTheReporterAreReadOrRemoved) {
    const QString folder = reportsDir(m_state.path());
    const QString fifo = folder + '/' + nameOf(QByteArray("d").repeated(32));
    parlino::testing::makeFifo(fifo);
    ASSERT_TRUE(QDir(folder).mkdir(nameOf(QByteArray("e").repeated(32))));
    // Names the reporter never writes, one of them holding a whole report.
    write(folder + QStringLiteral("/junk.crash"), "not a report");
    write(folder + QStringLiteral("/notes.txt"), "keep me");
    write(folder + '/' + nameOf(QByteArray("A").repeated(32)),
          reportWithId(QByteArray("A").repeated(32)));
    write(folder + '/' + nameOf(QByteArray("1").repeated(32)) + ".old",
          reportWithId(QByteArray("1").repeated(32)));
    auto before = entries(folder);
    // The real report is taken out of the expected listing, since sending it must delete it.
    before.remove(QFileInfo(m_realReport).fileName());

    parlino::testing::FifoWatchdog watchdog({fifo});
    EXPECT_EQ(send(), std::pair(1, 0)); // the real report only
    EXPECT_FALSE(watchdog.fired()) << "the upload blocked on a FIFO";
    EXPECT_EQ(m_server->requests().size(), 1);
    EXPECT_FALSE(QFile::exists(m_realReport));
    EXPECT_EQ(entries(folder), before);
}

TEST(CrashReportFolderAtStart, AReportsFolderThatIsALinkTurnsReportsOff) {
    // The handler would write its report through the link, and the set-up would make the
    // link's target private.
    QTemporaryDir state, outside;
    // Only CrashReports is a link; its parent Parlino is a real folder.
    ASSERT_TRUE(QDir().mkpath(state.filePath(QStringLiteral("Parlino"))));
    // 0755 on the target, so that any change to private modes by the reporter's set-up would show.
    ASSERT_EQ(::chmod(QFile::encodeName(outside.path()).constData(), 0755), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(outside.path()).constData(),
                        QFile::encodeName(reportsDir(state.path())).constData()),
              0);
    const ChildEnd end = runCrashChild("segv", state.path(), loopbackDsn(9));
    EXPECT_NE(end.signal, 0) << "the child crashed"; // (a sanitizer may end it with its own)
    EXPECT_THAT(end.output, HasSubstr("handler SIGSEGV 0"));
    // The target must stay empty, and its mode must be unchanged.
    EXPECT_TRUE(QDir(outside.path()).isEmpty());
    EXPECT_EQ(modeOf(outside.path()), 0755u);
}

} // namespace
