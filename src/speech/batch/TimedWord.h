#pragma once

#include <QString>

#include <cstdint>

namespace parlino {

// One recognised word (its tokens with the punctuation that follows them) with the span of
// samples it covers, counted from the start of the samples that were recognised.
struct TimedWord {
    QString text;
    std::int64_t startSample = 0;
    std::int64_t endSample = 0;

    friend bool operator==(const TimedWord&, const TimedWord&) = default;
};

} // namespace parlino
