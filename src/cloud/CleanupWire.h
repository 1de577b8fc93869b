#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace parlino::cleanupwire {

// The request body: a compact JSON object with the members "text", "license_key" and
// "device_id", in this order.
QByteArray encodeRequest(const QString& text, const QString& licenseKey, const QString& deviceID);

// The body of a status-200 answer.
struct CleanupResponse {
    QString text; // untrimmed
    double remainingUSD = 0;
    std::optional<double> monthlyAllowanceUSD;
};
// Throws CloudDecodingError when the body is not a JSON object with a string "text" and a number
// "remaining_usd", or when "monthly_allowance_usd" is neither absent, null nor a number.
CleanupResponse decodeCleanupResponse(const QByteArray& body);

// The body of any other answer: "detail" as a string (the message), or as an object with a string
// "message" and an optional string "code".
struct ErrorResponse {
    std::optional<QString> code;
    QString message;
};
// Nothing when the body is not such an object.
std::optional<ErrorResponse> decodeErrorResponse(const QByteArray& body);

} // namespace parlino::cleanupwire
