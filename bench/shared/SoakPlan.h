#pragma once

#include <cstddef>
#include <iterator>

// What the memory benchmarks' long runs of dictations share: the recordings' lengths, when memory
// is read, and the goal.
namespace parlino::bench::soak {

// The dictations' lengths in seconds, taken in turn: short, so that hundreds run in reasonable
// time, and each a little different, as real ones are (whisper.cpp sizes buffers to each length).
inline constexpr double kClipSeconds[] = {1.2, 1.4, 1.6, 1.8, 2.0};

inline double clipSeconds(int dictation) {
    return kClipSeconds[std::size_t(dictation - 1) % std::size(kClipSeconds)];
}

// The growth is counted from the memory after this dictation: the first ones fill the allocator's
// caches and whisper.cpp's buffers.
inline constexpr int kBaselineDictation = 30;
inline constexpr double kGoalGrowthMegabytes = 10;

// Memory is read after the first dictation, the baseline one, every 50th and the last.
inline bool isCheckpoint(int dictation, int dictations) {
    return dictation == 1 || dictation == kBaselineDictation || dictation % 50 == 0 ||
           dictation == dictations;
}

} // namespace parlino::bench::soak
