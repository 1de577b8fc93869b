#pragma once

#include "cloud/CloudCleanupResult.h"
#include "cloud/CloudServiceConfig.h"
#include "common/Cancellation.h"
#include "common/Clock.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>

class QNetworkAccessManager;

namespace parlino {

// The time-outs of one clean-up exchange.
struct CloudCleanupTimeouts {
    // No data moving for this long ends the exchange.
    std::chrono::milliseconds idle{6000};
    // The whole exchange, from sending to the last byte of the answer, on the client's clock.
    std::chrono::milliseconds wholeExchange{8000};
};

// The client of the AI Polish clean-up service: one POST per call, no retries, no state between
// calls. A small value; copies share the process-wide network access manager.
//
// The request: POST to the endpoint with the headers "Content-Type: application/json",
// "X-Api-Key: <client key>" and "User-Agent: <user agent>" in this order, and the compact body
// {"text":…,"license_key":…,"device_id":…}. Redirects are not followed (the body carries the
// user's account key): a 3xx answer is an unavailable service.
//
// Each exchange logs one line to "AI Polish": the status and the timing summary for every HTTP
// answer, or the transport failure. Neither the client key nor the account key is ever logged.
class CloudCleanupClient {
public:
    using Timeouts = CloudCleanupTimeouts;
    // An answer body larger than this is refused as an unavailable service and not read further.
    static constexpr qint64 maxBodyBytes = 1024 * 1024;

    // The longest polished text accepted for a sent text of `sentLength`, both in UTF-16 code
    // units; a longer one is an invalid response. A clean-up drops fillers and adds punctuation,
    // capitals and now and then a line break or a list marker: it stays well under twice the
    // length of what it was given. A reply beyond that is no clean-up of this text (a model that
    // went on writing, a reply meant for another request) and would be typed or pasted for
    // minutes; the 200 more give a short text room ("ok" may come back as "Okay, sounds good.").
    static constexpr qsizetype longestReplyFor(qsizetype sentLength) {
        return 2 * sentLength + 200;
    }

    // `clock` must outlive every call. `clientKey` is sent verbatim as "X-Api-Key".
    CloudCleanupClient(QUrl endpoint, QByteArray clientKey, QString userAgent,
                       Clock& clock = systemClock(), Timeouts timeouts = {});
    // The client of an available service configuration.
    CloudCleanupClient(const CloudServiceConfig& config, QString userAgent,
                       Clock& clock = systemClock(), Timeouts timeouts = {});

    // Polishes `text` for the account `licenseKey` on the machine `deviceID`.
    //
    // May be awaited from any thread that runs a Qt event loop: the exchange itself always runs on
    // the main thread (the network access manager lives there) and the caller continues on its
    // own thread. The main thread is never blocked.
    //
    // An endpoint that is not https (or plain http to a loopback host) is unavailable: nothing is
    // sent.
    //
    // Throws CloudCleanupError (rejected, invalidResponse, unavailable; invalidResponse also for a
    // polished text longer than longestReplyFor the sent text), CloudTransportError (no
    // connection, TLS failure, time-out, cancellation through `cancel`) or CloudDecodingError (a
    // status-200 body that is not the expected object).
    QCoro::Task<CloudCleanupResult> cleanup(QString text, QString licenseKey, QString deviceID,
                                            CancellationToken cancel = {}) const;

    const QUrl& endpoint() const { return m_endpoint; }
    const QString& userAgent() const { return m_userAgent; }

    // The network access manager all clients share, created on first use. Main thread only.
    static QNetworkAccessManager& defaultSession();

private:
    QUrl m_endpoint;
    QByteArray m_clientKey;
    QString m_userAgent;
    Clock* m_clock;
    Timeouts m_timeouts;
};

} // namespace parlino
