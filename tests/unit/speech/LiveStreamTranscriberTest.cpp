#include "speech/live/LiveStreamTranscriber.h"
#include "speech/live/LiveFinalText.h"
#include "speech/live/PinnedInputAudioProcessor.h"

#include "fakes/FakeClock.h"
#include "fakes/LiveStateLog.h"
#include "fakes/ManualAudioSource.h"
#include "fakes/WordCodeDecoder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <ostream>
#include <set>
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
    EXPECT_EQ(calls[1].audioContext, 112);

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

struct LanguageCase {
    const char* name;
    std::optional<QString> given;
    // The detections the decoder makes, in order (certain and with text once they run out).
    std::vector<WordCodeDecoder::Detection> detections;
    // The language each decoding was asked for (nullopt: detect it), the final pass's last.
    std::vector<std::optional<QString>> asked;
};
void PrintTo(const LanguageCase& c, std::ostream* out) {
    *out << c.name;
}

class LiveLanguageTest : public ::testing::TestWithParam<LanguageCase> {};

// Three decodings of a second each while speaking, then the stop's final pass. Without a given
// language the decodings detect it until one yields text and is at least half sure of it ("de"),
// or three have yielded text (the likeliest language of them): that language is asked for by
// every later decoding and the final pass. A given language is asked for throughout. The next
// recording starts afresh.
TEST_P(LiveLanguageTest, KeepsTheFirstSureDetectionOrTheLikeliestOfThree) {
    const std::optional<QString> detect;
    auto decoder = std::make_shared<WordCodeDecoder>(QStringLiteral("de"), GetParam().detections);
    LiveStreamingOptions options;
    options.language = GetParam().given;
    {
        Streaming streaming(decoder, options);
        auto& [source, log, transcriber] = streaming;
        transcriber.start();
        const std::vector<std::vector<float>> steps{words({1, 2}), words({3, 4}), words({5, 6})};
        for (std::size_t i = 0; i < steps.size(); ++i) {
            source->push(steps[i]);
            ASSERT_TRUE(decoder->waitForCalls(i + 1));
        }
        source->push(words({7})); // less than a step: only the final pass hears it
        transcriber.stop();
        EXPECT_EQ(assembleFinalText(log.last()), "w1 w2 w3 w4 w5 w6 w7");
    }
    std::vector<std::optional<QString>> asked;
    for (const auto& call : decoder->calls())
        asked.push_back(call.language);
    EXPECT_EQ(asked, GetParam().asked);

    Streaming next(decoder, options);
    next.transcriber.start();
    next.source->push(words({1, 2}));
    ASSERT_TRUE(decoder->waitForCalls(asked.size() + 1));
    next.transcriber.stop();
    EXPECT_EQ(decoder->calls().at(asked.size()).language, GetParam().given);
}

const QString de = QStringLiteral("de");
const QString fr = QStringLiteral("fr");
const QString it = QStringLiteral("it");
using Detection = WordCodeDecoder::Detection;

INSTANTIATE_TEST_SUITE_P(
    Cases, LiveLanguageTest,
    ::testing::Values(
        LanguageCase{"FirstSure", std::nullopt, {{0.5f, true}}, {std::nullopt, de, de, de}},
        LanguageCase{
            "FirstUnsure", std::nullopt, {{0.49f, true}}, {std::nullopt, std::nullopt, de, de}},
        LanguageCase{"FirstWithoutText",
                     std::nullopt,
                     {{1.0f, false}},
                     {std::nullopt, std::nullopt, de, de}},
        LanguageCase{"NeverSure",
                     std::nullopt,
                     {{0.2f, true, fr}, {0.3f, true, it}, {0.2f, true, fr}},
                     {std::nullopt, std::nullopt, std::nullopt, it}},
        LanguageCase{"NeverSureAndOnceWithoutText",
                     std::nullopt,
                     {{0.4f, true, fr}, {0.9f, false, it}, {0.2f, true, de}, {0.3f, true, de}},
                     {std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
        LanguageCase{"Given", fr, {}, {fr, fr, fr, fr}}),
    [](const auto& info) { return std::string(info.param.name); });

// A scripted decoder: each decoding recognises its words at once, except the ones whose numbers
// (from 0) are held: such a decoding waits inside the decoder (as whisper.cpp's encoder or
// decoder loop would) until the test opens it or the decoding is cancelled. A cancelled decoding
// throws, or, with `returnWhenCancelled`, notices too late and returns its words all the same.
class HeldDecoder final : public LiveWindowDecoder {
public:
    explicit HeldDecoder(std::set<int> held, bool returnWhenCancelled = false)
        : m_held(std::move(held))
        , m_returnWhenCancelled(returnWhenCancelled) {}

    Result decode(std::span<const float> samples, int audioContext,
                  const std::optional<QString>& language, CancellationToken cancellation) override {
        {
            std::unique_lock lock(m_mutex);
            const int number = m_entered++;
            m_changed.notify_all();
            while (m_held.count(number) && !cancellation.isCancelled())
                m_changed.wait_for(lock, 5ms);
            if (m_held.count(number) && !m_returnWhenCancelled)
                throw Error(QStringLiteral("cancelled"));
        }
        Result result = words.decode(samples, audioContext, language, cancellation);
        std::lock_guard lock(m_mutex);
        ++m_returned;
        m_changed.notify_all();
        return result;
    }
    // Waits until decoding `number` has begun.
    void waitUntilEntered(int number) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_entered > number; });
    }
    // False when fewer than `count` decodings returned within 30 s.
    bool waitUntilReturned(int count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30),
                                  [&] { return m_returned >= count; });
    }
    void open(int number) {
        std::lock_guard lock(m_mutex);
        m_held.erase(number);
        m_changed.notify_all();
    }
    std::vector<std::size_t> sampleCounts() const {
        std::vector<std::size_t> counts;
        for (const auto& call : words.calls())
            counts.push_back(call.sampleCount);
        return counts;
    }

    WordCodeDecoder words;

private:
    std::set<int> m_held;
    const bool m_returnWhenCancelled;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_entered = 0;
    int m_returned = 0;
};

// A state callback that the test can hold, keeping the transcriber's worker busy.
class HeldCallback {
public:
    void operator()(const WhisperStreamingState& state) {
        log.add(state);
        std::unique_lock lock(m_mutex);
        if (!m_holding)
            return;
        m_inside = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return !m_holding; });
    }
    void hold() {
        std::lock_guard lock(m_mutex);
        m_holding = true;
    }
    void waitUntilInside() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_inside; });
    }
    void release() {
        std::lock_guard lock(m_mutex);
        m_holding = false;
        m_changed.notify_all();
    }

    StateLog log;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_holding = false;
    bool m_inside = false;
};

enum class StopPhase {
    running,               // the decoding is still in the decoder when the stop comes
    returnedButNotApplied, // it returned while the worker was busy
};

struct StopPhaseCase {
    const char* name;
    StopPhase phase;
    std::chrono::milliseconds grace;
    bool returnWhenCancelled;
    // Fake time the first decoding took (1.5 s of window) and the running one (2.5 s) has taken
    // when the stop comes: it is expected to take 1.5 x 2.5 / 1.5 times the first one's time.
    std::chrono::milliseconds firstDecoding;
    std::chrono::milliseconds runningFor;
    bool openedDuringTheStop;
    std::vector<std::size_t> decodedSampleCounts;
};

class StopDuringADecodingTest : public ::testing::TestWithParam<StopPhaseCase> {};

// w1-w3 are recognised (w1 confirmed), then a decoding of the window from w2 (0.5 s) to the end
// of w6 (3 s) runs when the stop comes. The stop waits for it while it is expected to run and
// cuts it short beyond that. Cut short, it throws, and the stop decodes only the audio after the
// text on show: from the end of w3 (1.4 s) to the end of the recording (3.1 s). A decoding that
// returned (in time, or after the cut without noticing it) counts, and after its text there is
// only silence. No word is lost or doubled at the seam in any phase.
TEST_P(StopDuringADecodingTest, DecodesOnlyTheTailAndJoinsItsTextWithoutLossOrDoubling) {
    const auto& c = GetParam();
    testing::FakeClock clock;
    auto decoder = std::make_shared<HeldDecoder>(std::set<int>{0, 1}, c.returnWhenCancelled);
    auto callback = std::make_shared<HeldCallback>();
    auto source = std::make_shared<ManualAudioSource::Record>();
    LiveStreamingOptions options;
    options.runningDecodingGrace = c.grace;
    // The step stays at its minimum whatever the fake times.
    options.decodingShareOfStep = 100;
    options.sparedUpToRealTimeFactor = 1e9;
    LiveStreamTranscriber transcriber(
        decoder, std::make_unique<ManualAudioSource>(source), options,
        [callback](const auto& state) { (*callback)(state); }, clock);
    transcriber.start();
    source->push(words({1, 2, 3}));
    decoder->waitUntilEntered(0);
    clock.advance(c.firstDecoding);
    decoder->open(0);
    ASSERT_TRUE(callback->log.waitFor(texts({"w1"}, {"w2", "w3"})));
    source->push(words({4, 5, 6}));
    decoder->waitUntilEntered(1);
    clock.advance(c.runningFor);
    callback->hold();
    source->push(silence(1600)); // a new energy value: the worker reports it and is held
    callback->waitUntilInside();
    if (c.phase == StopPhase::returnedButNotApplied) {
        decoder->open(1);
        ASSERT_TRUE(decoder->waitUntilReturned(2));
    }
    auto stopping = std::async(std::launch::async, [&] { transcriber.stop(); });
    {
        std::unique_lock lock(source->mutex);
        source->changed.wait(lock, [&] { return source->released; });
    }
    callback->release();
    if (c.openedDuringTheStop)
        decoder->open(1);
    stopping.get();

    EXPECT_EQ(assembleFinalText(callback->log.last()), "w1 w2 w3 w4 w5 w6");
    EXPECT_EQ(decoder->sampleCounts(), c.decodedSampleCounts);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StopDuringADecodingTest,
    ::testing::Values(
        StopPhaseCase{
            "FinishesWithinItsTime", StopPhase::running, 60s, false, 20s, 0s, true, {24000, 40000}},
        StopPhaseCase{
            "BeyondItsTimeIsCut", StopPhase::running, 60s, false, 1s, 3s, false, {24000, 27200}},
        StopPhaseCase{
            "NoTimeLeftIsCut", StopPhase::running, 0s, false, 20s, 0s, false, {24000, 27200}},
        StopPhaseCase{
            "CutButNoticedTooLate", StopPhase::running, 0s, true, 20s, 0s, false, {24000, 40000}},
        StopPhaseCase{"ReturnedButNotApplied",
                      StopPhase::returnedButNotApplied,
                      60s,
                      false,
                      1s,
                      3s,
                      false,
                      {24000, 40000}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LiveStreamTranscriberTest, APauseConfirmsWhatWasSaidBeforeIt) {
    transcriber->start();
    // w1-w3, 0.6 s without voice, then w4: the count of newer segments alone would confirm only
    // w1 and w2.
    std::vector<float> said = words({1, 2, 3});
    appendAudio(said, silence(8000));
    appendAudio(said, words({4}));
    source->push(said);
    ASSERT_TRUE(log.waitFor(texts({"w1", "w2", "w3"}, {"w4"})));

    // The next window begins 0.3 s before w4 (at 1.7 s) and takes in the new audio.
    source->push(words({5, 6}));
    ASSERT_TRUE(log.waitFor(texts({"w1", "w2", "w3", "w4"}, {"w5", "w6"})));
    const auto calls = decoder->calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].sampleCount, said.size());
    EXPECT_EQ(calls[1].sampleCount, 28800u);

    transcriber->stop();
    EXPECT_EQ(assembleFinalText(log.last()), "w1 w2 w3 w4 w5 w6");
    EXPECT_EQ(decoder->calls().size(), 2u); // after w6 there is only silence
}

struct StepCase {
    const char* name;
    std::chrono::milliseconds firstDecoding; // fake time of the first decoding, of 1 s of audio
    int justShortSamples;                    // new audio a step too short for the second one
};

class LiveStreamStepTest : public ::testing::TestWithParam<StepCase> {};

// After a decoding of 1 s of audio, the next waits for the decoding's time / 0.8 of new audio
// while decodings take at most a third of their audio (0.3 s: a step of 0.375 s), and for the
// decoding's time itself when they are slower (2 s: a step of 2 s, not 2.5 s). New audio just
// short of the step is not decoded; 0.1 s more completes it.
TEST_P(LiveStreamStepTest, FollowsTheDecodingTime) {
    const auto& c = GetParam();
    testing::FakeClock clock;
    auto decoder = std::make_shared<HeldDecoder>(std::set<int>{0});
    auto source = std::make_shared<ManualAudioSource::Record>();
    StateLog log;
    LiveStreamingOptions options;
    options.minimumStep = 250ms;
    LiveStreamTranscriber transcriber(decoder, std::make_unique<ManualAudioSource>(source), options,
                                      log.callback(), clock);
    transcriber.start();
    source->push(words({1, 2}));
    decoder->waitUntilEntered(0);
    clock.advance(c.firstDecoding);
    decoder->open(0);
    ASSERT_TRUE(log.waitFor(texts({}, {"w1", "w2"})));

    std::vector<float> justShort = wordAudio(3, c.justShortSamples - 1600);
    appendAudio(justShort, silence(1600));
    source->push(justShort);
    const auto blocks = std::size_t(16000 + c.justShortSamples) / 1600;
    ASSERT_TRUE(
        log.waitFor([&](const auto& state) { return state.bufferEnergy.size() == blocks; }));
    EXPECT_EQ(decoder->sampleCounts(), (std::vector<std::size_t>{16000}));

    source->push(silence(1600));
    ASSERT_TRUE(decoder->waitUntilReturned(2));
    EXPECT_EQ(decoder->sampleCounts(),
              (std::vector<std::size_t>{16000, std::size_t(16000 + c.justShortSamples + 1600)}));
    transcriber.stop();
}

INSTANTIATE_TEST_SUITE_P(Cases, LiveStreamStepTest,
                         ::testing::Values(StepCase{"FastSparesAFifth", 300ms, 4800},
                                           StepCase{"SlowRunsBackToBack", 2000ms, 30400}),
                         [](const auto& info) { return std::string(info.param.name); });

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
