#include "BatchEngineFixture.h"

#include "audio/AdaptiveForegroundAudioFilter.h"
#include "common/ParlinoError.h"
#include "speech/batch/ParakeetSamples.h"

#include "support/WaitFor.h"

#include <QThreadPool>

#include <numeric>

using namespace std::chrono_literals;
using namespace parlino;
using namespace parlino::testing;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;

namespace {

using State = FakeJournalContents::State;

// What the fake recorder captures in `count` samples (FakeBatchRecorder: sample i is i * scale).
std::vector<float> captured(int count, float scale = 1.0f) {
    std::vector<float> values(std::size_t(count), 0.0f);
    for (int i = 0; i < count; ++i)
        values[std::size_t(i)] = float(i) * scale;
    return values;
}

std::vector<float> padded(std::vector<float> samples) {
    samples.resize(samples.size() + kParakeetEndPaddingSamples, 0.0f);
    return samples;
}

QString thrownBy(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& error) {
        return describeError(error);
    }
    return QStringLiteral("(nothing thrown)");
}

TEST_F(BatchEngineTest, StopAddsTheTailToTheJournalTranscribesEverythingAndDeletesTheJournal) {
    loadModel();
    recognizer().queueText(QStringLiteral("  Hello world \n"));

    EXPECT_EQ(record(4800ms), "Hello world");

    // The stop waits 0.35 s, writes the journal's last gap, then takes every sample.
    EXPECT_THAT(calls->entries(),
                ElementsAre("journal1.open@0", "recorder1.start@0", "recorder1.drain@2000",
                            "journal1.append 32000@2000", "recorder1.drain@4000",
                            "journal1.append 32000@4000", "recorder1.drain@5350",
                            "journal1.append 20800@5350", "recorder1.harvest@5350",
                            "recognizer.transcribe 88000 auto@5350", "journal1.discard@5350"));
    EXPECT_EQ(journals.journal(1)->samples(), captured(84800));
    ASSERT_THAT(recognizer().calls(), SizeIs(1));
    EXPECT_EQ(recognizer().calls()[0].samples, padded(captured(84800)));
    EXPECT_THAT(logs.lines(audioCategory),
                ElementsAre("debug: Starting transcription with 88000 samples "
                            "(maxAmplitude=84799.0000, gain=1.00x, languageHint=auto)",
                            "debug: Transcription complete: 11 chars"));
    // Nothing is left running, and the recorder is kept for the next recording.
    EXPECT_EQ(clock.sleeperCount(), 0);
    EXPECT_NE(recorders.recorder(1), nullptr);
}

struct OutcomeCase {
    const char* name;
    bool loaded;
    std::chrono::milliseconds duration; // after the start's 200 ms; the tail adds 350 ms
    bool samplesGated;
    std::vector<const char*> script; // recognizer outcomes; "!x" throws Error("x")
    const char* result;              // the text, or "!" and the error's description
    State journal;
    int recognitions;
    const char* logged; // an error line, or nullptr
};

class StopOutcomes : public BatchEngineTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(StopOutcomes, ReturnOrThrowAndDecideTheJournalsFate) {
    const OutcomeCase& c = GetParam();
    if (c.loaded)
        loadModel();
    for (const char* outcome : c.script) {
        if (outcome[0] == '!')
            recognizer().queueError(QString::fromUtf8(outcome + 1));
        else
            recognizer().queueText(QString::fromUtf8(outcome));
    }
    recorders.setDefaultBehaviour({.samplesGated = c.samplesGated});

    finish(startRecording());
    advance(c.duration);
    const QString result = thrownBy([&] {
        const QString text = stop();
        throw std::runtime_error("returned:" + text.toStdString());
    });

    EXPECT_EQ(result.toStdString(),
              c.result[0] == '!' ? std::string(c.result + 1) : "returned:" + std::string(c.result));
    EXPECT_EQ(journals.journal(1)->state(), c.journal);
    EXPECT_THAT(recognizer().calls(), SizeIs(c.recognitions));
    if (c.logged)
        EXPECT_THAT(logs.lines(audioCategory), Contains(std::string("error: ") + c.logged));
    // Whatever the outcome, the journal received the whole recording before its fate.
    const int capturedSamples =
        c.samplesGated ? 0 : int((200ms + c.duration + 350ms) / 100ms) * 1600;
    EXPECT_EQ(journals.journal(1)->samples(), captured(capturedSamples));
}

const char* const kModelNotLoaded = "!Transcription model is not loaded";

INSTANTIATE_TEST_SUITE_P(
    Cases, StopOutcomes,
    ::testing::Values(
        OutcomeCase{"transcript", true, 1000ms, false, {"Hi"}, "Hi", State::discarded, 1, nullptr},
        OutcomeCase{
            "emptyTranscript", true, 1000ms, false, {" ", " "}, "", State::discarded, 2, nullptr},
        OutcomeCase{"nothingCaptured",
                    true,
                    1000ms,
                    true,
                    {},
                    "",
                    State::discarded,
                    0,
                    "No audio samples captured — buffer was empty"},
        // 7 buffers: 11,200 samples, 14,400 padded.
        OutcomeCase{"tooShort",
                    true,
                    150ms,
                    false,
                    {},
                    "",
                    State::discarded,
                    0,
                    "Recording too short for transcription: 14400 samples (minimum 16000)"},
        // 8 buffers: 12,800 samples, exactly the minimum once padded.
        OutcomeCase{"shortestTranscribed",
                    true,
                    250ms,
                    false,
                    {"Yes"},
                    "Yes",
                    State::discarded,
                    1,
                    nullptr},
        OutcomeCase{"noRecognizer",
                    false,
                    1000ms,
                    false,
                    {},
                    kModelNotLoaded,
                    State::kept,
                    0,
                    "Transcription requested but the Parakeet recognizer is missing — model not "
                    "loaded"},
        OutcomeCase{"noRecognizerTooShort",
                    false,
                    150ms,
                    false,
                    {},
                    "",
                    State::discarded,
                    0,
                    "Recording too short for transcription: 14400 samples (minimum 16000)"},
        OutcomeCase{"noRecognizerNothingCaptured",
                    false,
                    1000ms,
                    true,
                    {},
                    "",
                    State::discarded,
                    0,
                    "No audio samples captured — buffer was empty"},
        OutcomeCase{"recognizerFails",
                    true,
                    1000ms,
                    false,
                    {"!decoder broke"},
                    "!decoder broke",
                    State::kept,
                    1,
                    nullptr},
        // The first pass succeeded (with no text), the second failed: the journal is kept.
        OutcomeCase{"secondPassFails",
                    true,
                    1000ms,
                    false,
                    {"", "!decoder broke"},
                    "!decoder broke",
                    State::kept,
                    2,
                    nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

struct SecondPassCase {
    const char* name;
    bool foregroundVoiceIsolation;
    float sampleScale;
    std::vector<const char*> script;
    int recognitions;
    const char* result;
};

class SecondPass : public BatchEngineTest, public ::testing::WithParamInterface<SecondPassCase> {};

// A recording whose level rises steadily for 1 s: the foreground filter keeps its louder half,
// unless all of it is too quiet to tell foreground from background.
TEST_P(SecondPass, RetriesAnEmptyResultOnTheFilteredAudioOnlyWhenItHelps) {
    const SecondPassCase& c = GetParam();
    loadModel();
    for (const char* outcome : c.script)
        recognizer().queueText(QString::fromUtf8(outcome));
    recorders.setDefaultBehaviour({.sampleScale = c.sampleScale});

    EXPECT_EQ(record(1000ms, c.foregroundVoiceIsolation).toStdString(), c.result);

    const auto calls = recognizer().calls();
    ASSERT_THAT(calls, SizeIs(c.recognitions));
    const std::vector<float> raw = captured(24000, c.sampleScale);
    EXPECT_EQ(calls[0].samples, prepareParakeetSamples(raw).samples);
    const auto retry = [](const std::string& line) {
        return line.rfind("error: Untouched transcription was empty", 0) == 0;
    };
    const auto lines = logs.lines(audioCategory);
    if (c.recognitions == 2) {
        // The second pass hears the filtered captured samples, prepared the same way.
        const auto filtered = AdaptiveForegroundAudioFilter::process(raw, 16000);
        ASSERT_TRUE(filtered.applied);
        EXPECT_EQ(calls[1].samples, prepareParakeetSamples(filtered.samples).samples);
        EXPECT_THAT(
            lines,
            Contains("error: Untouched transcription was empty — retrying "
                     "foreground-filtered audio retained " +
                     QString::number(filtered.retainedFraction * 100, 'f', 0).toStdString() + "%"));
    } else {
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), retry), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SecondPass,
    ::testing::Values(
        SecondPassCase{"emptyFirstPassRetried", true, 1.0f, {"", "found"}, 2, "found"},
        SecondPassCase{"whiteSpaceCountsAsEmpty", true, 1.0f, {" \n\t", "found"}, 2, "found"},
        SecondPassCase{"settingOff", false, 1.0f, {"", "found"}, 1, ""},
        SecondPassCase{"firstPassHeardSomething", true, 1.0f, {"first", "found"}, 1, "first"},
        // Near silence: the filter finds no foreground and leaves the audio alone.
        SecondPassCase{"filterNotApplied", true, 1e-9f, {"", "found"}, 1, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BatchEngineTest, AQuietRecordingIsRaisedAndThePreferredLanguageBecomesTheHint) {
    loadModel();
    // 1 s after the start: 24,000 samples whose peak is 0.11, so the gain is 5.
    recorders.setDefaultBehaviour({.sampleScale = 0.11f / 23999});
    const std::pair<std::optional<QString>, const char*> cases[] = {
        {QStringLiteral(" DE \n"), "de"}, {QStringLiteral("pt"), "auto"}, {std::nullopt, "auto"}};
    for (const auto& [preferred, hint] : cases) {
        // A fresh recorder each time, so that each recording is as long as the first.
        finish(engine->invalidateAudioEngine());
        logs.clear();
        record(1000ms, /*foregroundVoiceIsolation=*/false, preferred);

        const auto call = recognizer().calls().back();
        EXPECT_EQ(call.languageCode.value_or(QStringLiteral("auto")).toStdString(), hint);
        std::vector<float> expected = captured(24000, 0.11f / 23999);
        for (float& sample : expected)
            sample *= 0.55f / expected.back();
        EXPECT_THAT(call.samples,
                    ::testing::Pointwise(::testing::FloatNear(1e-6f), padded(expected)));
        EXPECT_THAT(logs.lines(audioCategory),
                    Contains(std::string("debug: Starting transcription with 27200 samples "
                                         "(maxAmplitude=0.1100, gain=5.00x, languageHint=") +
                             hint + ")"));
    }
}

TEST_F(BatchEngineTest, AnEmptyResultFromSilenceSaysTheMicrophoneMayNotBeCapturing) {
    loadModel();
    recorders.setDefaultBehaviour({.sampleScale = 1e-8f});
    EXPECT_EQ(record(1000ms, /*foregroundVoiceIsolation=*/false), "");
    EXPECT_THAT(logs.lines(audioCategory),
                Contains("error: Transcription empty — audio appears to be silence "
                         "(maxAmplitude=0.0002). The microphone may not be capturing."));

    // Not for a recording that was loud enough.
    logs.clear();
    recorders.recorder(1)->setBehaviour({});
    EXPECT_EQ(record(1000ms, /*foregroundVoiceIsolation=*/false), "");
    EXPECT_THAT(logs.lines(audioCategory),
                Not(Contains(::testing::HasSubstr("appears to be silence"))));
}

TEST_F(BatchEngineTest, AStopWithoutARecorderFailsAtOnceAndLeavesTheJournalAlone) {
    loadModel();
    EXPECT_EQ(thrownBy([&] { stop(); }), "Transcription model is not loaded");
    EXPECT_THAT(logs.lines(audioCategory),
                ElementsAre("error: Stop requested but no active recorder was found"));

    // An unload during a recording keeps its journal; the stop that follows leaves it so.
    finish(startRecording());
    advance(1000ms);
    finish(engine->unloadCurrentEngine());
    const auto before = clock.now();
    EXPECT_EQ(thrownBy([&] { stop(); }), "Transcription model is not loaded");
    EXPECT_EQ(clock.now(), before); // no tail was waited for
    EXPECT_EQ(journals.journal(1)->state(), State::kept);
    EXPECT_THAT(calls->entriesStartingWith("journal1"),
                ElementsAre("journal1.open@0", "journal1.keep@1200"));
}

TEST_F(BatchEngineTest, AnUnloadDuringRecognitionWaitsForItAndDoesNotFreeTheRecognizerEarly) {
    loadModel();
    std::weak_ptr<FakeParakeetRecognizer> weakRecognizer = models->recognizer;
    FakeParakeetRecognizer* running = models->recognizer.get();
    models->recognizer.reset(); // the engine holds the only reference now
    running->queueText(QStringLiteral("kept alive"));
    running->holdNextCall();

    finish(startRecording());
    advance(1000ms);
    QString text;
    bool stopped = false;
    auto stopBody = [&]() -> QCoro::Task<> {
        text = co_await engine->stopParakeetRecordingAndTranscribe(true, std::nullopt);
        stopped = true;
    };
    auto stopping = stopBody();
    settle(); // the stop waits for its tail now
    // The tail ends; the lanes are not flushed from here on, since the recognizer lane is busy.
    clock.advance(350ms);
    running->waitUntilHeld();

    bool unloaded = false;
    auto unloadBody = [&]() -> QCoro::Task<> {
        co_await engine->unloadCurrentEngine();
        unloaded = true;
    };
    auto unloading = unloadBody();
    // The unload has let go of the recognizer and queued its clean-up behind the running call.
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents();
    EXPECT_FALSE(unloaded);
    EXPECT_FALSE(weakRecognizer.expired());
    EXPECT_FALSE(running->cleanedUp());

    running->release();
    awaitBlocking(stopping);
    awaitBlocking(unloading);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(text, "kept alive");
    EXPECT_TRUE(running->cleanedUp());
    EXPECT_TRUE(weakRecognizer.expired());
    // The stop delivered the recording, so it is not kept for recovery.
    EXPECT_EQ(journals.journal(1)->state(), State::discarded);
}

} // namespace
