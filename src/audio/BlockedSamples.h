#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace parlino {

// The samples of a recording as it grows, kept in blocks of a fixed size: appending never moves
// what is stored (a growing array copies all of it at each doubling, and a 20-minute recording
// ends with room for 32 minutes), and the whole recording is handed out as one array whose
// blocks are freed as they are copied, so that at most one block exists twice. Each block is
// mapped from the system on its own and unmapped when freed: from the C library's heap, where
// blocks of this size land once its mapping threshold has grown, their pages would stay resident
// after the hand-out (77 MB for 20 minutes, beside the recognizer's buffers). Not synchronised.
class BlockedSamples {
public:
    // 5 s at 16 kHz (320 kB).
    static constexpr std::size_t kBlockSamples = 80'000;

    BlockedSamples() = default;
    ~BlockedSamples();
    BlockedSamples(const BlockedSamples&) = delete;
    BlockedSamples& operator=(const BlockedSamples&) = delete;

    // Throws std::bad_alloc when the system refuses a new block.
    void append(std::span<const float> samples);
    std::size_t size() const { return m_size; }

    // The samples from `from` on; none when `from` is at or past the end.
    std::vector<float> copyFrom(std::size_t from) const;
    // Every sample, in an array with room for `spareCapacity` more, and nothing kept.
    std::vector<float> take(std::size_t spareCapacity);
    // Frees every block.
    void clear();

private:
    // kBlockSamples samples mapped from the system; the last block holds fewer than that.
    std::vector<float*> m_blocks;
    std::size_t m_size = 0;

    std::span<const float> block(std::size_t index) const;
};

} // namespace parlino
