#pragma once

#include <cstdint>

namespace parlino {

// A half-open range of sample indices [start, end).
struct SampleRange {
    std::int64_t start = 0;
    std::int64_t end = 0;

    std::int64_t length() const { return end - start; }
    friend bool operator==(const SampleRange&, const SampleRange&) = default;
};

} // namespace parlino
