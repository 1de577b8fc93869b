// The clean-up client against a loopback HTTPS server: the request on the wire, every kind of
// answer, redirects, the body limit, time-outs and cancellation.
#include "cloud/CloudCleanupClient.h"
#include "cloud/CloudCleanupError.h"
#include "common/SerialExecutor.h"
#include "fakes/FakeClock.h"
#include "https/LoopbackHttpsServer.h"
#include "support/LogCapture.h"
#include "support/WaitFor.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QThread>

#include <gmock/gmock.h>

#include <optional>

using namespace std::chrono_literals;
using namespace parlino;
using namespace parlino::testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// These are fixed values, so expectNoSecretLogged() can search the log for the client and license
// keys literally, and the body check can expect the license key and device id byte for byte.
constexpr char kClientKey[] = "Zk3-_q9XbT2mVw8LcR5yHn0JpA4sE7uDgK1iOaF6eQz";
constexpr char kLicenseKey[] = "license-7f3a9c";
constexpr char kDeviceId[] = "A18F7ACF-0072-4F14-9187-061B3F89636B";
// Only log lines of this category are checked.
constexpr char kCategory[] = "com.parlino.app.AI Polish";

// How one call ended.
struct Outcome {
    // After outcomeOf() at most one of these is set. An exception of any other type leaves
    // outcomeOf() instead.
    std::optional<CloudCleanupResult> result;
    std::optional<CloudCleanupError> rejection;
    std::optional<CloudTransportError> transport;
    std::optional<QString> decoding;
};

// Blocks until the task ends and sorts its ending into the matching field. For a decoding error
// only its description is kept.
Outcome outcomeOf(QCoro::Task<CloudCleanupResult>& task) {
    Outcome outcome;
    try {
        outcome.result = awaitBlocking(task);
    } catch (const CloudCleanupError& error) {
        outcome.rejection = error;
    } catch (const CloudTransportError& error) {
        outcome.transport = error;
    } catch (const CloudDecodingError& error) {
        outcome.decoding = error.description();
    }
    return outcome;
}

// Content-Type goes first, ahead of any extra headers a case adds.
HttpResponse json(int status, const char* reason, QByteArray body, HttpHeaders headers = {}) {
    headers.prepend({"Content-Type", "application/json"});
    return HttpResponse{status, reason, headers, std::move(body)};
}

class CloudCleanupClientTest : public ::testing::Test {
protected:
    // Resolves the service config from the loopback server's base URL and the client key. It uses
    // EXPECT rather than ASSERT because the function must still return a client.
    CloudCleanupClient clientWith(Clock& clock = systemClock(),
                                  CloudCleanupClient::Timeouts timeouts = {}) {
        const CloudServiceConfig config = CloudServiceConfig::resolve(
            m_server.baseUrl().toString(), QString::fromLatin1(kClientKey));
        EXPECT_TRUE(config.isAvailable());
        return CloudCleanupClient(config, QStringLiteral("Parlino/v1.0.0"), clock, timeouts);
    }
    // Builds a fresh client on the system clock with default time-outs for each call.
    Outcome polish(const QString& text = QStringLiteral("um so hello there")) {
        auto task = clientWith().cleanup(text, QString::fromLatin1(kLicenseKey),
                                         QString::fromLatin1(kDeviceId));
        return outcomeOf(task);
    }
    // No line of the AI Polish log names a secret.
    void expectNoSecretLogged() const {
        for (const std::string& line : m_log.lines(kCategory)) {
            EXPECT_THAT(line, ::testing::Not(HasSubstr(kClientKey)));
            EXPECT_THAT(line, ::testing::Not(HasSubstr(kLicenseKey)));
        }
    }

    LogCapture m_log;
    LoopbackHttpsServer m_server;
};

TEST_F(CloudCleanupClientTest, SendsOnePostWithItsHeadersInOrderAndACompactBody) {
    m_server.enqueue(json(200, "OK", R"({"text":"Hello there.","remaining_usd":4.5})"));
    // Quotes, a line break and non-ASCII text check the JSON encoding. The expected body shows the
    // quote and newline escaped and the non-ASCII text left as raw UTF-8. The fields appear in the
    // order text, license_key, device_id, with no spaces.
    const Outcome outcome = polish(QString::fromUtf8("Er sagte \"hallo\"\nund ging — ü"));
    ASSERT_TRUE(outcome.result);

    ASSERT_EQ(m_server.requests().size(), 1);
    const HttpRequest& request = m_server.requests().front();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/api/v1/parlino/cleanup");
    EXPECT_EQ(request.body, QByteArray(R"({"text":"Er sagte \"hallo\"\nund ging — ü",)"
                                       R"("license_key":"license-7f3a9c",)"
                                       R"("device_id":"A18F7ACF-0072-4F14-9187-061B3F89636B"})"));
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("X-Api-Key"), kClientKey);
    EXPECT_EQ(request.header("User-Agent"), "Parlino/v1.0.0");
    // The three headers go out in this order (the network layer adds its own around them).
    QList<QByteArray> ours;
    // headerNames() also holds the network layer's headers, so only these three are kept, in their
    // order on the wire.
    for (const QByteArray& name : request.headerNames())
        if (name == "Content-Type" || name == "X-Api-Key" || name == "User-Agent")
            ours.append(name);
    EXPECT_EQ(ours, (QList<QByteArray>{"Content-Type", "X-Api-Key", "User-Agent"}));

    // There must be exactly one log line: the timing line of the 200 answer.
    EXPECT_THAT(m_log.lines(kCategory),
                ElementsAre(StartsWith("info: AI polish timing status=200 roundTripMs=")));
    expectNoSecretLogged();
}

// kind picks which Outcome field the test checks. The defaults let a case name just its kind, as
// {Expected::invalidResponse} does.
struct Expected {
    enum Kind { result, rejected, invalidResponse, unavailable, decodingError } kind;
    QString text; // result text, or the rejection's message
    double remainingUSD = 0;
    std::optional<double> allowanceUSD;
    std::optional<QString> code;
};

// name becomes the test's name suffix through the lambda at the end of each table.
struct AnswerCase {
    const char* name;
    HttpResponse response;
    Expected expected;
};

class CloudCleanupAnswers : public CloudCleanupClientTest,
                            public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(CloudCleanupAnswers, MapToTheirResultOrError) {
    const AnswerCase& c = GetParam();
    m_server.enqueue(c.response);
    const Outcome outcome = polish();
    const Expected& expected = c.expected;
    switch (expected.kind) {
    case Expected::result:
        ASSERT_TRUE(outcome.result);
        EXPECT_EQ(outcome.result->text, expected.text);
        EXPECT_EQ(outcome.result->remainingUSD, expected.remainingUSD);
        EXPECT_EQ(outcome.result->monthlyAllowanceUSD, expected.allowanceUSD);
        // Every successful result carries timing.
        EXPECT_TRUE(outcome.result->timing);
        break;
    case Expected::rejected:
        ASSERT_TRUE(outcome.rejection);
        EXPECT_EQ(outcome.rejection->kind(), CloudCleanupError::Kind::rejected);
        EXPECT_EQ(outcome.rejection->description(), expected.text);
        EXPECT_EQ(outcome.rejection->code(), expected.code);
        break;
    case Expected::invalidResponse:
        ASSERT_TRUE(outcome.rejection);
        EXPECT_EQ(outcome.rejection->kind(), CloudCleanupError::Kind::invalidResponse);
        EXPECT_EQ(outcome.rejection->description(),
                  QStringLiteral("The cloud returned an unreadable response."));
        break;
    case Expected::unavailable:
        ASSERT_TRUE(outcome.rejection);
        EXPECT_EQ(outcome.rejection->kind(), CloudCleanupError::Kind::unavailable);
        EXPECT_EQ(outcome.rejection->description(),
                  QStringLiteral("Cloud cleanup is temporarily unavailable."));
        break;
    case Expected::decodingError:
        // A decoding error must be the only outcome, with no result, rejection or transport error
        // beside it.
        EXPECT_TRUE(outcome.decoding);
        EXPECT_FALSE(outcome.result || outcome.rejection || outcome.transport);
        break;
    }
    // One line per HTTP answer, whatever its status, and nothing secret in it.
    EXPECT_THAT(m_log.lines(kCategory),
                ElementsAre(StartsWith("info: AI polish timing status=" +
                                       std::to_string(c.response.status) + " roundTripMs=")));
    expectNoSecretLogged();
    EXPECT_EQ(m_server.requests().size(), 1); // one attempt, nothing followed or retried
}

// Only status 200 yields a result: a 201 with a result body and a 204 are unavailable, as are
// redirects, HTML error pages and detail objects without a message. Server messages are sanitised
// and capped. In ServerMessageSanitizedAndCapped the CR, LF and escape go, leaving "Badrequest[2J
// " of 14 characters, and 286 of the 400 x's follow, 300 characters in all. A null allowance or
// null code reads as absent, and the X-Parlino-Error-Code header, in either letter case, wins over
// the body's code.
INSTANTIATE_TEST_SUITE_P(
    Table, CloudCleanupAnswers,
    ::testing::Values(
        AnswerCase{"TrimmedTextWithAllowance",
                   json(200, "OK",
                        R"({"text":"  Hello there.\n ","remaining_usd":2.5,)"
                        R"("monthly_allowance_usd":5,"extra":true})"),
                   {Expected::result, QStringLiteral("Hello there."), 2.5, 5.0}},
        AnswerCase{
            "NullAllowance",
            json(200, "OK", R"({"text":"Hi.","remaining_usd":0,"monthly_allowance_usd":null})"),
            {Expected::result, QStringLiteral("Hi."), 0, std::nullopt}},
        AnswerCase{"BlankText",
                   json(200, "OK", R"({"text":" \n\t ","remaining_usd":1})"),
                   {Expected::invalidResponse}},
        AnswerCase{
            "MissingRemaining", json(200, "OK", R"({"text":"Hi."})"), {Expected::decodingError}},
        AnswerCase{"RemainingOfWrongType",
                   json(200, "OK", R"({"text":"Hi.","remaining_usd":"2.5"})"),
                   {Expected::decodingError}},
        AnswerCase{"HtmlOn200",
                   HttpResponse{200, "OK", {{"Content-Type", "text/html"}}, "<html>hi</html>"},
                   {Expected::decodingError}},
        AnswerCase{"Created201WithAResultBody",
                   json(201, "Created", R"({"text":"Hi.","remaining_usd":1})"),
                   {Expected::unavailable}},
        AnswerCase{
            "NoContent204", HttpResponse{204, "No Content", {}, {}}, {Expected::unavailable}},
        AnswerCase{
            "DetailString",
            json(400, "Bad Request", R"({"detail":"Text too long."})"),
            {Expected::rejected, QStringLiteral("Text too long."), 0, std::nullopt, std::nullopt}},
        AnswerCase{"DetailObjectWithCode",
                   json(402, "Payment Required",
                        R"({"detail":{"code":"monthly_allowance_reached",)"
                        R"("message":"Allowance used up."}})"),
                   {Expected::rejected, QStringLiteral("Allowance used up."), 0, std::nullopt,
                    QStringLiteral("monthly_allowance_reached")}},
        AnswerCase{"DetailObjectWithNullCode",
                   json(403, "Forbidden", R"({"detail":{"code":null,"message":"No."}})"),
                   {Expected::rejected, QStringLiteral("No."), 0, std::nullopt, std::nullopt}},
        AnswerCase{"ErrorCodeHeaderWinsOverTheBody",
                   json(402, "Payment Required",
                        R"({"detail":{"code":"other","message":"Allowance used up."}})",
                        {{"X-Parlino-Error-Code", "monthly_allowance_reached"}}),
                   {Expected::rejected, QStringLiteral("Allowance used up."), 0, std::nullopt,
                    QStringLiteral("monthly_allowance_reached")}},
        AnswerCase{"ErrorCodeHeaderWithADetailString",
                   json(429, "Too Many Requests", R"({"detail":"Slow down."})",
                        {{"x-parlino-error-code", "rate_limited"}}),
                   {Expected::rejected, QStringLiteral("Slow down."), 0, std::nullopt,
                    QStringLiteral("rate_limited")}},
        AnswerCase{"ServerMessageSanitizedAndCapped",
                   json(400, "Bad Request",
                        QByteArray(R"({"detail":"Bad\r\nrequest\u001b[2J )") +
                            QByteArray(400, 'x') + "\"}"),
                   {Expected::rejected,
                    QStringLiteral("Badrequest[2J ") + QString(286, QLatin1Char('x')), 0,
                    std::nullopt, std::nullopt}},
        AnswerCase{
            "HtmlError",
            HttpResponse{
                502, "Bad Gateway", {{"Content-Type", "text/html"}}, "<html>Bad gateway</html>"},
            {Expected::unavailable}},
        AnswerCase{"DetailObjectWithoutMessage",
                   json(422, "Unprocessable", R"({"detail":{"code":"x"}})"),
                   {Expected::unavailable}},
        AnswerCase{"DetailOfAnotherType",
                   json(400, "Bad Request", R"({"detail":42})"),
                   {Expected::unavailable}},
        AnswerCase{
            "TemporaryRedirectNotFollowed",
            json(307, "Temporary Redirect", R"({"detail":"Moved."})", {{"Location", "/elsewhere"}}),
            {Expected::unavailable}},
        AnswerCase{
            "PermanentRedirectNotFollowed",
            HttpResponse{308, "Permanent Redirect", {{"Location", "https://example.com/"}}, {}},
            {Expected::unavailable}}),
    [](const auto& info) { return std::string(info.param.name); });

// A reply text the service sends: what the client makes of it, or nothing when it is an invalid
// answer.
struct HostileCase {
    const char* name;
    QString sent;
    // nullopt means the reply must be refused as an invalid response.
    std::optional<QString> expected;
};
// gtest prints each case by its name rather than its raw strings.
void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.name;
}

class CloudCleanupHostileReplies : public CloudCleanupClientTest,
                                   public ::testing::WithParamInterface<HostileCase> {};

TEST_P(CloudCleanupHostileReplies, AreDeliveredOnlyAsText) {
    const HostileCase& c = GetParam();
    // Built with QJsonDocument, so control characters travel as JSON escapes and reach the client
    // as the characters themselves.
    const QJsonObject answer{{QStringLiteral("text"), c.sent},
                             {QStringLiteral("remaining_usd"), 1.5}};
    m_server.enqueue(json(200, "OK", QJsonDocument(answer).toJson(QJsonDocument::Compact)));
    const Outcome outcome = polish();
    if (c.expected) {
        ASSERT_TRUE(outcome.result);
        EXPECT_EQ(outcome.result->text, *c.expected);
        EXPECT_EQ(outcome.result->remainingUSD, 1.5);
    } else {
        ASSERT_TRUE(outcome.rejection);
        EXPECT_EQ(outcome.rejection->kind(), CloudCleanupError::Kind::invalidResponse);
    }
}

// Control, C1 and bidi characters are removed and the rest is kept. "One\rtwo\r\nthree\n\rfour"
// becomes "One\ntwo\nthree\n\nfour", because a lone CR and a CRLF each turn into one LF. Text is
// trimmed after removal, so "\x1b\v\f Hi \x0e\x1f" gives "Hi". A reply left with nothing visible,
// such as one holding only zero-width or bidi characters, is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, CloudCleanupHostileReplies,
    ::testing::Values(
        HostileCase{"Bell", QStringLiteral("Hello\a there.\a"), QStringLiteral("Hello there.")},
        // The escape character goes; what followed it is plain text.
        HostileCase{"ColourSequences", QStringLiteral("\x1b[31mRed\x1b[0m alert"),
                    QStringLiteral("[31mRed[0m alert")},
        HostileCase{"Backspaces", QStringLiteral("rm\b\b\bHello"), QStringLiteral("rmHello")},
        HostileCase{"CarriageReturns", QStringLiteral("One\rtwo\r\nthree\n\rfour"),
                    QStringLiteral("One\ntwo\nthree\n\nfour")},
        HostileCase{"Delete",
                    QStringLiteral("Wor\x7f"
                                   "d"),
                    QStringLiteral("Word")},
        HostileCase{"NextLineAndOtherC1", QString::fromUtf8("A\u0085B\u009bC\u0080D"),
                    QStringLiteral("ABCD")},
        HostileCase{"Nul", QString::fromUtf8("Hel\0lo", 6), QStringLiteral("Hello")},
        HostileCase{"BidiOverridesAndIsolates",
                    QString::fromUtf8("file\u202Etxt.exe \u202A\u202B\u202C\u202D"
                                      "\u2066\u2067\u2068\u2069end"),
                    QStringLiteral("filetxt.exe end")},
        HostileCase{"OtherControlsAtTheEnds", QStringLiteral("\x1b\v\f Hi \x0e\x1f"),
                    QStringLiteral("Hi")},
        HostileCase{"LineBreaksAndTabsStay", QStringLiteral("Hello there.\necho X\tY"),
                    QStringLiteral("Hello there.\necho X\tY")},
        // Format characters inside visible text carry meaning (a joined emoji, Persian ZWNJ).
        HostileCase{"JoinersInsideTextStay", QString::fromUtf8("👩\u200D💻 می\u200Cخواهم"),
                    QString::fromUtf8("👩\u200D💻 می\u200Cخواهم")},
        HostileCase{"ZeroWidthOnly", QString::fromUtf8("\u200B\u200C\u200D\u2060\uFEFF"),
                    std::nullopt},
        HostileCase{"InvisibleAndWhiteSpaceOnly",
                    QString::fromUtf8(" \u200B\n\u00AD\t\u2062\u3000\u034F\uFE0F"
                                      "\u115F\u3164\U000E0041\U000E007F"),
                    std::nullopt},
        HostileCase{"ControlsOnly", QStringLiteral("\a\x1b\b\x7f\r\n"), std::nullopt},
        HostileCase{"BidiControlsOnly", QString::fromUtf8("\u202E\u2066 \u2069"), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// A polished text far longer than the sent one is no clean-up of it: at most twice the sent
// length plus 200 UTF-16 code units are accepted, counted after trimming.
struct ReplyLengthCase {
    const char* name;
    qsizetype sentLength;
    qsizetype replyLength;
    // Spaces put before and after the reply. They do not count toward the limit.
    qsizetype surroundingSpaces;
    // Whether the reply must be accepted.
    bool accepted;
};
void PrintTo(const ReplyLengthCase& c, std::ostream* os) {
    *os << c.name;
}

class CloudCleanupReplyLength : public CloudCleanupClientTest,
                                public ::testing::WithParamInterface<ReplyLengthCase> {};

TEST_P(CloudCleanupReplyLength, IsBoundedByTheSentText) {
    const ReplyLengthCase& c = GetParam();
    const QString spaces(c.surroundingSpaces, QLatin1Char(' '));
    // The client must trim the reply back to exactly this run of 'w', which the accepted case
    // expects.
    const QString reply(c.replyLength, QLatin1Char('w'));
    const QJsonObject answer{{QStringLiteral("text"), spaces + reply + spaces},
                             {QStringLiteral("remaining_usd"), 1.5}};
    m_server.enqueue(json(200, "OK", QJsonDocument(answer).toJson(QJsonDocument::Compact)));
    const Outcome outcome = polish(QString(c.sentLength, QLatin1Char('s')));
    if (c.accepted) {
        ASSERT_TRUE(outcome.result);
        EXPECT_EQ(outcome.result->text, reply);
    } else {
        ASSERT_TRUE(outcome.rejection);
        EXPECT_EQ(outcome.rejection->kind(), CloudCleanupError::Kind::invalidResponse);
        // A refusal logs the trimmed reply length and the sent length.
        EXPECT_THAT(m_log.lines(kCategory),
                    ::testing::Contains(
                        "error: AI polish answer refused: " + std::to_string(c.replyLength) +
                        " characters for " + std::to_string(c.sentLength) + " sent"));
    }
}

// The limit is twice the sent length plus 200. A 2-character text allows 204, 1000 allows 2200,
// and 10 allows 220 even with 3000 spaces padding each side of the reply.
INSTANTIATE_TEST_SUITE_P(
    Table, CloudCleanupReplyLength,
    ::testing::Values(ReplyLengthCase{"ShortTextAtTheFloor", 2, 204, 0, true},
                      ReplyLengthCase{"ShortTextOverTheFloor", 2, 205, 0, false},
                      ReplyLengthCase{"TwiceAndTwoHundred", 1000, 2200, 0, true},
                      ReplyLengthCase{"OneMore", 1000, 2201, 0, false},
                      ReplyLengthCase{"SurroundingWhiteSpaceIsNotCounted", 10, 220, 3000, true},
                      // Nearly the whole body limit for one sentence.
                      ReplyLengthCase{"MebibyteForASentence", 40, 1000000, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CloudCleanupClientTest, ServerTimingFillsTheTimingAndTheLogLine) {
    // Two Server-Timing headers, each with several entries. Of the two total entries, the one with
    // 120 is used. provider's dur is read past its desc, and license's non-numeric dur leaves that
    // value unknown.
    HttpResponse response =
        json(200, "OK", R"({"text":"Hi.","remaining_usd":1})",
             {{"Server-Timing", "Total;dur=100, total;dur=120"},
              {"Server-Timing", "provider;desc=\"llm\";dur=80, license;dur=x"}});
    m_server.enqueue(response);
    const Outcome outcome = polish();
    ASSERT_TRUE(outcome.result);
    const CloudCleanupTiming& timing = *outcome.result->timing;
    EXPECT_EQ(timing.serverTotalMilliseconds, 120.0);
    EXPECT_EQ(timing.providerMilliseconds, 80.0);
    EXPECT_EQ(timing.licenseMilliseconds, std::nullopt);
    EXPECT_GT(timing.roundTripMilliseconds, 0.0);
    // The log line shows durations with two decimals and an absent one as unknown.
    EXPECT_THAT(m_log.lines(kCategory),
                ElementsAre(::testing::AllOf(HasSubstr("serverMs=120.00 licenseMs=unknown"),
                                             HasSubstr("providerMs=80.00"))));
}

TEST_F(CloudCleanupClientTest, AnEmptyErrorCodeHeaderCountsAsAbsent) {
    // Qt's network layer drops response headers with an empty value, so the client cannot tell
    // an empty X-Parlino-Error-Code from none: the body's code is used.
    m_server.enqueue(json(402, "Payment Required",
                          R"({"detail":{"code":"monthly_allowance_reached","message":"Used up."}})",
                          {{"X-Parlino-Error-Code", ""}}));
    const Outcome outcome = polish();
    ASSERT_TRUE(outcome.rejection);
    EXPECT_EQ(outcome.rejection->code(), QStringLiteral("monthly_allowance_reached"));
}

struct LimitCase {
    const char* name;
    HttpResponse response;
    bool accepted;
};

class CloudCleanupBodyLimit : public CloudCleanupClientTest,
                              public ::testing::WithParamInterface<LimitCase> {};

// Every over-limit body, success or error, ends as unavailable rather than as a rejection or a
// decoding error.
TEST_P(CloudCleanupBodyLimit, BodiesOverOneMebibyteAreRefused) {
    m_server.enqueue(GetParam().response);
    const Outcome outcome = polish();
    if (GetParam().accepted) {
        ASSERT_TRUE(outcome.result);
        EXPECT_EQ(outcome.result->text, QStringLiteral("Hi."));
    } else {
        ASSERT_TRUE(outcome.rejection);
        EXPECT_EQ(outcome.rejection->kind(), CloudCleanupError::Kind::unavailable);
    }
}

// Builds a valid result body of exactly size bytes by putting spaces after the opening brace. The
// bare body is 32 bytes, so paddedResult(100) inserts 68 spaces.
QByteArray paddedResult(qsizetype size) {
    QByteArray body = R"({"text":"Hi.","remaining_usd":1})";
    body.insert(1, QByteArray(size - body.size(), ' '));
    return body;
}

// A body of exactly the limit is accepted. Refused are: a body of twice the limit, an error body
// just over it, and a body one byte over whose size is not announced.
INSTANTIATE_TEST_SUITE_P(
    Table, CloudCleanupBodyLimit,
    ::testing::Values(
        LimitCase{"ExactlyTheLimit",
                  json(200, "OK", paddedResult(CloudCleanupClient::maxBodyBytes)), true},
        LimitCase{"AnnouncedOverTheLimit",
                  json(200, "OK", paddedResult(2 * CloudCleanupClient::maxBodyBytes)), false},
        LimitCase{
            "ErrorBodyOverTheLimit",
            json(400, "Bad Request",
                 R"({"detail":"x")" + QByteArray(CloudCleanupClient::maxBodyBytes, ' ') + "}"),
            false},
        LimitCase{"UnannouncedOverTheLimit",
                  [] {
                      HttpResponse response =
                          json(200, "OK", paddedResult(CloudCleanupClient::maxBodyBytes + 1));
                      // Marked close-delimited, which makes this the case whose size is not
                      // announced beforehand.
                      response.closeDelimited = true;
                      return response;
                  }(),
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CloudCleanupClientTest, ARefusedConnectionIsATransportFailure) {
    // A port is taken and freed at once, so nothing listens on it and the connection is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    // Built from an endpoint URL and key directly instead of a resolved config.
    CloudCleanupClient client(QUrl(QStringLiteral("https://127.0.0.1:%1/api").arg(port)),
                              kClientKey, QStringLiteral("Parlino/v1.0.0"));
    auto task = client.cleanup(QStringLiteral("hi"), QString::fromLatin1(kLicenseKey),
                               QString::fromLatin1(kDeviceId));
    const Outcome outcome = outcomeOf(task);
    ASSERT_TRUE(outcome.transport);
    EXPECT_EQ(outcome.transport->reason(), CloudTransportError::Reason::network);
    EXPECT_EQ(outcome.transport->networkError(), QNetworkReply::ConnectionRefusedError);
    EXPECT_THAT(m_log.lines(kCategory),
                ElementsAre(StartsWith("error: AI polish transport failed "
                                       "errorType=ConnectionRefusedError roundTripMs=")));
}

TEST_F(CloudCleanupClientTest, NothingIsSentToAnEndpointThatIsNotHttps) {
    // A plain HTTP URL, an empty one and a file URL are each refused as unavailable. The empty log
    // then shows that none of them produced an exchange line.
    for (const char* endpoint :
         {"http://polish.example.com/api/v1/parlino/cleanup", "", "file:///tmp/x"}) {
        CloudCleanupClient client(QUrl(QString::fromLatin1(endpoint)), kClientKey,
                                  QStringLiteral("Parlino/v1.0.0"));
        auto task = client.cleanup(QStringLiteral("hi"), QString::fromLatin1(kLicenseKey),
                                   QString::fromLatin1(kDeviceId));
        const Outcome outcome = outcomeOf(task);
        ASSERT_TRUE(outcome.rejection) << endpoint;
        EXPECT_EQ(outcome.rejection->kind(), CloudCleanupError::Kind::unavailable);
    }
    EXPECT_THAT(m_log.lines(kCategory), ::testing::IsEmpty());
}

TEST_F(CloudCleanupClientTest, TheWholeExchangeEndsAfterEightSecondsOnTheClock) {
    FakeClock clock;
    // hold: the server takes the request and never answers.
    m_server.enqueue(HttpResponse{.hold = true});
    auto task = clientWith(clock).cleanup(QStringLiteral("hi"), QString::fromLatin1(kLicenseKey),
                                          QString::fromLatin1(kDeviceId));
    // The clock is advanced only once the request has arrived, so the exchange is already under
    // way.
    ASSERT_TRUE(waitUntil([&] { return m_server.requests().size() == 1; }));
    // 7999 ms leave the task running, and one more reaches the 8-second limit. The logged round
    // trip is exactly 8000 ms, as the log line below shows, because it follows the fake clock.
    clock.advance(7999ms);
    EXPECT_FALSE(task.isReady());
    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return task.isReady(); }));
    const Outcome outcome = outcomeOf(task);
    ASSERT_TRUE(outcome.transport);
    EXPECT_EQ(outcome.transport->reason(), CloudTransportError::Reason::timedOut);
    EXPECT_THAT(m_log.lines(kCategory),
                ElementsAre("error: AI polish transport failed errorType=timedOut "
                            "roundTripMs=8000.000000"));
}

TEST_F(CloudCleanupClientTest, ASilentServerEndsTheExchangeAtTheIdleTimeout) {
    // The idle time-out is the network layer's own timer, so this one runs in real time, short.
    m_server.enqueue(HttpResponse{.hold = true});
    // wholeExchange at 60 s leaves the 300 ms idle limit as the only one that can end the
    // exchange.
    auto task = clientWith(systemClock(), {.idle = 300ms, .wholeExchange = 60s})
                    .cleanup(QStringLiteral("hi"), QString::fromLatin1(kLicenseKey),
                             QString::fromLatin1(kDeviceId));
    const Outcome outcome = outcomeOf(task);
    ASSERT_TRUE(outcome.transport);
    EXPECT_EQ(outcome.transport->reason(), CloudTransportError::Reason::timedOut);
}

TEST_F(CloudCleanupClientTest, CancellationEndsTheExchange) {
    m_server.enqueue(HttpResponse{.hold = true});
    CancellationSource cancel;
    auto task = clientWith().cleanup(QStringLiteral("hi"), QString::fromLatin1(kLicenseKey),
                                     QString::fromLatin1(kDeviceId), cancel.token());
    // Cancelled only after the request has arrived, from another thread that is joined before the
    // outcome is awaited.
    ASSERT_TRUE(waitUntil([&] { return m_server.requests().size() == 1; }));
    std::thread([&] { cancel.cancel(); }).join();
    const Outcome outcome = outcomeOf(task);
    ASSERT_TRUE(outcome.transport);
    EXPECT_EQ(outcome.transport->reason(), CloudTransportError::Reason::cancelled);
    EXPECT_THAT(m_log.lines(kCategory),
                ElementsAre(StartsWith("error: AI polish transport failed errorType=cancelled")));
}

TEST_F(CloudCleanupClientTest, ACallerOnAnotherThreadContinuesThere) {
    m_server.enqueue(json(200, "OK", R"({"text":"From afar.","remaining_usd":1})"));
    SerialExecutor executor(QStringLiteral("cloud-test-caller"));
    const CloudCleanupClient client = clientWith();
    QThread* continuedOn = nullptr;
    // The coroutine records the thread it resumes on after the client's co_await.
    auto body = [&]() -> QCoro::Task<CloudCleanupResult> {
        CloudCleanupResult result = co_await client.cleanup(
            QStringLiteral("hi"), QString::fromLatin1(kLicenseKey), QString::fromLatin1(kDeviceId));
        continuedOn = QThread::currentThread();
        co_return result;
    };
    // The executor runs the body on its own thread, so the continuation must come back there
    // rather than to the test's thread.
    auto task = executor.run(body);
    const Outcome outcome = outcomeOf(task);
    ASSERT_TRUE(outcome.result);
    EXPECT_EQ(outcome.result->text, QStringLiteral("From afar."));
    EXPECT_NE(continuedOn, QThread::currentThread());
    // continuedOn stays null unless the code after the co_await ran.
    EXPECT_NE(continuedOn, nullptr);
}

} // namespace
