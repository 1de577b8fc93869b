/*
 * Builds the clean-up errors with fixed descriptions and names transport failures for the log. A
 * server's code and message pass through sanitizeServerText before they are stored.
 */
#include "cloud/CloudCleanupError.h"

#include "cloud/ServerText.h"

#include <QMetaEnum>

namespace parlino {

CloudCleanupError CloudCleanupError::rejected(std::optional<QString> code, const QString& message) {
    if (code)
        code = sanitizeServerText(*code);
    return CloudCleanupError(Kind::rejected, std::move(code), sanitizeServerText(message));
}

CloudCleanupError CloudCleanupError::invalidResponse() {
    return CloudCleanupError(Kind::invalidResponse, std::nullopt,
                             QStringLiteral("The cloud returned an unreadable response."));
}

CloudCleanupError CloudCleanupError::unavailable() {
    return CloudCleanupError(Kind::unavailable, std::nullopt,
                             QStringLiteral("Cloud cleanup is temporarily unavailable."));
}

// Time-outs and cancellations have fixed names. A network failure takes Qt's key for its error
// value, and "UnknownNetworkError" when the value has no key.
QString CloudTransportError::typeName() const {
    switch (m_reason) {
    case Reason::timedOut:
        return QStringLiteral("timedOut");
    case Reason::cancelled:
        return QStringLiteral("cancelled");
    case Reason::network:
        break;
    }
    const char* key =
        QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(int(m_networkError));
    return key ? QString::fromLatin1(key) : QStringLiteral("UnknownNetworkError");
}

} // namespace parlino
