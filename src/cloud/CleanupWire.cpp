/*
 * Turns a clean-up request into JSON bytes and reads the server's two kinds of answer back.
 * encodeRequest builds its body by string concatenation and uses Qt's JSON writer only to escape
 * each value. The two decoders share parseObject. decodeCleanupResponse throws CloudDecodingError
 * on any missing or mistyped member. decodeErrorResponse returns nothing for a body it cannot
 * read, so the caller decides what an unreadable error means.
 */
#include "cloud/CleanupWire.h"

#include "cloud/CloudCleanupError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace parlino::cleanupwire {
namespace {

// A JSON string literal, quotes included, escaped by Qt's writer.
QByteArray jsonString(const QString& value) {
    // Qt writes the one-element array compactly, for example ["a\"b"]; with no white space the
    // brackets are exactly the first and last byte, and cutting them leaves the quoted, escaped
    // string.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// ok is true only when parsing succeeded and the top level is an object; otherwise the returned
// object is empty, so callers must check ok before reading members.
QJsonObject parseObject(const QByteArray& body, bool* ok) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    *ok = error.error == QJsonParseError::NoError && document.isObject();
    return document.object();
}

} // namespace

// Concatenated rather than built as a QJsonObject, which would order its keys alphabetically
// (device_id, license_key, text) instead of the documented text, license_key, device_id.
QByteArray encodeRequest(const QString& text, const QString& licenseKey, const QString& deviceID) {
    return "{\"text\":" + jsonString(text) + ",\"license_key\":" + jsonString(licenseKey) +
           ",\"device_id\":" + jsonString(deviceID) + '}';
}

CleanupResponse decodeCleanupResponse(const QByteArray& body) {
    bool ok = false;
    const QJsonObject object = parseObject(body, &ok);
    if (!ok)
        throw CloudDecodingError(QStringLiteral("The answer is not a JSON object."));
    const QJsonValue text = object.value(QLatin1String("text"));
    if (!text.isString())
        throw CloudDecodingError(QStringLiteral("The answer has no string \"text\"."));
    const QJsonValue remaining = object.value(QLatin1String("remaining_usd"));
    if (!remaining.isDouble())
        throw CloudDecodingError(QStringLiteral("The answer has no number \"remaining_usd\"."));
    // The allowance starts unset and is filled in only from a number below.
    CleanupResponse response{text.toString(), remaining.toDouble(), std::nullopt};
    const QJsonValue allowance = object.value(QLatin1String("monthly_allowance_usd"));
    // An absent or null allowance leaves it unset; a value of any other type, such as the string
    // "10", makes the whole answer unreadable.
    if (allowance.isDouble())
        response.monthlyAllowanceUSD = allowance.toDouble();
    else if (!allowance.isUndefined() && !allowance.isNull())
        throw CloudDecodingError(
            QStringLiteral("The answer's \"monthly_allowance_usd\" is not a number."));
    return response;
}

std::optional<ErrorResponse> decodeErrorResponse(const QByteArray& body) {
    bool ok = false;
    const QJsonObject object = parseObject(body, &ok);
    if (!ok)
        return std::nullopt;
    const QJsonValue detail = object.value(QLatin1String("detail"));
    // A plain string detail is the message, with no code.
    if (detail.isString())
        return ErrorResponse{std::nullopt, detail.toString()};
    if (!detail.isObject())
        return std::nullopt;
    const QJsonObject fields = detail.toObject();
    const QJsonValue message = fields.value(QLatin1String("message"));
    const QJsonValue code = fields.value(QLatin1String("code"));
    if (!message.isString())
        return std::nullopt;
    if (code.isString())
        return ErrorResponse{code.toString(), message.toString()};
    // An absent or null code still gives a readable error, without a code.
    if (code.isUndefined() || code.isNull())
        return ErrorResponse{std::nullopt, message.toString()};
    return std::nullopt; // a "code" of another type makes the body unreadable
}

} // namespace parlino::cleanupwire
