#include "speech/live/LiveStreamTranscriber.h"
#include "speech/live/LiveFinalText.h"
#include "speech/live/PinnedInputAudioProcessor.h"

#include "fakes/LiveStateLog.h"
#include "fakes/ManualAudioSource.h"
#include "fakes/WordCodeDecoder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace parlino {
namespace {

using namespace std::chrono_literals;
using testing::appendAudio;
using StateLog = testing::LiveStateLog;
using testing::ManualAudioSource;
using testing::silence;
using testing::wordAudio;
using testing::WordCodeDecoder;

auto texts(QStringList confirmed, QStringList unconfirmed) {
    return [confirmed, unconfirmed](const WhisperStreamingState& state) {
        return state.confirmedSegments == confirmed && state.unconfirmedSegments == unconfirmed;
    };
}

// Words of 0.4 s, each followed by 0.1 s of silence.
std::vector<float> words(std::initializer_list<int> ids) {
    std::vector<float> audio;
    for (const int id : ids) {
        appendAudio(audio, wordAudio(id, 6400));
        appendAudio(audio, silence(1600));
    }
    return audio;
}

class LiveStreamTranscriberTest : public ::testing::Test {
protected:
    void SetUp() override {
        transcriber = std::make_unique<LiveStreamTranscriber>(
            decoder, std::make_unique<ManualAudioSource>(source), LiveStreamingOptions{},
            [this](const WhisperStreamingState& state) { log.add(state); });
    }

    std::shared_ptr<WordCodeDecoder> decoder = std::make_shared<WordCodeDecoder>();
    std::shared_ptr<ManualAudioSource::Record> source =
        std::make_shared<ManualAudioSource::Record>();
    StateLog log;
    std::unique_ptr<LiveStreamTranscriber> transcriber;
};

TEST_F(LiveStreamTranscriberTest, ConfirmsSegmentsOnceTwoNewerFollowAndMovesTheWindowOn) {
    transcriber->start();
    source->push(words({1, 2, 3, 4, 5}));
    ASSERT_TRUE(log.waitFor(texts({"w1", "w2", "w3"}, {"w4", "w5"})));

    // The next decoding starts at w4 (1.5 s in) and takes in the new audio.
    source->push(words({6, 7}));
    ASSERT_TRUE(log.waitFor(texts({"w1", "w2", "w3", "w4", "w5"}, {"w6", "w7"})));
    const auto calls = decoder->calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].sampleCount, 32000u);
    EXPECT_EQ(calls[1].audioContext, 128);

    transcriber->stop();
    EXPECT_EQ(assembleFinalText(log.last()), "w1 w2 w3 w4 w5 w6 w7");
    // Every state came from the transcriber's one thread, never the caller's.
    const auto threads = log.threads();
    EXPECT_TRUE(std::all_of(threads.begin(), threads.end(),
                            [&](auto id) { return id == threads.front(); }));
    EXPECT_NE(threads.front(), std::this_thread::get_id());
}

TEST_F(LiveStreamTranscriberTest, StopDecodesTheAudioAfterTheLastReportedState) {
    transcriber->start();
    source->push(words({1, 2, 3}));
    ASSERT_TRUE(log.waitFor(texts({"w1"}, {"w2", "w3"})));

    // Less than a decoding step: only the stop can hear it.
    source->push(words({4}));
    transcriber->stop();

    EXPECT_EQ(assembleFinalText(log.last()), "w1 w2 w3 w4");
    EXPECT_FALSE(source->recording);
    transcriber->stop(); // again: nothing more
    EXPECT_EQ(decoder->calls().size(), 2u);
}

// A transcriber of its own on a manual source, its states in a log.
struct Streaming {
    Streaming(std::shared_ptr<LiveWindowDecoder> decoder, LiveStreamingOptions options)
        : transcriber(std::move(decoder), std::make_unique<ManualAudioSource>(source), options,
                      [this](const WhisperStreamingState& state) { log.add(state); }) {}

    std::shared_ptr<ManualAudioSource::Record> source =
        std::make_shared<ManualAudioSource::Record>();
    StateLog log;
    LiveStreamTranscriber transcriber;
};

struct FinalPassCase {
    int pauseAfterText; // samples of silence after w3 before the last decoding's end
    std::size_t finalPassSamples;
};

class FinalPassStartTest : public ::testing::TestWithParam<FinalPassCase> {};

// The stop decodes from the end of the recognised text (w3 ends at 1.4 s), or from 1 s before
// the last decoding's end when the text ended earlier than that.
TEST_P(FinalPassStartTest, BeginsAtTheEndOfTheRecognisedText) {
    auto decoder = std::make_shared<WordCodeDecoder>();
    LiveStreamingOptions options;
    options.minimumStep = 2s;
    Streaming streaming(decoder, options);
    auto& [source, log, transcriber] = streaming;
    transcriber.start();
    std::vector<float> said = wordAudio(1);
    appendAudio(said, silence(1600));
    appendAudio(said, wordAudio(2));
    appendAudio(said, silence(1600));
    appendAudio(said, wordAudio(3));
    appendAudio(said, silence(GetParam().pauseAfterText));
    source->push(said);
    ASSERT_TRUE(log.waitFor(texts({"w1"}, {"w2", "w3"})));
    source->push(words({4, 5, 6})); // less than a step
    transcriber.stop();

    EXPECT_EQ(assembleFinalText(log.last()), "w1 w2 w3 w4 w5 w6");
    const auto calls = decoder->calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].sampleCount, said.size());
    EXPECT_EQ(calls[1].sampleCount, GetParam().finalPassSamples);
}

INSTANTIATE_TEST_SUITE_P(Cases, FinalPassStartTest,
                         ::testing::Values(FinalPassCase{9600, 9600 + 24000},
                                           FinalPassCase{25600, 16000 + 24000}));

// Holds each decoding until the test opens it; a cancelled decoding ends at once (as
// whisper.cpp's does after its encoder) and its audio never reaches the word decoder.
class HeldDecoder final : public LiveWindowDecoder {
public:
    std::vector<Segment> decode(std::span<const float> samples, int audioContext,
                                CancellationToken cancellation) override {
        {
            std::unique_lock lock(m_mutex);
            ++m_held;
            m_changed.notify_all();
            while (!m_open && !cancellation.isCancelled())
                m_changed.wait_for(lock, 5ms);
            if (!m_open)
                throw Error(QStringLiteral("cancelled"));
        }
        return words.decode(samples, audioContext, cancellation);
    }
    void waitUntilHeld() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_held > 0; });
    }
    void open() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

    WordCodeDecoder words;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_held = 0;
    bool m_open = false;
};

struct RunningAtStopCase {
    std::chrono::milliseconds grace;
    std::vector<std::size_t> decodedSampleCounts;
};

class DecodingRunningAtStopTest : public ::testing::TestWithParam<RunningAtStopCase> {};

// The running decoding ends 0.2 s after the capture: within a long grace its text is kept and
// only the audio after it is decoded; a short grace cancels it and the whole window is decoded.
TEST_P(DecodingRunningAtStopTest, FinishesWithinTheGraceAndOnlyTheAudioAfterItsTextIsDecoded) {
    auto decoder = std::make_shared<HeldDecoder>();
    LiveStreamingOptions options;
    options.runningDecodingGrace = GetParam().grace;
    Streaming streaming(decoder, options);
    const auto& source = streaming.source;
    LiveStreamTranscriber& transcriber = streaming.transcriber;
    transcriber.start();
    source->push(words({1, 2, 3}));
    decoder->waitUntilHeld(); // decoding 1.5 s
    source->push(words({4, 5, 6}));
    auto stopping = std::async(std::launch::async, [&] { transcriber.stop(); });
    {
        std::unique_lock lock(source->mutex);
        source->changed.wait(lock, [&] { return source->released; });
    }
    std::this_thread::sleep_for(200ms);
    decoder->open();
    stopping.get();

    EXPECT_EQ(assembleFinalText(streaming.log.last()), "w1 w2 w3 w4 w5 w6");
    std::vector<std::size_t> counts;
    for (const auto& call : decoder->words.calls())
        counts.push_back(call.sampleCount);
    // Kept: after w3 (1.4 s) to the end (3 s); cancelled: the window from 0.
    EXPECT_EQ(counts, GetParam().decodedSampleCounts);
}

INSTANTIATE_TEST_SUITE_P(Cases, DecodingRunningAtStopTest,
                         ::testing::Values(RunningAtStopCase{10s, {24000, 25600}},
                                           RunningAtStopCase{50ms, {48000}}));

TEST_F(LiveStreamTranscriberTest, SilenceIsNotDecodedAndAPauseConfirmsWhatWasSaid) {
    transcriber->start();
    source->push(silence(32000));
    ASSERT_TRUE(log.waitFor([](const auto& state) { return state.bufferEnergy.size() == 20; }));
    EXPECT_TRUE(decoder->calls().empty());

    // The window begins 0.3 s before the end of the silence.
    std::vector<float> speech = words({1, 2});
    appendAudio(speech, silence(19200));
    source->push(speech);
    ASSERT_TRUE(log.waitFor(texts({}, {"w1", "w2"})));
    ASSERT_EQ(decoder->calls().size(), 1u);
    EXPECT_EQ(decoder->calls()[0].sampleCount, 4800u + 16000u + 19200u);

    source->push(silence(16000));
    ASSERT_TRUE(log.waitFor(texts({"w1", "w2"}, {})));
    EXPECT_EQ(decoder->calls().size(), 1u);

    std::vector<float> more = words({3});
    appendAudio(more, silence(8000));
    source->push(more);
    ASSERT_TRUE(log.waitFor(texts({"w1", "w2"}, {"w3"})));
    ASSERT_EQ(decoder->calls().size(), 2u);
    EXPECT_EQ(decoder->calls()[1].sampleCount, 4800u + 16000u);

    transcriber->stop();
    EXPECT_EQ(log.last().confirmedSegments, QStringList({"w1", "w2", "w3"}));
    EXPECT_EQ(decoder->calls().size(), 2u); // nothing new was said before the stop
}

TEST_F(LiveStreamTranscriberTest, AFailedStartReleasesTheDevice) {
    source->startError = QStringLiteral("The source went away");
    EXPECT_THROW(transcriber->start(), Error);
    EXPECT_TRUE(source->released);
    EXPECT_FALSE(source->recording);

    transcriber->stop();
    transcriber->start(); // a stopped transcriber does not start again
    EXPECT_EQ(source->starts, 1);
    EXPECT_FALSE(source->recording);
}

TEST_F(LiveStreamTranscriberTest, AStopDuringTheStartReleasesWhatTheStartOpened) {
    source->holdStart = true;
    auto starting = std::async(std::launch::async, [this] { transcriber->start(); });
    source->waitUntilStartHeld();
    auto stopping = std::async(std::launch::async, [this] { transcriber->stop(); });

    source->finishStart();
    starting.get();
    stopping.get();
    EXPECT_TRUE(source->released);
    EXPECT_FALSE(source->recording);
}

TEST_F(LiveStreamTranscriberTest, ReleasingWithoutAStopEndsCaptureWithoutAFinalDecoding) {
    transcriber->start();
    source->push(words({1}));
    transcriber.reset();
    EXPECT_TRUE(source->released);
    EXPECT_TRUE(decoder->calls().empty());
    EXPECT_TRUE(log.last().confirmedSegments.isEmpty());
}

// --- the pinned input device ------------------------------------------------------------------

struct PinningCase {
    std::optional<LiveAudioSource::DeviceID> pinned;
    std::optional<LiveAudioSource::DeviceID> asked;
    std::optional<LiveAudioSource::DeviceID> used;
};

class PinnedInputTest : public ::testing::TestWithParam<PinningCase> {};

TEST_P(PinnedInputTest, RecordsFromThePinnedDeviceUnlessOneIsNamed) {
    const auto& c = GetParam();
    auto record = std::make_shared<ManualAudioSource::Record>();
    PinnedInputAudioProcessor processor(std::make_unique<ManualAudioSource>(record), c.pinned);
    processor.startRecording(c.asked, [](std::span<const float>) {});
    EXPECT_EQ(record->startedDevice, c.used);
    processor.stopRecording();
    EXPECT_TRUE(record->released);
}

INSTANTIATE_TEST_SUITE_P(Cases, PinnedInputTest,
                         ::testing::Values(PinningCase{7, std::nullopt, 7}, PinningCase{7, 3, 3},
                                           PinningCase{std::nullopt, std::nullopt, std::nullopt},
                                           PinningCase{std::nullopt, 3, 3}));

} // namespace
} // namespace parlino
