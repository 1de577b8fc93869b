#pragma once

#include "cloud/CloudCleanupTiming.h"

#include <QString>

#include <optional>

namespace parlino {

// What one successful clean-up returns.
struct CloudCleanupResult {
    QString text;            // the polished text, cleaned to plain text and trimmed; never empty
    double remainingUSD = 0; // the remaining monthly allowance, as reported
    std::optional<double> monthlyAllowanceUSD; // when the service sent one
    std::optional<CloudCleanupTiming> timing;  // always present in results of the client

    bool operator==(const CloudCleanupResult&) const = default;
};

} // namespace parlino
