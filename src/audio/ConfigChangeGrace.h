#pragma once

#include <chrono>
#include <optional>

namespace parlino {

// Whether an audio configuration change makes a recorder stale. Changes shortly after the
// recorder started or stopped its capture are echoes of that start or stop and are ignored.
inline constexpr std::chrono::milliseconds kConfigChangeGrace{3000};

struct ConfigChangeDecision {
    enum class Kind { suppressedAfterStart, suppressedAfterStop, stale };
    Kind kind = Kind::stale;
    double ageSeconds = 0; // of the start or stop that suppressed the change
};

ConfigChangeDecision
decideConfigChange(std::chrono::steady_clock::time_point now,
                   std::optional<std::chrono::steady_clock::time_point> lastStart,
                   std::optional<std::chrono::steady_clock::time_point> lastStop);

} // namespace parlino
