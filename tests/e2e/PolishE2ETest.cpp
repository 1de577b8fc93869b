// AI Polish with the real binary: the account key in the test services' Secret Service, the
// clean-up service on a loopback address, a dictation through the shortcut into a real text
// field. The service answers in time, too late, or not before the user presses Return.
#include "e2e/ParlinoE2ETest.h"

#include "cloud/AccountKeyStore.h"
#include "support/WaitFor.h"
#include "support/XtermCapture.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <X11/keysym.h>

#include <functional>
#include <optional>

using namespace std::chrono_literals;

namespace parlino::testing {
namespace {

const QString accountKey = QStringLiteral("acct-e2e-5d1f9a-secret");
const QString clientKey = QStringLiteral("e2e-client-key_1");
const QString polishingLine = QStringLiteral("Polishing...");

// The clean-up service on 127.0.0.1: reads one POST per connection and answers with the text it
// was sent, prefixed (or with `answer`, or what `answerFor` makes of the text sent, when set),
// after `answerDelay` (never while `hold`). Records each request's JSON body.
class CleanupService : public QObject {
public:
    CleanupService() {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                serve(socket);
        });
        m_server.listen(QHostAddress::LocalHost);
    }

    QString baseUrl() const {
        return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
    }

    static QString polished(const QString& text) { return QStringLiteral("Polished: ") + text; }

    std::chrono::milliseconds answerDelay{0};
    bool hold = false;
    std::optional<QString> answer;
    std::function<QString(const QString& sent)> answerFor;
    QList<QJsonObject> requests;
    QList<QByteArray> paths;

private:
    void serve(QTcpSocket* socket) {
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            qsizetype length = 0;
            for (const QByteArray& line : buffer->left(end).split('\n'))
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            if (buffer->size() < end + 4 + length)
                return;
            paths.append(buffer->left(buffer->indexOf('\n')).trimmed());
            const QJsonObject request =
                QJsonDocument::fromJson(buffer->mid(end + 4, length)).object();
            requests.append(request);
            if (hold)
                return;
            const QString sent = request.value(QStringLiteral("text")).toString();
            const QString text = answerFor ? answerFor(sent) : answer.value_or(polished(sent));
            const QByteArray body =
                QJsonDocument(QJsonObject{{QStringLiteral("text"), text},
                                          {QStringLiteral("remaining_usd"), 4.5},
                                          {QStringLiteral("monthly_allowance_usd"), 5.0}})
                    .toJson(QJsonDocument::Compact);
            const QPointer<QTcpSocket> target(socket);
            QTimer::singleShot(answerDelay, this, [target, body] {
                if (!target)
                    return;
                target->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                              "Connection: close\r\nContent-Length: " +
                              QByteArray::number(body.size()) + "\r\n\r\n" + body);
                target->disconnectFromHost();
            });
        });
    }

    QTcpServer m_server;
};

class Polish : public ParlinoE2ETest {
protected:
    void SetUp() override {
        ParlinoE2ETest::SetUp();
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            << "the test services are not running";
        // Where Parlino looks for the key: the keyring of the test services' session bus.
        ASSERT_EQ(awaitBlocking(keyring.save(accountKey)), AccountKeyStore::Storage::secretService);
        home.setSetting(QStringLiteral("cloudCleanupEnabled"), true);
        ASSERT_NO_FATAL_FAILURE(useTinyParakeet());
    }

    void TearDown() override {
        if (parlino) {
            // Nothing of the key in anything Parlino wrote, nor in its settings file.
            EXPECT_FALSE(parlino->output().contains(accountKey));
            QFile settingsFile(home.settingsPath());
            ASSERT_TRUE(settingsFile.open(QIODevice::ReadOnly));
            EXPECT_FALSE(settingsFile.readAll().contains(accountKey.toUtf8()));
        }
        awaitBlocking(keyring.clear());
        ParlinoE2ETest::TearDown();
    }

    void launchPolishing() {
        parlino = std::make_unique<ParlinoProcess>(home);
        parlino->restrictToCpus(1);
        parlino->setEnvironmentVariable(QStringLiteral("PARLINO_CLOUD_BASE_URL"),
                                        service.baseUrl());
        parlino->setEnvironmentVariable(QStringLiteral("PARLINO_CLOUD_CLIENT_KEY"), clientKey);
        ASSERT_TRUE(parlino->start());
        ASSERT_TRUE(parlino->waitForLine(QStringLiteral("AI Polish is available"))) << output();
        ASSERT_TRUE(parlino->waitForStatus(readyLine)) << parlino->currentStatus().toStdString();
    }

    // Records a sentence and stops; returns at the stop.
    void dictate() {
        SpokenAudio speech(QStringLiteral("Please tidy up what I said here."));
        ASSERT_NO_FATAL_FAILURE(startDictating(speech));
        ASSERT_TRUE(speech.waitPlayed());
        pressShortcut();
    }

    // The local text the service was sent.
    QString sentText() const {
        return service.requests.isEmpty()
                   ? QString()
                   : service.requests.first().value(QStringLiteral("text")).toString();
    }

    AccountKeyStore keyring;
    CleanupService service;
};

TEST_F(Polish, AnAnswerInTimeArrivesPolishedInTheField) {
    ASSERT_NO_FATAL_FAILURE(launchPolishing());
    ASSERT_NO_FATAL_FAILURE(dictate());
    ASSERT_TRUE(waitUntil([&] { return !target.text().isEmpty(); }, 90s)) << "no text arrived";
    ASSERT_TRUE(parlino->waitForStatus(readyLine)) << parlino->currentStatus().toStdString();

    ASSERT_EQ(service.requests.size(), 1);
    const QJsonObject& request = service.requests.first();
    EXPECT_EQ(service.paths.first(), "POST /api/v1/parlino/cleanup HTTP/1.1");
    EXPECT_EQ(request.value(QStringLiteral("license_key")).toString(), accountKey);
    EXPECT_FALSE(request.value(QStringLiteral("device_id")).toString().isEmpty());
    const QString local = sentText();
    ASSERT_FALSE(local.isEmpty());
    const QString polished = CleanupService::polished(local);
    EXPECT_EQ(waitForValue([&] { return target.text(); }, polished), polished);
    const QStringList history{polished, local};
    EXPECT_EQ(waitForValue([&] { return home.history(); }, history), history);
    EXPECT_EQ(waitForValue(clipboardText, polished), polished);
}

TEST_F(Polish, ASlowServiceLeavesTheLocalTextAfterTheDeadline) {
    // Later than the 3 s deadline, sooner than the client's 6 s idle time-out.
    service.answerDelay = 4500ms;
    ASSERT_NO_FATAL_FAILURE(launchPolishing());
    ASSERT_NO_FATAL_FAILURE(dictate());
    ASSERT_TRUE(waitUntil([&] { return !target.text().isEmpty(); }, 90s)) << "no text arrived";
    ASSERT_EQ(service.requests.size(), 1);
    EXPECT_EQ(waitForValue([&] { return target.text(); }, sentText()), sentText());
    EXPECT_EQ(waitForValue([&] { return home.history(); }, QStringList{sentText()}),
              QStringList{sentText()});
    // The late answer still counts towards the figures, and changes no text.
    ASSERT_TRUE(parlino->waitForLine(QStringLiteral("status=200"))) << output();
    ASSERT_TRUE(parlino->waitForStatus(readyLine)) << parlino->currentStatus().toStdString();
    EXPECT_EQ(target.text(), sentText());
    EXPECT_EQ(home.history(), QStringList{sentText()});
}

TEST_F(Polish, ReturnWhilePolishingDeliversTheLocalTextAtOnce) {
    service.hold = true; // the service never answers
    ASSERT_NO_FATAL_FAILURE(launchPolishing());
    const qsizetype from = parlino->mark();
    ASSERT_NO_FATAL_FAILURE(dictate());
    ASSERT_TRUE(parlino->waitForStatus(polishingLine)) << parlino->currentStatus().toStdString();
    keys.tap(XK_Return);
    ASSERT_TRUE(parlino->waitForLine(QStringLiteral("Cloud polish skipped"), from)) << output();
    ASSERT_TRUE(waitUntil([&] { return !target.text().isEmpty(); }, 90s)) << "no text arrived";
    EXPECT_EQ(waitForValue([&] { return target.text(); }, sentText()), sentText());
    EXPECT_EQ(waitForValue([&] { return home.history(); }, QStringList{sentText()}),
              QStringList{sentText()});
    ASSERT_TRUE(parlino->waitForStatus(readyLine)) << parlino->currentStatus().toStdString();
    // The deadline passed without a second delivery.
    EXPECT_THAT(parlino->statusLines(from), ::testing::Contains(polishingLine));
}

TEST_F(Polish, AHostileAnswerReachesATerminalAsOneLineOfText) {
    // Control characters, a bidirectional override, and a line break that a terminal would take
    // for Enter, running the second line as a command.
    service.answer = QStringLiteral("\x1b\aHello\b there.\x7f\r\n") + QChar(0x202E) +
                     QStringLiteral("echo X") + QChar(0x85) + QChar(0x1b) + QChar(0);
    const QString clean = QStringLiteral("Hello there.\necho X");
    const QByteArray oneLine = "Hello there. echo X";
    XtermCapture xterm;
    ASSERT_TRUE(xterm.start()) << "xterm did not start";
    ASSERT_TRUE(xterm.focus());
    ASSERT_NO_FATAL_FAILURE(launchPolishing());
    ASSERT_NO_FATAL_FAILURE(dictate());
    ASSERT_TRUE(waitUntil([&] { return home.history().size() == 2; }, 90s)) << output();
    ASSERT_TRUE(parlino->waitForStatus(readyLine)) << parlino->currentStatus().toStdString();

    EXPECT_EQ(xterm.waitForBytes(oneLine.size()), oneLine);
    EXPECT_EQ(home.history(), (QStringList{clean, sentText()}));
    EXPECT_EQ(waitForValue(clipboardText, clean), clean);
    // Nothing followed the line: no Enter, no stray character.
    EXPECT_TRUE(parlino->waitForLine(QStringLiteral("Shift+Insert simulated"))) << output();
    EXPECT_EQ(xterm.received(), oneLine);
}

// A line break of the answer, typed, would be Return: in a remote desktop whose remote window is
// a terminal, it runs the line before it as a command. Typed text gets spaces in its place.
const QString twoLines = QStringLiteral("Hello there.\necho X");
const QString oneLine = QStringLiteral("Hello there. echo X");

TEST_F(Polish, ARemoteDesktopViewerGetsTheAnswerTypedAsOneLine) {
    service.answer = twoLines;
    // A VNC viewer's window class; the terminal shows what the remote side would receive.
    XtermCapture viewer;
    ASSERT_TRUE(viewer.start({QStringLiteral("-name"), QStringLiteral("vncviewer"),
                              QStringLiteral("-class"), QStringLiteral("Vncviewer")}))
        << "xterm did not start";
    ASSERT_TRUE(viewer.focus());
    ASSERT_NO_FATAL_FAILURE(launchPolishing());
    ASSERT_NO_FATAL_FAILURE(dictate());
    ASSERT_TRUE(waitUntil([&] { return home.history().size() == 2; }, 90s)) << output();
    ASSERT_TRUE(parlino->waitForStatus(readyLine)) << parlino->currentStatus().toStdString();

    EXPECT_EQ(QString::fromUtf8(viewer.waitForBytes(oneLine.size())), oneLine);
    // Nothing followed the line: no Return, no stray character.
    ASSERT_TRUE(parlino->waitForLine(QStringLiteral("Typed 19 characters via keyboard events")))
        << output();
    EXPECT_EQ(QString::fromUtf8(viewer.received()), oneLine);
    EXPECT_EQ(home.history(), (QStringList{twoLines, sentText()}));
    EXPECT_EQ(waitForValue(clipboardText, twoLines), twoLines);
}

TEST_F(Polish, TheTypingMethodTypesTheAnswersLineBreaksAsSpaces) {
    home.setSetting(QStringLiteral("pasteMode"), QStringLiteral("typeText"));
    service.answer = twoLines;
    ASSERT_NO_FATAL_FAILURE(launchPolishing());
    ASSERT_NO_FATAL_FAILURE(dictate());
    ASSERT_TRUE(waitUntil([&] { return home.history().size() == 2; }, 90s)) << output();
    ASSERT_TRUE(parlino->waitForLine(QStringLiteral("Typed 19 characters via keyboard events")))
        << output();
    // A typed Return would not show in the field: the space between the lines would be missing.
    EXPECT_EQ(waitForValue([&] { return target.text(); }, oneLine), oneLine);
    EXPECT_EQ(waitForValue(clipboardText, twoLines), twoLines);
}

TEST_F(Polish, AnAnswerFarLongerThanTheTranscriptLeavesTheLocalText) {
    // Nearly a mebibyte for one sentence: typed, it would have run for hours.
    service.answer = QStringLiteral("All work and no play. ").repeated(45000);
    ASSERT_NO_FATAL_FAILURE(launchPolishing());
    ASSERT_NO_FATAL_FAILURE(dictate());
    ASSERT_TRUE(waitUntil([&] { return !target.text().isEmpty(); }, 90s)) << "no text arrived";
    ASSERT_EQ(service.requests.size(), 1);
    EXPECT_EQ(waitForValue([&] { return target.text(); }, sentText()), sentText());
    EXPECT_TRUE(parlino->waitForLine(QStringLiteral("AI polish answer refused: 989999 characters")))
        << output();
    EXPECT_TRUE(
        parlino->waitForLine(QStringLiteral("Cloud cleanup failed; using local transcript")))
        << output();
    ASSERT_TRUE(parlino->waitForStatus(readyLine)) << parlino->currentStatus().toStdString();
    EXPECT_EQ(home.history(), QStringList{sentText()});
    EXPECT_EQ(waitForValue(clipboardText, sentText()), sentText());
}

TEST_F(Polish, EscapeStopsATypingThatRuns) {
    home.setSetting(QStringLiteral("pasteMode"), QStringLiteral("typeText"));
    // As long as an answer may be: the sent text over and over, twice its length and 200 more.
    service.answerFor = [](const QString& sent) {
        const qsizetype length = 2 * sent.size() + 200;
        return (sent + QLatin1Char(' '))
            .repeated(length / (sent.size() + 1) + 1)
            .left(length)
            .trimmed();
    };
    ASSERT_NO_FATAL_FAILURE(launchPolishing());
    ASSERT_NO_FATAL_FAILURE(dictate());
    // Typing runs: at 5 ms a character at best, the rest takes seconds more.
    ASSERT_TRUE(waitUntil([&] { return target.text().size() >= 20; }, 90s)) << "no text arrived";

    // Held as a finger holds it, until Parlino has seen it.
    const qsizetype from = parlino->mark();
    keys.press(XK_Escape);
    const bool stopped =
        parlino->waitForLine(QStringLiteral("Typing stopped by Escape after"), from);
    keys.release(XK_Escape);
    ASSERT_TRUE(stopped) << output();
    ASSERT_TRUE(parlino->waitForStatus(readyLine)) << parlino->currentStatus().toStdString();

    // A marker typed now arrives after anything Parlino sent; Escape itself reached no one.
    keys.tap(XK_backslash);
    ASSERT_TRUE(waitUntil([&] { return target.text().endsWith(QLatin1Char('\\')); }));
    const QString typed = target.text().chopped(1);
    const QString polished = service.answerFor(sentText());
    EXPECT_TRUE(polished.startsWith(typed)) << typed.toStdString();
    EXPECT_LT(typed.size(), polished.size());
    // The whole text is where a stop leaves it: on the clipboard and in the history.
    EXPECT_EQ(home.history(), (QStringList{polished, sentText()}));
    EXPECT_EQ(waitForValue(clipboardText, polished), polished);
    EXPECT_THAT(parlino->statusLines(from),
                ::testing::Not(::testing::Contains(QStringLiteral("Recording cancelled"))));
}

} // namespace
} // namespace parlino::testing
