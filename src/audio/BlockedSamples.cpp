#include "audio/BlockedSamples.h"

#include <algorithm>

namespace parlino {

void BlockedSamples::append(std::span<const float> samples) {
    while (!samples.empty()) {
        if (m_blocks.empty() || m_blocks.back().size() == kBlockSamples) {
            m_blocks.emplace_back();
            m_blocks.back().reserve(kBlockSamples);
        }
        std::vector<float>& block = m_blocks.back();
        const std::size_t count = std::min(samples.size(), kBlockSamples - block.size());
        block.insert(block.end(), samples.begin(), samples.begin() + std::ptrdiff_t(count));
        samples = samples.subspan(count);
        m_size += count;
    }
}

std::vector<float> BlockedSamples::copyFrom(std::size_t from) const {
    std::vector<float> copy;
    if (from >= m_size)
        return copy;
    copy.reserve(m_size - from);
    for (std::size_t index = from / kBlockSamples; index < m_blocks.size(); ++index) {
        const std::vector<float>& block = m_blocks[index];
        const std::size_t offset = index == from / kBlockSamples ? from % kBlockSamples : 0;
        copy.insert(copy.end(), block.begin() + std::ptrdiff_t(offset), block.end());
    }
    return copy;
}

std::vector<float> BlockedSamples::take(std::size_t spareCapacity) {
    std::vector<float> all;
    all.reserve(m_size + spareCapacity);
    for (std::vector<float>& block : m_blocks) {
        all.insert(all.end(), block.begin(), block.end());
        std::vector<float>().swap(block);
    }
    clear();
    return all;
}

void BlockedSamples::clear() {
    std::vector<std::vector<float>>().swap(m_blocks);
    m_size = 0;
}

} // namespace parlino
