#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace parlino {

// The metadata file of a recording journal. Written as compact JSON with the keys in this order:
//   {"sampleRate":16000,"startedAt":<seconds>,"appVersion":"<version>","recoveryAttempts":<n>}
// "recoveryAttempts" is written only when present; on reading it may be absent, the other three
// keys are required ("sampleRate" is checked for being a number and otherwise not used), and a
// present "recoveryAttempts" must be a whole number from 0 up.
struct JournalMetadata {
    double sampleRate = 16000;
    // Seconds since 2001-01-01 00:00:00 UTC (the reference date of the format).
    double startedAt = 0;
    QString appVersion;
    std::optional<std::int64_t> recoveryAttempts;

    QByteArray toJson() const;
    // nullopt for anything that is not such an object.
    static std::optional<JournalMetadata> fromJson(const QByteArray& json);

    // Conversions between a time and seconds since the reference date, at millisecond precision.
    static double secondsSinceReferenceDate(const QDateTime& time);
    static QDateTime dateFromReferenceSeconds(double seconds);
};

} // namespace parlino
