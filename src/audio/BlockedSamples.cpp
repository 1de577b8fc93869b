/*
 * Keeps a growing recording in fixed-size blocks, each mapped anonymously from the system, so
 * appending never moves stored samples. append fills the last block and maps a new one only when
 * every block is full. copyFrom copies the tail without changing anything. take concatenates the
 * blocks and unmaps each one right after it is copied. clear unmaps whatever is left and releases
 * the pointer array's own storage.
 */
#include "audio/BlockedSamples.h"

#include <algorithm>
#include <new>

#include <sys/mman.h>

namespace parlino {

namespace {

constexpr std::size_t kBlockBytes = BlockedSamples::kBlockSamples * sizeof(float);

float* mapBlock() {
    void* pages =
        mmap(nullptr, kBlockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED)
        throw std::bad_alloc();
    return static_cast<float*>(pages);
}

void unmapBlock(float* block) {
    munmap(block, kBlockBytes);
}

} // namespace

BlockedSamples::~BlockedSamples() {
    clear();
}

std::span<const float> BlockedSamples::block(std::size_t index) const {
    // For example, with m_size 170000, block 2 begins at 160000 and its span holds min(80000,
    // 10000) = 10000 samples.
    const std::size_t begin = index * kBlockSamples;
    return {m_blocks[index], std::min(kBlockSamples, m_size - begin)};
}

void BlockedSamples::append(std::span<const float> samples) {
    while (!samples.empty()) {
        // Every block is full, including the empty state where 0 == 0 * kBlockSamples. Reserving
        // before mapping means push_back cannot throw after mmap succeeded, so no mapped block is
        // ever left without an owner.
        if (m_size == m_blocks.size() * kBlockSamples) {
            // Room first, so that a mapped block always finds its place.
            if (m_blocks.size() == m_blocks.capacity())
                m_blocks.reserve(std::max<std::size_t>(16, 2 * m_blocks.size()));
            m_blocks.push_back(mapBlock());
        }
        const std::size_t used = m_size % kBlockSamples;
        const std::size_t count = std::min(samples.size(), kBlockSamples - used);
        std::copy_n(samples.begin(), count, m_blocks.back() + used);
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
        const std::span<const float> samples = block(index);
        // Only the first block copied starts at an offset. For from = 100000, copying begins in
        // block 1 at offset 20000.
        const std::size_t offset = index == from / kBlockSamples ? from % kBlockSamples : 0;
        copy.insert(copy.end(), samples.begin() + std::ptrdiff_t(offset), samples.end());
    }
    return copy;
}

std::vector<float> BlockedSamples::take(std::size_t spareCapacity) {
    std::vector<float> all;
    all.reserve(m_size + spareCapacity);
    for (std::size_t index = 0; index < m_blocks.size(); ++index) {
        const std::span<const float> samples = block(index);
        all.insert(all.end(), samples.begin(), samples.end());
        unmapBlock(m_blocks[index]);
        // Nulled so that the clear() below does not unmap this block a second time.
        m_blocks[index] = nullptr;
    }
    clear();
    return all;
}

void BlockedSamples::clear() {
    for (float* const block : m_blocks) {
        if (block)
            unmapBlock(block);
    }
    // Swapping with an empty vector frees the array's capacity, which clear() would keep.
    std::vector<float*>().swap(m_blocks);
    m_size = 0;
}

} // namespace parlino
