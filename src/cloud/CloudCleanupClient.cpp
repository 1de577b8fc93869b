/*
 * Sends one clean-up request and turns the reply into a result or an exception. cleanup copies
 * what it needs, hops to the main thread and runs exchange there, then hops back and rethrows any
 * failure on the caller's thread. exchange posts through the shared network manager and arms three
 * early ends: a whole-exchange timer, the caller's cancellation and a body-size watch. Each
 * records its reason in a shared ExchangeWatch and aborts the reply on a later loop turn. Once the
 * reply finishes, that reason, Qt's error and the HTTP status choose between a transport error, an
 * unavailable service, a rejection and a decoded result.
 */
#include "cloud/CloudCleanupClient.h"

#include "cloud/CleanupWire.h"
#include "cloud/CloudCleanupError.h"
#include "cloud/ServerText.h"
#include "common/Logging.h"
#include "common/MainThread.h"
#include "common/ServiceAddress.h"
#include "common/ThreadContext.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <QCoro/QCoroNetworkReply>

#include <exception>
#include <memory>
#include <optional>

namespace parlino {
namespace {

// Why the client itself ended an exchange early.
enum class EarlyEnd { none, timedOut, cancelled, oversize };

// What one exchange shares with the handlers watching its reply. Main thread only.
struct ExchangeWatch {
    // A guarded pointer, so the handlers see null once the reply has been deleted.
    QPointer<QNetworkReply> reply;
    // The first reason recorded wins; end() never overwrites it.
    EarlyEnd earlyEnd = EarlyEnd::none;
    // Filled by the readyRead handler and never longer than maxBodyBytes + 1.
    QByteArray body;

    // Ends the exchange on the next turn of the main loop (never from inside the reply's own
    // signal), unless it ended already.
    static void end(const std::shared_ptr<ExchangeWatch>& watch, EarlyEnd why) {
        // A second reason is ignored: a timer firing after a cancellation still leaves cancelled.
        if (watch->earlyEnd != EarlyEnd::none || !watch->reply || watch->reply->isFinished())
            return;
        watch->earlyEnd = why;
        // The lambda checks again because the reply may have finished by the next loop turn.
        QMetaObject::invokeMethod(
            watch->reply,
            [watch] {
                if (watch->reply && !watch->reply->isFinished())
                    watch->reply->abort();
            },
            Qt::QueuedConnection);
    }
};

QCoro::Task<> endAfter(Clock* clock, std::chrono::milliseconds delay, CancellationToken stop,
                       std::shared_ptr<ExchangeWatch> watch) {
    // Not awaited by anyone; exchange cancels `stop` when the reply finishes, and end() ignores a
    // finished reply in any case.
    if (co_await clock->sleep(delay, stop))
        ExchangeWatch::end(watch, EarlyEnd::timedOut);
}

// Checks the size twice: the declared Content-Length as soon as headers arrive, and the bytes
// actually read.
void watchBodySize(const std::shared_ptr<ExchangeWatch>& watch) {
    QNetworkReply* reply = watch->reply;
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [watch] {
        const QVariant length = watch->reply->header(QNetworkRequest::ContentLengthHeader);
        // A missing or unreadable Content-Length passes here; only the read check below then
        // applies.
        if (length.isValid() && length.toLongLong() > CloudCleanupClient::maxBodyBytes)
            ExchangeWatch::end(watch, EarlyEnd::oversize);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [watch] {
        if (watch->earlyEnd != EarlyEnd::none)
            return;
        // Reads at most one byte past the limit: with 1048570 bytes held, at most 7 more are read,
        // enough to see the body is too large without reading the rest.
        watch->body +=
            watch->reply->read(CloudCleanupClient::maxBodyBytes + 1 - watch->body.size());
        if (watch->body.size() > CloudCleanupClient::maxBodyBytes)
            ExchangeWatch::end(watch, EarlyEnd::oversize);
    });
}

// Errors below 200 in QNetworkReply's numbering are connection, TLS, time-out and proxy errors:
// the answer did not arrive whole. Higher ones describe an HTTP answer that did.
bool isTransportError(QNetworkReply::NetworkError error) {
    return error != QNetworkReply::NoError && int(error) < 200;
}

CloudTransportError transportError(EarlyEnd earlyEnd, const QNetworkReply& reply) {
    using Reason = CloudTransportError::Reason;
    // Checked before Qt's error because the reply's own abort leaves OperationCanceledError, which
    // the check below would count as the manager's idle time-out.
    if (earlyEnd == EarlyEnd::timedOut)
        return {Reason::timedOut, reply.error(),
                QStringLiteral("The cloud cleanup request timed out.")};
    if (earlyEnd == EarlyEnd::cancelled)
        return {Reason::cancelled, reply.error(),
                QStringLiteral("The cloud cleanup request was cancelled.")};
    // The manager's own idle time-out surfaces as a cancelled operation.
    if (reply.error() == QNetworkReply::OperationCanceledError ||
        reply.error() == QNetworkReply::TimeoutError)
        return {Reason::timedOut, reply.error(),
                QStringLiteral("The cloud cleanup request timed out.")};
    return {Reason::network, reply.error(), reply.errorString()};
}

CloudCleanupResult resultOf(const QByteArray& body, const CloudCleanupTiming& timing,
                            qsizetype sentLength) {
    // A malformed 200 body throws CloudDecodingError from here, unchanged.
    const cleanupwire::CleanupResponse response = cleanupwire::decodeCleanupResponse(body);
    // The text goes to the clipboard, the history and the focused window: only as text.
    std::optional<QString> text = deliverableServerText(response.text);
    if (!text)
        throw CloudCleanupError::invalidResponse();
    // For a sent text of 10 code units the limit is 220: a reply of 221 is refused.
    if (text->size() > CloudCleanupClient::longestReplyFor(sentLength)) {
        qCWarning(lcAiPolish, "AI polish answer refused: %lld characters for %lld sent",
                  static_cast<long long>(text->size()), static_cast<long long>(sentLength));
        throw CloudCleanupError::invalidResponse();
    }
    return CloudCleanupResult{std::move(*text), response.remainingUSD, response.monthlyAllowanceUSD,
                              timing};
}

CloudCleanupError rejectionOf(const QNetworkReply& reply, const QByteArray& body) {
    const std::optional<cleanupwire::ErrorResponse> error = cleanupwire::decodeErrorResponse(body);
    // An error body that cannot be read makes the service unavailable rather than a rejection.
    if (!error)
        return CloudCleanupError::unavailable();
    std::optional<QString> code = error->code;
    static const QByteArray codeHeader = QByteArrayLiteral("X-Parlino-Error-Code");
    // The header's code, when present, replaces any code from the body, even when the header is
    // empty.
    if (reply.hasRawHeader(codeHeader))
        code = QString::fromUtf8(reply.rawHeader(codeHeader));
    return CloudCleanupError::rejected(std::move(code), error->message);
}

// Copies of the client's settings, so the exchange never refers to the client after it suspends.
struct ExchangeInput {
    QUrl endpoint;
    QByteArray clientKey;
    QString userAgent;
    Clock* clock;
    CloudCleanupClient::Timeouts timeouts;
};

// One exchange, on the main thread.
QCoro::Task<CloudCleanupResult> exchange(ExchangeInput input, QByteArray requestBody,
                                         qsizetype sentLength, CancellationToken cancel) {
    QNetworkRequest request(input.endpoint);
    // A 3xx answer comes back as is and is refused below; it is never followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // The per-request idle time-out overrides the manager's own.
    request.setTransferTimeout(int(input.timeouts.idle.count()));
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("X-Api-Key", input.clientKey);
    request.setRawHeader("User-Agent", input.userAgent.toUtf8());

    const Clock::TimePoint start = input.clock->now();
    auto watch = std::make_shared<ExchangeWatch>();
    watch->reply = CloudCleanupClient::defaultSession().post(request, requestBody);
    // The reply is deleted through deleteLater when the exchange ends by any path, return or throw
    // alike.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(
        watch->reply.data(), [](QNetworkReply* reply) { reply->deleteLater(); });
    // Attached before the first suspension, so no header or data signal is missed.
    watchBodySize(watch);

    CancellationSource stopTimer;
    endAfter(input.clock, input.timeouts.wholeExchange, stopTimer.token(), watch);
    // The callback is posted to the main thread because the watch may only be touched there.
    const std::uint64_t cancelId = cancel.onCancel(
        [watch] { postToMainThread([watch] { ExchangeWatch::end(watch, EarlyEnd::cancelled); }); });

    QNetworkReply* reply = owner.get();
    // Resumes once the reply has finished, whether by itself or by an abort.
    co_await reply;
    // Stopping the timer and dropping the callback keeps either from acting on a reply that is
    // already done.
    stopTimer.cancel();
    cancel.removeCallback(cancelId);

    const double roundTripMs =
        std::chrono::duration<double, std::milli>(input.clock->now() - start).count();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const bool endedEarly =
        watch->earlyEnd == EarlyEnd::timedOut || watch->earlyEnd == EarlyEnd::cancelled;
    // A size abort after headers has both an HTTP status and a low error number; it is not a
    // transport failure and ends below as unavailable.
    const bool transportFailed = isTransportError(reply->error()) &&
                                 (!status.isValid() || watch->earlyEnd == EarlyEnd::none);
    if (endedEarly || transportFailed) {
        const CloudTransportError error = transportError(watch->earlyEnd, *reply);
        qCWarning(lcAiPolish).noquote()
            << QStringLiteral("AI polish transport failed errorType=%1 roundTripMs=%2")
                   .arg(error.typeName(), QString::asprintf("%f", roundTripMs));
        throw error;
    }
    if (!status.isValid())
        throw CloudCleanupError::invalidResponse(); // an answer that is not HTTP

    const int statusCode = status.toInt();
    // Timing is logged for every HTTP answer, before the body is checked.
    const CloudCleanupTiming timing =
        CloudCleanupTiming::from(roundTripMs, reply->rawHeader("Server-Timing"));
    qCInfo(lcAiPolish).noquote()
        << QStringLiteral("AI polish timing status=%1 %2").arg(statusCode).arg(timing.logSummary());

    if (watch->earlyEnd == EarlyEnd::oversize)
        throw CloudCleanupError::unavailable();
    // Picks up bytes the readyRead handler had not read yet, under the same one-past-the-limit
    // cap.
    watch->body += reply->read(CloudCleanupClient::maxBodyBytes + 1 - watch->body.size());
    if (watch->body.size() > CloudCleanupClient::maxBodyBytes)
        throw CloudCleanupError::unavailable();
    if (statusCode >= 300 && statusCode < 400)
        throw CloudCleanupError::unavailable(); // redirects are never followed
    if (statusCode == 200)
        co_return resultOf(watch->body, timing, sentLength);
    // Every other status, including 2xx other than 200, goes through the error body; a 204 with an
    // empty body is therefore unavailable.
    throw rejectionOf(*reply, watch->body);
}

} // namespace

CloudCleanupClient::CloudCleanupClient(QUrl endpoint, QByteArray clientKey, QString userAgent,
                                       Clock& clock, Timeouts timeouts)
    : m_endpoint(std::move(endpoint))
    , m_clientKey(std::move(clientKey))
    , m_userAgent(std::move(userAgent))
    , m_clock(&clock)
    , m_timeouts(timeouts) {}

CloudCleanupClient::CloudCleanupClient(const CloudServiceConfig& config, QString userAgent,
                                       Clock& clock, Timeouts timeouts)
    : CloudCleanupClient(config.endpoint, config.clientKey, std::move(userAgent), clock, timeouts) {
}

QCoro::Task<CloudCleanupResult> CloudCleanupClient::cleanup(QString text, QString licenseKey,
                                                            QString deviceID,
                                                            CancellationToken cancel) const {
    // Everything the exchange needs is copied before the first suspension: the client value may
    // be gone by the time the exchange runs.
    // The body carries the account key: it goes over https only (plain http to a loopback test
    // server aside), and never to an endpoint that is not configured.
    if (!serviceaddress::isAcceptable(m_endpoint))
        throw CloudCleanupError::unavailable();
    ExchangeInput input{m_endpoint, m_clientKey, m_userAgent, m_clock, m_timeouts};
    const QByteArray body = cleanupwire::encodeRequest(text, licenseKey, deviceID);
    // The caller's thread context is captured here so the coroutine can return to it after the
    // main-thread exchange.
    QObject* caller = currentThreadContext();
    co_await resumeOn(QCoreApplication::instance());

    std::optional<CloudCleanupResult> result;
    std::exception_ptr error;
    // The failure is held, not thrown, so it is rethrown only after the return to the caller's
    // thread.
    try {
        result.emplace(co_await exchange(std::move(input), body, text.size(), std::move(cancel)));
    } catch (...) {
        error = std::current_exception();
    }
    co_await resumeOn(caller);
    if (error)
        std::rethrow_exception(error);
    co_return std::move(*result);
}

QNetworkAccessManager& CloudCleanupClient::defaultSession() {
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    // A guarded static: once the manager is deleted at quit, a later call creates a new one.
    static QPointer<QNetworkAccessManager> session;
    if (!session) {
        // Parented to the application object: it goes with it, before Qt's network statics.
        session = new QNetworkAccessManager(QCoreApplication::instance());
        session->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        // Matches the default idle time-out; each request's own transfer time-out replaces it.
        session->setTransferTimeout(6000);
        // Gone before the application object, while the TLS layer can still close connections.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                         session.data(), [] { delete session.data(); });
    }
    return *session;
}

} // namespace parlino
