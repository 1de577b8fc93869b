#pragma once

#include "common/Error.h"

#include <QNetworkReply>
#include <QString>

#include <optional>

namespace parlino {

// A failure the clean-up client makes of an answer.
class CloudCleanupError : public Error {
public:
    enum class Kind {
        rejected,        // an answer other than 200 with a readable error body
        invalidResponse, // not an HTTP answer, or a 200 whose text shows nothing once cleaned
                         // (deliverableServerText)
        unavailable,     // an answer other than 200 without a readable error body, a redirect,
                         // or a body over the size limit
    };

    // `message` and `code` come from the server: both are sanitized (sanitizeServerText).
    static CloudCleanupError rejected(std::optional<QString> code, const QString& message);
    static CloudCleanupError invalidResponse();
    static CloudCleanupError unavailable();

    Kind kind() const { return m_kind; }
    // The machine-readable code of a rejection, when the server gave one.
    const std::optional<QString>& code() const { return m_code; }

private:
    CloudCleanupError(Kind kind, std::optional<QString> code, QString description)
        : Error(std::move(description))
        , m_kind(kind)
        , m_code(std::move(code)) {}

    Kind m_kind;
    std::optional<QString> m_code;
};

// The exchange did not produce an answer: the connection or TLS failed, the idle or the
// whole-exchange time-out passed, or the caller cancelled.
class CloudTransportError : public Error {
public:
    enum class Reason { network, timedOut, cancelled };

    CloudTransportError(Reason reason, QNetworkReply::NetworkError networkError,
                        const QString& description)
        : Error(description)
        , m_reason(reason)
        , m_networkError(networkError) {}

    Reason reason() const { return m_reason; }
    QNetworkReply::NetworkError networkError() const { return m_networkError; }
    // The name logged as "errorType": "timedOut", "cancelled", or Qt's name of the network error
    // (for example "ConnectionRefusedError").
    QString typeName() const;

private:
    Reason m_reason;
    QNetworkReply::NetworkError m_networkError;
};

// A status-200 answer whose body is not the expected JSON object.
class CloudDecodingError : public Error {
public:
    using Error::Error;
};

} // namespace parlino
