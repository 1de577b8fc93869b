#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <vector>

namespace parlino {

// The samples of one live recording that are still to be transcribed, in a ring that grows when
// it is full, addressed by absolute position (sample 0 is the first one captured). Every full
// 100 ms block also gets its relative energy (speech/VoiceActivity.h); the newest
// kEnergyHistoryBlocks values are kept.
//
// Thread-safe: the capture thread appends while the transcriber reads and discards.
class LiveSampleBuffer {
public:
    static constexpr std::size_t kEnergyHistoryBlocks = 300; // 30 s

    void append(std::span<const float> samples);

    // Samples appended so far: the position after the newest sample.
    std::int64_t endPosition() const;
    // The samples of [from, to) that are still held (earlier ones were discarded).
    std::vector<float> copy(std::int64_t from, std::int64_t to) const;
    // Forgets the samples before `position`.
    void discardBefore(std::int64_t position);

    // Full 100 ms blocks measured so far.
    std::int64_t energyBlockCount() const;
    // The kept relative energies, oldest first.
    std::vector<float> energies() const;
    // The relative energies of the blocks that overlap [from, to) and are still kept, the newest
    // incomplete block included.
    std::vector<float> energies(std::int64_t from, std::int64_t to) const;

private:
    void reserveLocked(std::size_t extra);
    void measureLocked(std::span<const float> samples);

    mutable std::mutex m_mutex;
    std::vector<float> m_ring; // capacity: a power of two, or empty
    std::int64_t m_start = 0;  // oldest held position
    std::int64_t m_end = 0;

    std::vector<float> m_partialBlock;
    std::deque<float> m_recentLevelsDb; // noise-floor memory
    std::deque<float> m_energies;
    std::int64_t m_blockCount = 0;
};

} // namespace parlino
