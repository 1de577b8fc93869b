#include "speech/RecognitionThreads.h"
#include "common/CpuAffinity.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace parlino {
namespace {

// Narrows the calling thread to the first `count` CPUs it may use, and restores its mask when
// it goes out of scope.
class NarrowedAffinity {
public:
    explicit NarrowedAffinity(int count) {
        CPU_ZERO(&m_saved);
        EXPECT_EQ(sched_getaffinity(0, sizeof m_saved, &m_saved), 0);
        cpu_set_t chosen;
        CPU_ZERO(&chosen);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
            if (CPU_ISSET(cpu, &m_saved)) {
                CPU_SET(cpu, &chosen);
                ++taken;
            }
        }
        EXPECT_EQ(sched_setaffinity(0, sizeof chosen, &chosen), 0);
    }
    ~NarrowedAffinity() { sched_setaffinity(0, sizeof m_saved, &m_saved); }
    NarrowedAffinity(const NarrowedAffinity&) = delete;
    NarrowedAffinity& operator=(const NarrowedAffinity&) = delete;

private:
    cpu_set_t m_saved;
};

TEST(RecognitionThreads, FollowTheCpuAffinityNotTheMachinesCoreCount) {
    const int allowed = usableCpuCount();
    for (int narrowed = 1; narrowed <= std::min(allowed, 3); ++narrowed) {
        NarrowedAffinity affinity(narrowed);
        EXPECT_EQ(usableCpuCount(), narrowed);
        EXPECT_EQ(recognitionThreadCount(), narrowed);
        // A thread started now, as a recognizer's worker is, inherits the narrowed mask.
        int seenByWorker = 0;
        std::thread([&] { seenByWorker = recognitionThreadCount(); }).join();
        EXPECT_EQ(seenByWorker, narrowed);
    }
    // The mask is back, and with it the count.
    EXPECT_EQ(usableCpuCount(), allowed);
    if (allowed > 1) {
        NarrowedAffinity affinity(1);
        EXPECT_LT(recognitionThreadCount(), int(std::thread::hardware_concurrency()));
    }
}

TEST(RecognitionThreads, OnePerUsableCpuWithinOneToEight) {
    const std::vector<std::pair<int, int>> cases{{0, 1}, {1, 1}, {2, 2}, {7, 7},
                                                 {8, 8}, {9, 8}, {64, 8}};
    for (const auto& [cpus, threads] : cases)
        EXPECT_EQ(recognitionThreadCount(cpus), threads) << cpus;
}

} // namespace
} // namespace parlino
