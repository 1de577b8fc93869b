/*
 * Decides whether an audio configuration change counts as stale, ignoring changes within 3 s of
 * the last start or stop.
 */
#include "audio/ConfigChangeGrace.h"

namespace parlino {

ConfigChangeDecision
decideConfigChange(std::chrono::steady_clock::time_point now,
                   std::optional<std::chrono::steady_clock::time_point> lastStart,
                   std::optional<std::chrono::steady_clock::time_point> lastStop) {
    using Seconds = std::chrono::duration<double>;
    // The start is checked first: with a start 1 s ago and a stop 0.5 s ago, the result is
    // suppressedAfterStart with age 1.0.
    if (lastStart && now - *lastStart < kConfigChangeGrace)
        return {ConfigChangeDecision::Kind::suppressedAfterStart,
                Seconds(now - *lastStart).count()};
    if (lastStop && now - *lastStop < kConfigChangeGrace)
        return {ConfigChangeDecision::Kind::suppressedAfterStop, Seconds(now - *lastStop).count()};
    return {};
}

} // namespace parlino
