#include "app/CrashReportFile.h"
#include "app/CrashReporter.h"
#include "app/SentryEnvelope.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gmock/gmock.h>

#include <csignal>

using namespace parlino::crash;

namespace {

TEST(CrashReportAddress, OnlyAPresentExpandedValueNamesAnAddress) {
    const struct {
        std::optional<QString> value;
        std::optional<QString> expected;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("$(CRASH_REPORT_DSN)"), std::nullopt},
        {QStringLiteral("https://k@host/$(PROJECT)"), std::nullopt},
        {QStringLiteral("${CRASH_REPORT_DSN}"), std::nullopt},
        {QStringLiteral("https://k@o1.example.org/7"),
         QStringLiteral("https://k@o1.example.org/7")},
        // Not trimmed: such a value is no usable address later, but it is the value.
        {QStringLiteral(" https://k@h/7 "), QStringLiteral(" https://k@h/7 ")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parlino::CrashReporter::usableDsn(c.value), c.expected)
            << c.value.value_or(QStringLiteral("<absent>")).toStdString();
}

TEST(CrashReportAddress, EnvelopeEndpointAndKeyComeFromTheAddress) {
    const struct {
        const char* dsn;
        const char* envelopeUrl; // nullptr: not a usable address
        const char* key;
    } cases[] = {
        {"https://abc123@o1.ingest.example.org/42",
         "https://o1.ingest.example.org/api/42/envelope/", "abc123"},
        {"https://abc:secret@example.org:8443/prefix/path/42",
         "https://example.org:8443/prefix/path/api/42/envelope/", "abc"},
        {"http://key@127.0.0.1:9000/5", "http://127.0.0.1:9000/api/5/envelope/", "key"},
        {"http://key@localhost/5", "http://localhost/api/5/envelope/", "key"},
        {"http://key@[::1]:9/5", "http://[::1]:9/api/5/envelope/", "key"},
        {"http://key@example.org/5", nullptr, nullptr}, // plain HTTP off the machine
        {"ftp://key@example.org/5", nullptr, nullptr},
        {"https://example.org/5", nullptr, nullptr},    // no key
        {"https://key@example.org/", nullptr, nullptr}, // no project
        {"https://key@example.org", nullptr, nullptr},
        {"not an address", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dsn);
        const auto dsn = parseSentryDsn(QString::fromLatin1(c.dsn));
        if (!c.envelopeUrl) {
            EXPECT_FALSE(dsn) << dsn->envelopeUrl.toString().toStdString();
            continue;
        }
        ASSERT_TRUE(dsn);
        EXPECT_EQ(dsn->envelopeUrl.toString(), QLatin1String(c.envelopeUrl));
        EXPECT_EQ(dsn->publicKey, QLatin1String(c.key));
        EXPECT_THAT(sentryAuthHeader(*dsn, QStringLiteral("1.2.3")).toStdString(),
                    ::testing::Not(::testing::HasSubstr("secret")));
    }
}

const QByteArray kReport = "parlino-crash-report 1\n"
                           "event_id 0123456789abcdef0123456789abcdef\n"
                           "release 0.1.0\n"
                           "timestamp 1765700000\n"
                           "signal 11\n"
                           "code 1\n"
                           "address 10\n"
                           "stack\n"
                           "/lib/x86_64-linux-gnu/libc.so.6(+0x3bfd0)[0x7f0000003bfd]\n"
                           "/opt/parlino(_ZN7parlino5crashEi+0x12) [0x55000001]\n"
                           "/opt/parlino(main+0x40) [0x55000002]\n"
                           "[0x55000003]\n";

TEST(CrashReportFile, AWholeReportReadsBackWithItsFrames) {
    const auto report = parseCrashReport(kReport);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->eventId, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(report->release, QStringLiteral("0.1.0"));
    EXPECT_EQ(report->timestampSeconds, 1765700000);
    EXPECT_EQ(report->signal, SIGSEGV);
    EXPECT_EQ(report->code, 1);
    EXPECT_EQ(report->faultAddress, 0x10u);
    ASSERT_EQ(report->frames.size(), 4);
    const StackFrame expected[] = {
        {QStringLiteral("/lib/x86_64-linux-gnu/libc.so.6"), QString(),
         QStringLiteral("0x7f0000003bfd")},
        {QStringLiteral("/opt/parlino"), QStringLiteral("parlino::crash(int)"),
         QStringLiteral("0x55000001")},
        {QStringLiteral("/opt/parlino"), QStringLiteral("main"), QStringLiteral("0x55000002")},
        {QString(), QString(), QStringLiteral("0x55000003")},
    };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(report->frames[i].object, expected[i].object) << i;
        EXPECT_EQ(report->frames[i].function, expected[i].function) << i;
        EXPECT_EQ(report->frames[i].instructionAddress, expected[i].instructionAddress) << i;
    }
}

TEST(CrashReportFile, AReportWithoutAWholeHeaderIsNotRead) {
    const QByteArray broken[] = {
        "",
        "something else\n",
        kReport.left(kReport.indexOf("stack\n")), // cut before the stack
        QByteArray(kReport).replace("event_id 0123", "event_id 01"),
        QByteArray(kReport).replace("event_id 0123", "event_id XY23"),
        QByteArray(kReport).replace("signal 11\n", ""),
        QByteArray(kReport).replace("timestamp 1765700000", "timestamp soon"),
    };
    for (const QByteArray& text : broken)
        EXPECT_FALSE(parseCrashReport(text)) << text.toStdString();
    // A stack cut short is still a report.
    EXPECT_TRUE(parseCrashReport(kReport.left(kReport.indexOf("/opt/parlino(main"))));
}

TEST(CrashReportFile, TheHomeFolderInObjectPathsBecomesATilde) {
    CrashReport report;
    for (const char* object :
         {"/home/alice/bin/parlino", "/home/alicedata/parlino", "/usr/lib/libc.so.6", ""})
        report.frames.append({QString::fromLatin1(object), QString(), QString()});
    hideHomeFolder(report, QStringLiteral("/home/alice"));
    QStringList objects;
    for (const StackFrame& frame : report.frames)
        objects.append(frame.object);
    EXPECT_EQ(objects,
              (QStringList{"~/bin/parlino", "/home/alicedata/parlino", "/usr/lib/libc.so.6", ""}));
}

TEST(SentryEnvelope, HoldsOneEventItemOfItsStatedLengthWithOutermostFrameFirst) {
    const CrashReport report = *parseCrashReport(kReport);
    const QByteArray envelope =
        sentryEnvelope(report, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC));
    const QList<QByteArray> lines = envelope.split('\n');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[3].isEmpty());
    const QJsonObject header = QJsonDocument::fromJson(lines[0]).object();
    EXPECT_EQ(header.value(QStringLiteral("event_id")).toString(),
              QStringLiteral("0123456789abcdef0123456789abcdef"));
    EXPECT_EQ(header.value(QStringLiteral("sent_at")).toString(),
              QStringLiteral("2026-01-02T03:04:05.000Z"));
    EXPECT_FALSE(header.contains(QStringLiteral("dsn")));
    const QJsonObject item = QJsonDocument::fromJson(lines[1]).object();
    EXPECT_EQ(item.value(QStringLiteral("length")).toInt(), lines[2].size());

    const QJsonObject event = QJsonDocument::fromJson(lines[2]).object();
    EXPECT_EQ(event.keys(), (QStringList{"environment", "event_id", "exception", "level",
                                         "platform", "release", "timestamp"}));
    const QJsonObject exception =
        event[QStringLiteral("exception")][QStringLiteral("values")][0].toObject();
    EXPECT_EQ(exception[QStringLiteral("value")].toString(),
              QStringLiteral("Fatal signal SIGSEGV (code 1) at address 0x10"));
    EXPECT_EQ(exception[QStringLiteral("mechanism")][QStringLiteral("handled")].toBool(true),
              false);
    const QJsonArray frames =
        exception[QStringLiteral("stacktrace")][QStringLiteral("frames")].toArray();
    ASSERT_EQ(frames.size(), 4);
    EXPECT_EQ(frames[0][QStringLiteral("instruction_addr")].toString(),
              QStringLiteral("0x55000003"));
    EXPECT_EQ(frames[1][QStringLiteral("function")].toString(), QStringLiteral("main"));
    EXPECT_EQ(frames[3][QStringLiteral("package")].toString(),
              QStringLiteral("/lib/x86_64-linux-gnu/libc.so.6"));
}

} // namespace
