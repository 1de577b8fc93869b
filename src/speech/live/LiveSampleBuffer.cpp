/*
 * Keeps captured samples in a power-of-two ring indexed by absolute position masked to its
 * capacity. As samples arrive, a 100 ms block accumulator is fed, and each block's level becomes
 * an energy relative to the lowest recent level. Every public method takes the same mutex, so the
 * capture thread's appends and the transcriber's copies, discards and energy reads serialize.
 * Discarding only advances m_start; the ring is reallocated only when an append would overwrite
 * held samples.
 */
#include "speech/live/LiveSampleBuffer.h"

#include "speech/live/VoiceActivity.h"

#include <algorithm>

namespace parlino {

namespace va = voiceactivity;

void LiveSampleBuffer::append(std::span<const float> samples) {
    std::lock_guard lock(m_mutex);
    // Growing before writing is needed because masked writes into a full ring would overwrite the
    // oldest held samples.
    reserveLocked(samples.size());
    const std::size_t mask = m_ring.size() - 1;
    for (std::size_t i = 0; i < samples.size(); ++i)
        m_ring[std::size_t(m_end + std::int64_t(i)) & mask] = samples[i];
    m_end += std::int64_t(samples.size());
    measureLocked(samples);
}

void LiveSampleBuffer::reserveLocked(std::size_t extra) {
    const std::size_t needed = std::size_t(m_end - m_start) + extra;
    if (needed <= m_ring.size())
        return;
    // Capacity starts at 65536 and doubles as needed: 60000 held plus 10000 new needs 70000, which
    // gives 131072.
    std::size_t capacity = std::max<std::size_t>(m_ring.size(), 1 << 16);
    while (capacity < needed)
        capacity *= 2;
    std::vector<float> grown(capacity);
    const std::size_t oldMask = m_ring.size() - 1;
    for (std::int64_t position = m_start; position < m_end; ++position)
        grown[std::size_t(position) & (capacity - 1)] = m_ring[std::size_t(position) & oldMask];
    m_ring = std::move(grown);
}

void LiveSampleBuffer::measureLocked(std::span<const float> samples) {
    while (!samples.empty()) {
        // Tops up the partial block; a large input closes several blocks in turn, and any
        // remainder waits for the next append.
        const std::size_t take =
            std::min(samples.size(), std::size_t(va::kBlockFrames) - m_partialBlock.size());
        m_partialBlock.insert(m_partialBlock.end(), samples.begin(), samples.begin() + take);
        samples = samples.subspan(take);
        if (m_partialBlock.size() < std::size_t(va::kBlockFrames))
            return;

        const float level = va::levelDb(m_partialBlock);
        m_partialBlock.clear();
        m_recentLevelsDb.push_back(level);
        if (m_recentLevelsDb.size() > std::size_t(va::kNoiseFloorBlocks))
            m_recentLevelsDb.pop_front();
        // The floor includes the current block's level, so a block is never measured against a
        // floor above its own level.
        const float floor = *std::min_element(m_recentLevelsDb.begin(), m_recentLevelsDb.end());
        m_energies.push_back(va::relativeEnergy(level, floor));
        // Old energies are dropped while m_blockCount keeps counting, which lets the ranged
        // energies() map absolute block numbers to deque indices.
        if (m_energies.size() > kEnergyHistoryBlocks)
            m_energies.pop_front();
        ++m_blockCount;
    }
}

std::int64_t LiveSampleBuffer::endPosition() const {
    std::lock_guard lock(m_mutex);
    return m_end;
}

std::vector<float> LiveSampleBuffer::copy(std::int64_t from, std::int64_t to) const {
    std::lock_guard lock(m_mutex);
    // A range wholly discarded, or wholly beyond the end, yields an empty vector.
    from = std::max(from, m_start);
    to = std::min(to, m_end);
    std::vector<float> samples;
    if (from >= to)
        return samples;
    samples.reserve(std::size_t(to - from));
    const std::size_t mask = m_ring.size() - 1;
    for (std::int64_t position = from; position < to; ++position)
        samples.push_back(m_ring[std::size_t(position) & mask]);
    return samples;
}

void LiveSampleBuffer::discardBefore(std::int64_t position) {
    std::lock_guard lock(m_mutex);
    // The clamp keeps the start from moving backwards over discarded samples or past the newest
    // sample.
    m_start = std::clamp(position, m_start, m_end);
}

std::int64_t LiveSampleBuffer::energyBlockCount() const {
    std::lock_guard lock(m_mutex);
    return m_blockCount;
}

std::vector<float> LiveSampleBuffer::energies() const {
    std::lock_guard lock(m_mutex);
    return {m_energies.begin(), m_energies.end()};
}

std::vector<float> LiveSampleBuffer::energies(std::int64_t from, std::int64_t to) const {
    std::lock_guard lock(m_mutex);
    // Example: 350 blocks counted and 300 kept gives firstKept 50, so block 60 is at index 10.
    const std::int64_t firstKept = m_blockCount - std::int64_t(m_energies.size());
    // `first` rounds down and `last` rounds up, so blocks that only partly overlap [from, to) are
    // included.
    const std::int64_t first = std::max(firstKept, from / va::kBlockFrames);
    const std::int64_t last =
        std::min(m_blockCount, (to + va::kBlockFrames - 1) / va::kBlockFrames);
    std::vector<float> values;
    for (std::int64_t block = first; block < last; ++block)
        values.push_back(m_energies[std::size_t(block - firstKept)]);
    // The newest samples, not yet a full block, are measured against the same noise floor.
    if (!m_partialBlock.empty() && to > m_blockCount * va::kBlockFrames) {
        const float level = va::levelDb(m_partialBlock);
        // The floor starts at the partial block's own level and does not enter the history, so an
        // empty history yields an energy relative to itself.
        float floor = level;
        for (const float recent : m_recentLevelsDb)
            floor = std::min(floor, recent);
        values.push_back(va::relativeEnergy(level, floor));
    }
    return values;
}

} // namespace parlino
