#pragma once

#include "audio/BatchRecorder.h"
#include "common/Clock.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

namespace parlino {

inline constexpr std::chrono::milliseconds kHealthCheckPollInterval{100};
inline constexpr int kHealthCheckDefaultPolls = 8;
inline constexpr int kHealthCheckDefaultMinFrames = 2;

// Whether `recorder` shows live, growing audio: polls its counters every 100 ms on `clock`, at
// most `maxSteps` times (default 8), and returns true at the first poll where some buffer held a
// non-zero sample, at least `minFrames` buffers (default 2) were counted, and either two polls saw
// new buffers or `minFrames` buffers arrived during the check. Logs the counters when it returns
// false. Runs on the awaiting thread; only reads the recorder's lock-protected counters.
QCoro::Task<bool> recorderHasHealthyInputFlow(std::shared_ptr<const BatchRecorder> recorder,
                                              Clock& clock,
                                              std::optional<int> maxSteps = std::nullopt,
                                              std::optional<int> minFrames = std::nullopt);

} // namespace parlino
