#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

namespace parlino {

// The timing of one clean-up exchange, in milliseconds.
struct CloudCleanupTiming {
    double roundTripMilliseconds = 0; // measured by the client on the monotonic clock
    // From the answer's Server-Timing metrics "total", "license", "reservation", "provider" and
    // "settlement"; absent when the server did not send the metric.
    std::optional<double> serverTotalMilliseconds;
    std::optional<double> licenseMilliseconds;
    std::optional<double> reservationMilliseconds;
    std::optional<double> providerMilliseconds;
    std::optional<double> settlementMilliseconds;

    bool operator==(const CloudCleanupTiming&) const = default;

    // The timing from a round trip and the answer's Server-Timing header (empty when absent).
    static CloudCleanupTiming from(double roundTripMilliseconds, const QByteArray& serverTiming);

    // "roundTripMs=… serverMs=… licenseMs=… reservationMs=… providerMs=… settlementMs=…
    // clientOverheadMs=…", each "%.2f" or "unknown". The client overhead is the round trip minus
    // the server total, at least 0, and unknown without a server total.
    QString logSummary() const;
};

// A Server-Timing header value as lower-cased metric name -> duration in milliseconds. A metric
// counts only with a "dur=" parameter whose value is a finite, non-negative decimal number taken
// whole ("12", "12.5", "1e2"; not "12ms", "-1", "inf", "0x10"); later values win.
QMap<QString, double> parseServerTiming(const QByteArray& headerValue);

} // namespace parlino
