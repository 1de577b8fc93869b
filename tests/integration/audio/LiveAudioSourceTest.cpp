// The live transcriber's microphone against the test sound server: it records from the device it
// is pinned to, and no record stream outlives a stop or a failed start.
#include "PulseTestSupport.h"

#include "common/ParlinoError.h"
#include "fakes/WordCodeDecoder.h"
#include "platform/pulse/AudioDeviceHelper.h"
#include "platform/pulse/PulseLiveAudioSource.h"
#include "speech/live/LiveStreamTranscriber.h"
#include "speech/live/PinnedInputAudioProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <future>
#include <mutex>

using namespace parlino;
using namespace parlino::testing;
using namespace std::chrono_literals;

namespace {

// What a source delivered, with a wait for enough of it.
class Capture {
public:
    LiveAudioSource::SampleCallback callback() {
        // Samples are appended under the mutex and waiters woken, since they may arrive on another
        // thread than the one waiting in first().
        return [this](std::span<const float> samples) {
            std::lock_guard lock(m_mutex);
            m_samples.insert(m_samples.end(), samples.begin(), samples.end());
            m_changed.notify_all();
        };
    }
    // The first `count` samples; fails the test when they do not come within a generous bound.
    std::vector<float> first(std::size_t count) {
        std::unique_lock lock(m_mutex);
        // After the 10 s bound it fails the test but still returns what has arrived, so later
        // checks run on that.
        EXPECT_TRUE(m_changed.wait_for(lock, 10s, [&] { return m_samples.size() >= count; }));
        // std::min keeps the copy inside the vector when fewer samples came.
        return {m_samples.begin(),
                m_samples.begin() + std::ptrdiff_t(std::min(count, m_samples.size()))};
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<float> m_samples;
};

float peak(const std::vector<float>& samples) {
    float loudest = 0;
    for (const float sample : samples)
        loudest = std::max(loudest, std::fabs(sample));
    return loudest;
}

class LiveAudioSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        requireSoundServer();
        // Starts from a server with no stream of this process, so each count below belongs to this
        // test.
        ASSERT_EQ(recordStreamsOfThisProcess(), 0);
    }
    std::uint32_t toneDevice() {
        const auto id = AudioDeviceHelper::deviceID(QStringLiteral("parlino_test_tone"));
        EXPECT_TRUE(id.has_value());
        // Returns 0 when the tone source is missing, after the failed expectation has been
        // recorded.
        return id.value_or(0);
    }
    LoadedModule tone{"module-sine-source", {"source_name=parlino_test_tone", "frequency=440"}};
};

TEST_F(LiveAudioSourceTest, RecordsFromThePinnedDeviceElseTheDefaultInput) {
    // Nothing is played into the default input (the virtual microphone): it is silent.
    for (const bool pinned : {true, false}) {
        PinnedInputAudioProcessor source(std::make_unique<PulseLiveAudioSource>(),
                                         pinned ? std::optional(toneDevice()) : std::nullopt);
        Capture capture;
        source.startRecording(std::nullopt, capture.callback());
        EXPECT_EQ(recordStreamsOfThisProcess(), 1);
        const auto samples = capture.first(8000); // 0.5 s
        // The pinned tone peaks well above 0.05, while the silent virtual microphone stays below
        // 0.001.
        if (pinned)
            EXPECT_GT(peak(samples), 0.05f);
        else
            EXPECT_LT(peak(samples), 0.001f);
        source.stopRecording();
        EXPECT_EQ(recordStreamsOfThisProcess(), 0);
    }
}

TEST_F(LiveAudioSourceTest, ADeviceThatWentAwayFailsTheStartAndLeavesNoStream) {
    // Taken before the unload, so the id names a device that no longer exists.
    const std::uint32_t gone = toneDevice();
    tone.unload();
    LiveStreamTranscriber transcriber(
        std::make_shared<WordCodeDecoder>(),
        std::make_unique<PinnedInputAudioProcessor>(std::make_unique<PulseLiveAudioSource>(), gone),
        {}, [](const WhisperStreamingState&) {});
    try {
        transcriber.start();
        FAIL() << "the start succeeded";
    } catch (const ParlinoError& error) {
        // A vanished pinned device reports microphoneUnavailable, not noMicrophoneHardware.
        EXPECT_EQ(error.code(), ParlinoError::Code::microphoneUnavailable);
    }
    EXPECT_EQ(recordStreamsOfThisProcess(), 0);
}

TEST_F(LiveAudioSourceTest, NoStreamOutlivesTheStopEvenWhenItComesDuringTheStart) {
    // Round 0 lets the start finish and a state arrive before stopping; rounds 1 and 2 stop while
    // the start may still be running on the other thread.
    for (int round = 0; round < 3; ++round) {
        std::mutex mutex;
        std::vector<float> energies;
        LiveStreamTranscriber transcriber(
            std::make_shared<WordCodeDecoder>(),
            std::make_unique<PinnedInputAudioProcessor>(std::make_unique<PulseLiveAudioSource>(),
                                                        toneDevice()),
            {}, [&](const WhisperStreamingState& state) {
                std::lock_guard lock(mutex);
                // The state callback may run on another thread than the test, so energies is
                // written and read under the mutex.
                energies = state.bufferEnergy;
            });
        auto starting = std::async(std::launch::async, [&] { transcriber.start(); });
        if (round == 0) {
            // A whole recording first: its states carry the tone's energy.
            starting.wait();
            ASSERT_TRUE(processEventsUntil([&] {
                std::lock_guard lock(mutex);
                return !energies.empty();
            }));
        }
        transcriber.stop();
        // get() rethrows any exception the start threw, and waits for the start before the stream
        // count is checked.
        starting.get();
        EXPECT_EQ(recordStreamsOfThisProcess(), 0) << "round " << round;
    }
}

} // namespace
