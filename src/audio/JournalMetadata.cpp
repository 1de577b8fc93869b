#include "audio/JournalMetadata.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QTimeZone>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace parlino {

namespace {

// 2001-01-01 00:00:00 UTC in milliseconds since the Unix epoch.
constexpr qint64 kReferenceDateMs = 978'307'200'000;

// The shortest text that reads back as the same double (16000 is written as "16000").
QByteArray jsonNumber(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QByteArray(buffer, result.ptr - buffer);
}

QByteArray jsonString(const QString& value) {
    // A one-element array is the smallest document QJsonDocument writes; its brackets are cut.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

std::optional<std::int64_t> integerValue(const QJsonValue& value) {
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // 2^63 is exactly representable; anything from there up does not fit.
    if (!std::isfinite(number) || number != std::trunc(number) || number < -0x1p63 ||
        number >= 0x1p63)
        return std::nullopt;
    return static_cast<std::int64_t>(number);
}

} // namespace

QByteArray JournalMetadata::toJson() const {
    QByteArray json = "{\"sampleRate\":" + jsonNumber(sampleRate) +
                      ",\"startedAt\":" + jsonNumber(startedAt) +
                      ",\"appVersion\":" + jsonString(appVersion);
    if (recoveryAttempts)
        json += ",\"recoveryAttempts\":" + QByteArray::number(qlonglong(*recoveryAttempts));
    return json + '}';
}

std::optional<JournalMetadata> JournalMetadata::fromJson(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue sampleRate = object.value(QLatin1String("sampleRate"));
    const QJsonValue startedAt = object.value(QLatin1String("startedAt"));
    const QJsonValue appVersion = object.value(QLatin1String("appVersion"));
    if (!sampleRate.isDouble() || !startedAt.isDouble() || !appVersion.isString() ||
        !std::isfinite(startedAt.toDouble()))
        return std::nullopt;

    JournalMetadata metadata;
    metadata.sampleRate = sampleRate.toDouble();
    metadata.startedAt = startedAt.toDouble();
    metadata.appVersion = appVersion.toString();
    const QJsonValue attempts = object.value(QLatin1String("recoveryAttempts"));
    if (!attempts.isUndefined() && !attempts.isNull()) {
        // A count of attempts is never negative; a tampered one must not escape the limit.
        metadata.recoveryAttempts = integerValue(attempts);
        if (!metadata.recoveryAttempts || *metadata.recoveryAttempts < 0)
            return std::nullopt;
    }
    return metadata;
}

double JournalMetadata::secondsSinceReferenceDate(const QDateTime& time) {
    return double(time.toMSecsSinceEpoch() - kReferenceDateMs) / 1000.0;
}

QDateTime JournalMetadata::dateFromReferenceSeconds(double seconds) {
    // Clamped to about ±290,000 years so that the conversion to milliseconds cannot overflow.
    constexpr double kLimitSeconds = 9.0e12;
    const double clamped = std::clamp(seconds, -kLimitSeconds, kLimitSeconds);
    return QDateTime::fromMSecsSinceEpoch(kReferenceDateMs + std::llround(clamped * 1000.0),
                                          QTimeZone::utc());
}

} // namespace parlino
