// Journals a recording the way the transcription engine does: the journal opened at the start,
// then every 2 s the samples captured since the last flush appended. Prints "opened <path>" and,
// after each flush has returned, "flushed <total samples>". Runs until it is killed (at most a
// minute). The journal's folder comes from XDG_DATA_HOME.
#include "audio/RecordingJournal.h"
#include "integration/audio/JournalTestSamples.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

int main() {
    constexpr int kSamplesPerFlush = 2 * parlino::RecordingJournal::kSampleRate;
    parlino::RecordingJournal journal;
    std::printf("opened %s\n", qUtf8Printable(journal.pcmPath()));
    std::fflush(stdout);

    std::uint64_t total = 0;
    for (int flush = 0; flush < 30; ++flush) {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        std::vector<float> batch(kSamplesPerFlush);
        for (float& sample : batch)
            sample = parlino::testing::journalTestSample(total++);
        journal.append(batch);
        std::printf("flushed %llu\n", static_cast<unsigned long long>(total));
        std::fflush(stdout);
    }
    return 0;
}
