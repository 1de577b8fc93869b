// The recorder against the test sound server: what is played into the virtual microphone or
// produced by a test source comes out as 16 kHz mono samples, from the right device, and the
// stream lives as long as it should.
#include "PulseTestSupport.h"

#include "audio/BufferSlicer.h"
#include "common/ParlinoError.h"
#include "fakes/FakeClock.h"
#include "platform/pulse/AudioBufferRecorder.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gmock/gmock.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

using namespace parlino;
using namespace parlino::testing;
using namespace std::chrono_literals;

namespace {

// The rate the recorder's samples come out at; powerAt and the captured envelope both assume it.
constexpr int kRate = 16000;

// Root-mean-square level per 10 ms window.
std::vector<double> loudnessEnvelope(const std::vector<float>& samples, int sampleRate) {
    std::vector<double> envelope;
    // Window bounds come from window × rate / 100, not a fixed step, so a rate such as 22050 gets
    // windows of 220 and 221 samples without drift; a trailing partial window is dropped. At 16
    // kHz, 1000 samples give windows ending at 160…960, then 1120 > 1000 stops the loop: 6 values.
    for (std::size_t window = 0;; ++window) {
        const auto begin = window * std::size_t(sampleRate) / 100;
        const auto end = (window + 1) * std::size_t(sampleRate) / 100;
        if (end > samples.size())
            break;
        double sum = 0;
        for (auto i = begin; i < end; ++i)
            sum += double(samples[i]) * samples[i];
        envelope.push_back(std::sqrt(sum / double(end - begin)));
    }
    return envelope;
}

// Pearson correlation of two equal-length series; when either side is constant (aa or bb zero) it
// returns 0 instead of dividing by zero.
double pearson(const double* a, const double* b, std::size_t n) {
    const double meanA = std::accumulate(a, a + n, 0.0) / double(n);
    const double meanB = std::accumulate(b, b + n, 0.0) / double(n);
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        ab += (a[i] - meanA) * (b[i] - meanB);
        aa += (a[i] - meanA) * (a[i] - meanA);
        bb += (b[i] - meanB) * (b[i] - meanB);
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

// The best correlation of `reference` with any stretch of `captured` of the same length.
double bestCorrelation(const std::vector<double>& reference, const std::vector<double>& captured) {
    // Starts below any real correlation: if captured is shorter than reference the loop never runs
    // and -1 comes back, which fails the 0.9 check. Sliding over every lag makes the delay before
    // the speech arrives irrelevant; 300 reference windows against 350 captured try lags 0 to 50.
    double best = -1;
    for (std::size_t lag = 0; lag + reference.size() <= captured.size(); ++lag)
        best = std::max(best, pearson(reference.data(), captured.data() + lag, reference.size()));
    return best;
}

// Length in windows from the first to the last window above a tenth of the loudest one.
std::size_t soundSpan(const std::vector<double>& envelope) {
    // Example: {0, 5, 50, 3, 20, 0} gives threshold 5; the first window above it is index 2, the
    // last is index 4 whose reverse base() is index 5, so the span is 3. An all-zero envelope has
    // threshold 0, nothing exceeds it, and the span is 0.
    const double threshold = *std::max_element(envelope.begin(), envelope.end()) * 0.1;
    const auto first = std::find_if(envelope.begin(), envelope.end(),
                                    [&](double level) { return level > threshold; });
    const auto last = std::find_if(envelope.rbegin(), envelope.rend(),
                                   [&](double level) { return level > threshold; });
    return first == envelope.end() ? 0 : std::size_t(last.base() - first);
}

// Signal power at one frequency (Goertzel).
double powerAt(const std::vector<float>& samples, double frequency) {
    // Goertzel recurrence over the whole block; the final expression is the squared magnitude at
    // that frequency. Tests only compare two such powers by a factor of 100, so no normalisation
    // is needed.
    const double coefficient = 2 * std::cos(2 * M_PI * frequency / kRate);
    double previous = 0, beforePrevious = 0;
    for (const float sample : samples) {
        const double current = sample + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    return previous * previous + beforePrevious * beforePrevious -
           coefficient * previous * beforePrevious;
}

// The counts are whole capture buffers, not samples: the pipe test waits for 5 and expects 5 ×
// 4096 samples.
bool waitForFrames(const AudioBufferRecorder& recorder, int frames) {
    return processEventsUntil([&] { return recorder.totalFrameCount() >= frames; });
}

// TearDown puts the default source back to vmic because tests change it, and a failed assertion
// would otherwise leave the change for the next test.
class AudioCapture : public ::testing::Test {
protected:
    void SetUp() override {
        requireSoundServer();
        ASSERT_TRUE(m_dir.isValid());
    }
    void TearDown() override { runTool("pactl", {"set-default-source", "vmic"}); }

    // Generated files live in m_dir, removed with the fixture.
    QString path(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
};

TEST_F(AudioCapture, SpeechPlayedIntoTheMicrophoneComesOutAs16kHzMono) {
    runTool("espeak-ng", {"-w", path("speech.wav"),
                          "Parlino turns what you say into text, right here on this machine."});
    const WavAudio reference = readMonoWav(path("speech.wav"));
    ASSERT_GT(reference.samples.size(), 0u);

    // No pinned uid, so the recorder takes the server's default input, the virtual microphone.
    auto recorder = AudioBufferRecorder::create(false, std::nullopt);
    recorder->start();
    EXPECT_EQ(recorder->engineSampleRate(), 48000.0);
    runTool("paplay", {"--device=vmic_sink", path("speech.wav")});
    // Half a second more, so that the end of the speech has come through.
    const int framesAfterPlayback = recorder->totalFrameCount() + 6;
    // Six buffers of 4096 frames at the source's 48 kHz are 6 × 4096 / 48000 ≈ 0.51 s.
    ASSERT_TRUE(waitForFrames(*recorder, framesAfterPlayback));
    const auto captured = recorder->harvestSamples();

    // Whole buffers of the size a 4096-frame buffer at the source's 48 kHz has at 16 kHz.
    EXPECT_EQ(captured.size() % captureBufferFrames(48000), 0u);
    // Each envelope uses its own rate, so both have 10 ms windows and line up although the rates
    // differ.
    const auto referenceEnvelope = loudnessEnvelope(reference.samples, reference.sampleRate);
    const auto capturedEnvelope = loudnessEnvelope(captured, kRate);
    // Needed for bestCorrelation to have at least one lag to try.
    ASSERT_GE(capturedEnvelope.size(), referenceEnvelope.size());
    // Envelopes are compared rather than samples, so only the shape of loudness over time must
    // match, not each sample value after resampling.
    EXPECT_GE(bestCorrelation(referenceEnvelope, capturedEnvelope), 0.9);
    // Window counts times 160 samples per window at 16 kHz: spans of 310 and 312 windows differ by
    // 320 samples, which must stay below one capture buffer.
    const auto spanDifference =
        std::abs(long(soundSpan(capturedEnvelope)) - long(soundSpan(referenceEnvelope))) *
        (kRate / 100);
    EXPECT_LT(spanDifference, long(captureBufferFrames(48000)))
        << "speech lasts " << soundSpan(referenceEnvelope) << " windows, captured "
        << soundSpan(capturedEnvelope);
}

TEST_F(AudioCapture, SamplesOfA16kHzSourceArriveBitExactInWholeBuffers) {
    const QString fifo = path("feed.fifo"); // created by the module: it must not exist before
    // A 16 kHz mono float source, so the recorder's output should equal the written bytes with no
    // resampling.
    LoadedModule pipe("module-pipe-source", {"source_name=parlino_test_pipe", "file=" + fifo,
                                             "format=float32le", "rate=16000", "channels=1"});
    auto recorder = AudioBufferRecorder::create(false, QString("parlino_test_pipe"));
    recorder->start();
    // At 16 kHz no conversion happens, so a capture buffer is exactly 4096 samples.
    ASSERT_EQ(captureBufferFrames(recorder->engineSampleRate()), 4096u);

    // A fixed seed keeps the signal the same on every run.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> sample(-0.9f, 0.9f);
    // Five whole buffers plus 1000 samples: the tail cannot fill a sixth buffer, so neither output
    // may contain it, which shows only whole buffers are delivered.
    std::vector<float> signal(5 * 4096 + 1000);
    for (auto& value : signal)
        value = sample(random);
    const int fd = ::open(fifo.toLocal8Bit().constData(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const auto bytes = signal.size() * sizeof(float);
    ASSERT_EQ(::write(fd, signal.data(), bytes), ssize_t(bytes));
    ::close(fd);

    ASSERT_TRUE(waitForFrames(*recorder, 5));
    // The journal and the harvest are fed from the same captured buffers and each must hold
    // exactly the five buffers.
    const auto journal = recorder->drainJournalSamples();
    const auto harvest = recorder->harvestSamples();
    const std::vector<float> expected(signal.begin(), signal.begin() + 5 * 4096);
    EXPECT_TRUE(journal == expected) << "journal got " << journal.size() << " samples";
    EXPECT_TRUE(harvest == expected) << "harvest got " << harvest.size() << " samples";
}

TEST_F(AudioCapture, PinnedUidRecordsItsOwnSourceAndNoPinRecordsTheDefault) {
    LogCapture log;
    // A 1000 Hz tone for the default input, while the pinned source below plays 440 Hz, so the
    // strongest frequency tells which device was recorded.
    runTool("sox", {"-n", "-r", "48000", "-c", "2", path("tone.wav"), "synth", "20", "sine", "1000",
                    "vol", "0.5"});
    LoadedModule tone("module-sine-source", {"source_name=parlino_test_tone", "frequency=440"});

    auto pinned = AudioBufferRecorder::create(false, QString("parlino_test_tone"));
    pinned->start();
    // The engine runs at the sine source's own 44.1 kHz, not the virtual microphone's 48 kHz.
    EXPECT_EQ(pinned->engineSampleRate(), 44100.0);
    ASSERT_TRUE(waitForFrames(*pinned, 8));
    const auto fromPinned = pinned->harvestSamples();
    pinned->shutdown();
    // Only the pinned source carries 440 Hz; a factor of 100 leaves no doubt the default input was
    // not recorded.
    EXPECT_GT(powerAt(fromPinned, 440), 100 * powerAt(fromPinned, 1000));
    EXPECT_TRUE(log.contains(audioCategory,
                             "Starting audio engine with device: \"Sine source at 440 Hz\" "
                             "uid=parlino_test_tone transport=virtual nominalRate=44100.0Hz"));

    QProcess player;
    // Started without waiting, so the tone keeps playing while the default recorder starts; it is
    // killed once enough is captured.
    player.start("paplay", {"--device=vmic_sink", path("tone.wav")});
    auto byDefault = AudioBufferRecorder::create(false, std::nullopt);
    byDefault->start();
    // Buffers captured before the tone reaches the microphone are silence, so the count to wait
    // for is taken only after sound has arrived.
    ASSERT_TRUE(processEventsUntil([&] { return byDefault->hasReceivedNonZeroAudio(); }));
    ASSERT_TRUE(waitForFrames(*byDefault, byDefault->totalFrameCount() + 8));
    const auto fromDefault = byDefault->harvestSamples();
    player.kill();
    player.waitForFinished();
    EXPECT_GT(powerAt(fromDefault, 1000), 100 * powerAt(fromDefault, 440));
    EXPECT_TRUE(log.contains(
        audioCategory, "Starting audio engine with device: \"Virtual microphone\" uid=vmic "));
}

// Both cases are uids that name no usable input: one does not exist, the other is a sink's
// monitor.
class UnusableUid : public AudioCapture, public ::testing::WithParamInterface<const char*> {};

TEST_P(UnusableUid, FailsWithNoMicrophoneHardwareWithoutFallingBack) {
    LogCapture log;
    auto recorder = AudioBufferRecorder::create(false, QString(GetParam()));
    try {
        recorder->start();
        FAIL() << "start() succeeded";
    } catch (const ParlinoError& error) {
        EXPECT_EQ(error.code(), ParlinoError::Code::noMicrophoneHardware);
    }
    EXPECT_THAT(
        log.lines(audioCategory),
        ::testing::Contains("error: No usable audio input device found — cannot start recording"));
    // A failed start must leave no record stream open and no device held.
    EXPECT_EQ(recordStreamsOfThisProcess(), 0);
    EXPECT_EQ(recorder->heldDeviceID(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Cases, UnusableUid,
                         ::testing::Values("parlino_no_such_source", "vmic_sink.monitor"));

TEST_F(AudioCapture, LevelsReachTheCallbackOnTheMainThread) {
    LoadedModule tone("module-sine-source", {"source_name=parlino_test_tone", "frequency=440"});
    auto recorder = AudioBufferRecorder::create(false, QString("parlino_test_tone"));
    std::vector<std::vector<float>> updates;
    bool allOnMainThread = true;
    recorder->setOnEnergyUpdate([&](const std::vector<float>& levels) {
        // Any call off the main thread clears the flag for good.
        allOnMainThread &= QThread::currentThread() == QCoreApplication::instance()->thread();
        updates.push_back(levels);
    });
    recorder->start();
    // Waiting past 30 updates lets the last one be checked at the full bound of 30 levels.
    ASSERT_TRUE(processEventsUntil([&] { return updates.size() >= 35; }));
    EXPECT_TRUE(allOnMainThread);
    for (const auto& levels : updates) {
        ASSERT_LE(levels.size(), 30u);
        ASSERT_FALSE(levels.empty());
        // The tone is sounding, so the last level is above zero, and levels stay within 0 to 1.
        EXPECT_GT(levels.back(), 0.0f);
        EXPECT_LE(levels.back(), 1.0f);
    }
    EXPECT_EQ(updates.back().size(), 30u);
}

TEST_F(AudioCapture, LosingTheDeviceMidRecordingMarksTheRecorderStaleAndKeepsTheSamples) {
    LogCapture log;
    LoadedModule tone("module-sine-source", {"source_name=parlino_test_tone", "frequency=440"});
    auto recorder = AudioBufferRecorder::create(false, QString("parlino_test_tone"));
    recorder->start();
    ASSERT_TRUE(waitForFrames(*recorder, 4));
    tone.unload();
    // Unloading the sine module removes the device under a running stream.
    ASSERT_TRUE(processEventsUntil([&] { return recorder->engineConfigStale(); }));
    EXPECT_THAT(log.lines(audioCategory),
                ::testing::Contains(::testing::StartsWith("error: Input device lost (")));
    const auto samples = recorder->harvestSamples();
    // The buffers captured before the loss, at the source's 44.1 kHz, are still harvested.
    EXPECT_GE(samples.size(), 4 * captureBufferFrames(44100));
    EXPECT_GT(powerAt(samples, 440), 100 * powerAt(samples, 1000));
}

TEST_F(AudioCapture, ConfigurationChangeCountsOnlyThreeSecondsAfterTheStart) {
    LogCapture log;
    FakeClock clock;
    LoadedModule other("module-sine-source", {"source_name=parlino_test_other"});
    auto recorder = AudioBufferRecorder::create(false, std::nullopt, clock);
    recorder->start();

    // At 2.9 s a change falls inside the three seconds after the start and is only logged.
    clock.advance(2900ms);
    runTool("pactl", {"set-default-source", "parlino_test_other"});
    ASSERT_TRUE(processEventsUntil([&] {
        return log.contains(audioCategory,
                            "Audio config change suppressed (engine created 2.9s ago)");
    }));
    EXPECT_FALSE(recorder->engineConfigStale());

    // Now exactly 3.0 s since the start: the boundary itself already counts as a change.
    clock.advance(100ms);
    // Switching back to vmic is the second change and also restores the default.
    runTool("pactl", {"set-default-source", "vmic"});
    ASSERT_TRUE(processEventsUntil([&] { return recorder->engineConfigStale(); }));
    EXPECT_TRUE(
        log.contains(audioCategory, "Audio config changed — engine marked stale for next start()"));
    // The recording itself goes on from the device it started with.
    EXPECT_EQ(recordStreamsOfThisProcess(), 1);
}

class DelayedStop : public AudioCapture {
protected:
    // A recorder on the default input that captured a few buffers and was harvested; its delayed
    // stop waits on m_clock.
    std::shared_ptr<AudioBufferRecorder> harvestedRecorder() {
        auto recorder = AudioBufferRecorder::create(false, std::nullopt, m_clock);
        recorder->start();
        EXPECT_TRUE(waitForFrames(*recorder, 3));
        recorder->harvestSamples();
        m_clock.settle();
        return recorder;
    }

    // A member, so the recorder from harvestedRecorder and each test advance the same clock.
    FakeClock m_clock;
};

TEST_F(DelayedStop, StreamStaysOpenForOneAndAHalfSecondsAfterAHarvest) {
    auto& clock = m_clock;
    auto recorder = harvestedRecorder();

    // After 1.0 s the stream is still open; after 1.6 s, past the 1.5 s delay, it is closed.
    clock.advance(1000ms);
    EXPECT_EQ(recordStreamsOfThisProcess(), 1);
    clock.advance(600ms);
    EXPECT_EQ(recordStreamsOfThisProcess(), 0);
    // Closing the stream keeps the device held.
    EXPECT_TRUE(recorder->heldDeviceID()) << "the source stays held for a resume";
}

TEST_F(DelayedStop, ResumeWithinTheDelayKeepsTheStreamAndCapturesAfresh) {
    auto& clock = m_clock;
    auto recorder = harvestedRecorder();

    clock.advance(1000ms);
    // Resuming before the delay ends resets the frame count, so earlier buffers are not counted
    // again.
    recorder->resumeCapture(nullptr);
    EXPECT_LT(recorder->totalFrameCount(), 3);
    clock.advance(600ms);
    // The further 5 s show no later timer closes the resumed stream.
    clock.advance(5000ms);
    EXPECT_EQ(recordStreamsOfThisProcess(), 1);
    EXPECT_TRUE(waitForFrames(*recorder, 3));
}

TEST_F(DelayedStop, ParkedRecorderReopensItsSourceOnResume) {
    auto recorder = AudioBufferRecorder::create(false, std::nullopt, m_clock);
    recorder->start();
    // Parking closes the stream at once, with no delay.
    recorder->pauseCapture(true);
    EXPECT_EQ(recordStreamsOfThisProcess(), 0);

    recorder->resumeCapture(nullptr);
    EXPECT_EQ(recordStreamsOfThisProcess(), 1);
    EXPECT_TRUE(waitForFrames(*recorder, 2));
}

TEST_F(AudioCapture, RestartEngineCapturesAfreshOnTheHeldSource) {
    // A recorder never started holds no source, so there is nothing to restart.
    EXPECT_FALSE(AudioBufferRecorder::create(false, std::nullopt)->restartEngine());

    auto recorder = AudioBufferRecorder::create(false, std::nullopt);
    recorder->start();
    const auto source = recorder->heldDeviceID();
    ASSERT_TRUE(waitForFrames(*recorder, 3));
    ASSERT_TRUE(recorder->restartEngine());
    // The restart begins a fresh count on the same source and keeps exactly one stream.
    EXPECT_LT(recorder->totalFrameCount(), 3);
    EXPECT_EQ(recorder->heldDeviceID(), source);
    EXPECT_TRUE(waitForFrames(*recorder, 2));
    EXPECT_EQ(recordStreamsOfThisProcess(), 1);
}

} // namespace
