#pragma once

#include <bit>
#include <cstdint>

namespace parlino::testing {

// The index-th sample of a deterministic stream of finite floats with arbitrary bit patterns
// (negative zero and subnormals included), so that any changed bit of a stored sample shows.
inline float journalTestSample(std::uint64_t index) {
    std::uint64_t z = index + 0x9E3779B97F4A7C15ull; // splitmix64
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    auto bits = std::uint32_t(z);
    if ((bits & 0x7F800000u) == 0x7F800000u) // an infinity or NaN: make it finite
        bits &= ~0x00800000u;
    return std::bit_cast<float>(bits);
}

} // namespace parlino::testing
