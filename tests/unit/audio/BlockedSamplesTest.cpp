#include "audio/BlockedSamples.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace parlino {
namespace {

constexpr std::size_t kBlock = BlockedSamples::kBlockSamples;

std::vector<float> counting(std::size_t from, std::size_t count) {
    std::vector<float> values(count);
    std::iota(values.begin(), values.end(), float(from));
    return values;
}

// Appends of every size around the block boundaries keep the samples in order, and copies from
// any position and the final take see exactly what was appended.
TEST(BlockedSamples, KeepsTheSamplesInOrderAcrossBlocks) {
    BlockedSamples samples;
    std::size_t total = 0;
    for (const std::size_t count :
         {std::size_t(1), kBlock - 2, std::size_t(3), 2 * kBlock + 5, std::size_t(0), kBlock}) {
        samples.append(counting(total, count));
        total += count;
        ASSERT_EQ(samples.size(), total);
    }
    for (const std::size_t from : {std::size_t(0), kBlock - 1, kBlock, 3 * kBlock + 7, total - 1})
        EXPECT_EQ(samples.copyFrom(from), counting(from, total - from)) << from;
    EXPECT_TRUE(samples.copyFrom(total).empty());
    EXPECT_TRUE(samples.copyFrom(total + 1).empty());

    const std::vector<float> all = samples.take(/*spareCapacity=*/100);
    EXPECT_EQ(all, counting(0, total));
    EXPECT_GE(all.capacity(), total + 100);
    EXPECT_EQ(samples.size(), 0u);
    EXPECT_TRUE(samples.take(0).empty());
}

// A taken or cleared store starts a new recording from its first sample.
TEST(BlockedSamples, StartsAfreshAfterATakeOrAClear) {
    BlockedSamples samples;
    samples.append(counting(100, kBlock + 1));
    (void)samples.take(0);
    samples.append(counting(0, kBlock + 2));
    EXPECT_EQ(samples.copyFrom(0), counting(0, kBlock + 2));
    samples.clear();
    EXPECT_EQ(samples.size(), 0u);
    samples.append(counting(7, 3));
    EXPECT_EQ(samples.take(0), counting(7, 3));
}

} // namespace
} // namespace parlino
