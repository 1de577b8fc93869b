/*
 * Builds the timing record of one clean-up exchange from the client's round trip and the answer's
 * Server-Timing header. parseServerTiming splits entries on commas and parameters on semicolons.
 * It keeps a metric only when a dur= parameter passes parseDuration's strict pattern and range
 * checks. from() picks five named metrics out of that map, and logSummary() formats the record as
 * one log line.
 */
#include "cloud/CloudCleanupTiming.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace parlino {
namespace {

std::optional<double> parseDuration(const QString& text) {
    static const QRegularExpression decimal(
        QStringLiteral("^(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (!decimal.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    // A value that matches the pattern but overflows, such as "1e999", fails here through !ok or
    // the finiteness check.
    if (!ok || !std::isfinite(value) || value < 0)
        return std::nullopt;
    return value;
}

std::optional<double> metric(const QMap<QString, double>& metrics, const char* name) {
    const auto found = metrics.constFind(QLatin1String(name));
    if (found == metrics.constEnd())
        return std::nullopt;
    return *found;
}

QString field(const char* name, std::optional<double> value) {
    return QLatin1String(name) +
           (value ? QString::asprintf("%.2f", *value) : QStringLiteral("unknown"));
}

} // namespace

QMap<QString, double> parseServerTiming(const QByteArray& headerValue) {
    QMap<QString, double> metrics;
    const QString value = QString::fromLatin1(headerValue);
    // SkipEmptyParts drops empty entries, such as the one after a trailing comma.
    for (const QString& entry : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList pieces = entry.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        if (pieces.isEmpty())
            continue;
        // Names are lower-cased, so "Total" and "total" share one key; insert replaces, so a later
        // duration for the same name wins.
        const QString name = pieces.first().trimmed().toLower();
        for (qsizetype i = 1; i < pieces.size(); ++i) {
            const QString parameter = pieces.at(i).trimmed();
            // The "dur=" test is case-insensitive, and mid(4) takes what follows those four
            // characters: " DUR=12.5 " trims to "DUR=12.5" and yields 12.5.
            if (!parameter.toLower().startsWith(QLatin1String("dur=")))
                continue;
            if (const auto duration = parseDuration(parameter.mid(4)))
                metrics.insert(name, *duration);
        }
    }
    return metrics;
}

CloudCleanupTiming CloudCleanupTiming::from(double roundTripMilliseconds,
                                            const QByteArray& serverTiming) {
    const QMap<QString, double> metrics = parseServerTiming(serverTiming);
    CloudCleanupTiming timing;
    timing.roundTripMilliseconds = roundTripMilliseconds;
    timing.serverTotalMilliseconds = metric(metrics, "total");
    timing.licenseMilliseconds = metric(metrics, "license");
    timing.reservationMilliseconds = metric(metrics, "reservation");
    timing.providerMilliseconds = metric(metrics, "provider");
    timing.settlementMilliseconds = metric(metrics, "settlement");
    return timing;
}

QString CloudCleanupTiming::logSummary() const {
    std::optional<double> overhead;
    if (serverTotalMilliseconds)
        overhead = std::max(0.0, roundTripMilliseconds - *serverTotalMilliseconds);
    return QStringList{field("roundTripMs=", roundTripMilliseconds),
                       field("serverMs=", serverTotalMilliseconds),
                       field("licenseMs=", licenseMilliseconds),
                       field("reservationMs=", reservationMilliseconds),
                       field("providerMs=", providerMilliseconds),
                       field("settlementMs=", settlementMilliseconds),
                       field("clientOverheadMs=", overhead)}
        .join(QLatin1Char(' '));
}

} // namespace parlino
