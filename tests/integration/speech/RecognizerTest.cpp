#include "TestModels.h"

#include "common/ParlinoError.h"
#include "speech/batch/ChunkedTranscription.h"
#include "speech/batch/ParakeetSamples.h"
#include "speech/models/ModelFileError.h"
#include "speech/whispercpp/ParakeetModel.h"
#include "speech/whispercpp/RecognizerCall.h"
#include "speech/whispercpp/WhisperCppParakeetRecognizer.h"
#include "speech/whispercpp/WhisperModel.h"
#include "support/LogCapture.h"
#include "support/WaitFor.h"

#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <parakeet.h>

#include <cmath>
#include <future>
#include <limits>
#include <random>
#include <vector>

namespace parlino {
namespace {

using ::testing::Each;
using ::testing::Eq;
using testing::tinyParakeetModelPath;
using testing::tinyWhisperModelPath;

// Noise with a tone, long enough for several encoder frames.
std::vector<float> audio(double seconds) {
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 0.05f);
    std::vector<float> samples(std::size_t(seconds * 16000));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.3f * float(std::sin(2 * M_PI * 220 * double(i) / 16000)) + noise(random);
    return samples;
}

TEST(ParakeetModel, RecognisesOneWordPerEncoderFrameAndJoinsTheSegments) {
    const auto model = ParakeetModel::load(tinyParakeetModelPath());
    const QString text = model->transcribe(audio(1.0), {.threadCount = 2});
    // The tiny model emits "hello" for every 80 ms frame: 1 s gives about 13 of them.
    const QStringList words = text.split(QLatin1Char(' '));
    EXPECT_GE(words.size(), 10) << text.toStdString();
    EXPECT_LE(words.size(), 16) << text.toStdString();
    EXPECT_THAT(words, Each(Eq(QStringLiteral("hello"))));
}

// Inputs far shorter than the second the engine pads recordings to: the library must neither
// crash nor read out of bounds (the sanitizer build runs this too).
class ParakeetShortInput : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ParakeetShortInput, IsRecognisedWithoutCrashing) {
    const auto model = ParakeetModel::load(tinyParakeetModelPath());
    const std::vector<float> samples(GetParam(), 0.1f);
    const QStringList words = model->transcribe(samples, {}).split(' ', Qt::SkipEmptyParts);
    EXPECT_EQ(words.isEmpty(), samples.empty());
    EXPECT_LE(words.size(), 2);
    EXPECT_THAT(words, Each(Eq(QStringLiteral("hello"))));
}

INSTANTIATE_TEST_SUITE_P(Lengths, ParakeetShortInput, ::testing::Values(0, 1, 159, 160, 1280));

// The word timings chunks are joined by: one word per 80 ms encoder frame, in order, each
// spanning its frame, counted in samples from the first one.
TEST(ParakeetModel, TimesEachWordOnItsEncoderFrame) {
    const auto model = ParakeetModel::load(tinyParakeetModelPath());
    const std::vector<TimedWord> words = model->recognizeWords(audio(1.0), {});
    ASSERT_GE(words.size(), 10u);
    for (std::size_t i = 0; i < words.size(); ++i) {
        EXPECT_EQ(words[i], (TimedWord{QStringLiteral("hello"), std::int64_t(i) * 1280,
                                       std::int64_t(i + 1) * 1280}))
            << i;
    }
    EXPECT_LE(words.back().endSample, 16000 + 1280);
    EXPECT_TRUE(model->recognizeWords({}, {}).empty());
}

// The buffers of a call are used again by the next one, and concurrent calls get their own:
// neither may change what a call recognises (WhisperModel: below).
TEST(ParakeetModel, CallsAfterAndBesideOthersRecogniseTheSameWords) {
    const auto model = ParakeetModel::load(tinyParakeetModelPath());
    const std::vector<TimedWord> first = model->recognizeWords(audio(1.0), {.threadCount = 2});
    ASSERT_FALSE(first.empty());
    model->recognizeWords(audio(3.0), {.threadCount = 2});
    EXPECT_EQ(model->recognizeWords(audio(1.0), {.threadCount = 2}), first);

    std::vector<std::future<std::vector<TimedWord>>> calls;
    for (int i = 0; i < 3; ++i) {
        calls.push_back(std::async(std::launch::async, [&] {
            return model->recognizeWords(audio(1.0), {.threadCount = 2});
        }));
    }
    for (auto& call : calls)
        EXPECT_EQ(call.get(), first);
}

// whisper.cpp's own calls on the tiny model, for what its words cannot show (it says "hello" on
// every frame, whatever the encoder computed): the tokens, and the joint's scores at the last
// step, which follow the encoder's output over the whole input (its attention is global).
class ParakeetEncoderMemory : public ::testing::Test {
protected:
    struct Result {
        std::vector<int> tokens;
        std::vector<float> lastScores;
        bool operator==(const Result&) const = default;
    };

    void SetUp() override {
        m_context = parakeet_init_from_file_with_params_no_state(
            QFile::encodeName(tinyParakeetModelPath()).constData(),
            parakeet_context_default_params());
        ASSERT_NE(m_context, nullptr);
    }
    void TearDown() override {
        for (parakeet_state* state : m_states)
            parakeet_free_state(state);
        parakeet_free(m_context);
    }

    parakeet_state* newState() {
        m_states.push_back(parakeet_init_state(m_context));
        return m_states.back();
    }

    static parakeet_full_params paramsOfTheTests() {
        parakeet_full_params params = parakeet_full_default_params(PARAKEET_SAMPLING_GREEDY);
        params.n_threads = 2;
        params.no_context = true;
        return params;
    }

    Result run(parakeet_state* state, const std::vector<float>& samples) {
        const parakeet_full_params params = paramsOfTheTests();
        EXPECT_EQ(
            parakeet_full_with_state(m_context, state, params, samples.data(), int(samples.size())),
            0);
        Result result;
        for (int segment = 0; segment < parakeet_full_n_segments_from_state(state); ++segment) {
            for (int i = 0; i < parakeet_full_n_tokens_from_state(state, segment); ++i)
                result.tokens.push_back(parakeet_full_get_token_id_from_state(state, segment, i));
        }
        const float* scores = parakeet_get_logits_from_state(state);
        result.lastScores.assign(scores, scores + parakeet_n_vocab(m_context));
        return result;
    }

    parakeet_context* m_context = nullptr;
    std::vector<parakeet_state*> m_states;
};

// The encoder's memory, sized by a longer call or reserved for the longest one, serves a shorter
// input without a trace of the longer one: the same tokens and the very same scores as that input
// in a fresh state. Longer inputs on both sides of the model's own context length.
TEST_F(ParakeetEncoderMemory, AShorterInputAfterALongerOneMatchesAFreshState) {
    const std::vector<double> shorter{0.5, 1.0, 2.3, 4.07};
    std::vector<Result> fresh;
    for (const double seconds : shorter) {
        fresh.push_back(run(newState(), audio(seconds)));
        ASSERT_FALSE(fresh.back().tokens.empty()) << seconds;
    }
    // The scores differ with what the encoder heard.
    ASSERT_NE(run(newState(), std::vector<float>(8000, 0.02f)).lastScores, fresh[0].lastScores);

    parakeet_state* reused = newState();
    parakeet_state* reserved = newState();
    ASSERT_EQ(parakeet_state_reserve_encoder(m_context, reserved, 480'000 / 160 + 1), 0);
    for (const double longer : {5.0, 31.0}) {
        for (std::size_t i = 0; i < shorter.size(); ++i) {
            run(reused, audio(longer));
            EXPECT_EQ(run(reused, audio(shorter[i])), fresh[i])
                << shorter[i] << " s after " << longer << " s";
            EXPECT_EQ(run(reserved, audio(shorter[i])), fresh[i])
                << shorter[i] << " s in a reserved state";
        }
    }
}

// A call aborted part of the way through (as a cancelled warm-up or an unload ends one) leaves a
// state that serves the next call as a fresh one would: the same tokens and scores. Aborted at
// its first check, half-way and at its last.
TEST_F(ParakeetEncoderMemory, AnAbortedCallLeavesTheStateFitForTheNext) {
    const std::vector<float> speech = audio(2.3);
    const std::vector<float> longer = audio(5.0);
    const Result fresh = run(newState(), speech);
    // The callback counts down the checks left and aborts once none is.
    const auto runChecking = [&](parakeet_state* state, int& checksLeft) {
        parakeet_full_params params = paramsOfTheTests();
        params.abort_callback = [](void* left) { return --*static_cast<int*>(left) < 0; };
        params.abort_callback_user_data = &checksLeft;
        return parakeet_full_with_state(m_context, state, params, longer.data(),
                                        int(longer.size()));
    };
    int unlimited = std::numeric_limits<int>::max();
    ASSERT_EQ(runChecking(newState(), unlimited), 0);
    const int checks = std::numeric_limits<int>::max() - unlimited;
    ASSERT_GT(checks, 2);
    for (const int allowed : {0, checks / 2, checks - 1}) {
        SCOPED_TRACE(allowed);
        parakeet_state* state = newState();
        ASSERT_EQ(parakeet_state_reserve_encoder(m_context, state, 480'000 / 160 + 1), 0);
        int checksLeft = allowed;
        EXPECT_NE(runChecking(state, checksLeft), 0);
        EXPECT_EQ(run(state, speech), fresh);
    }
}

// A recording of exactly 30 s of speech stays in one piece: the end padding does not count.
TEST(WhisperCppParakeetRecognizer, ThirtySecondsOfSpeechAreRecognisedInOnePiece) {
    WhisperCppParakeetRecognizer recognizer(ParakeetModel::load(tinyParakeetModelPath()), {});
    const std::vector<float> speech = audio(30.0);
    ASSERT_EQ(speech.size(), 480'000u);
    testing::LogCapture log;
    const QString text = recognizer.transcribe(prepareParakeetSamples(speech).samples, {});
    EXPECT_EQ(log.messages("com.parlino.app.Recognizer")
                  .filter(QStringLiteral("Recognising chunk"))
                  .join(QLatin1Char('\n')),
              QStringLiteral("Recognising chunk 1/1 of 483200 samples"));
    // One word per 80 ms encoder frame of speech and padding.
    EXPECT_EQ(text.split(QLatin1Char(' ')).size(), 483'200 / 1280 + 1) << text.size();
}

// After the clean-up a recognizer is unloaded: a call that was running ends, and later calls
// fail, with the engine's "not loaded" error (a recovery keeps its journal for that one).
TEST(WhisperCppParakeetRecognizer, ACleanedUpRecognizerRefusesWithModelNotLoaded) {
    WhisperCppParakeetRecognizer recognizer(ParakeetModel::load(tinyParakeetModelPath()), {});
    const std::vector<float> twoMinutes = audio(120.0);
    EXPECT_FALSE(recognizer.transcribe(audio(1.0), QStringLiteral("de")).isEmpty());

    const auto codeOf = [&](const std::vector<float>& samples) {
        try {
            recognizer.transcribe(samples, std::nullopt);
        } catch (const ParlinoError& error) {
            return error.code();
        }
        return ParlinoError::Code::microphoneUnavailable; // anything but the expected code
    };
    testing::LogCapture log;
    std::future<ParlinoError::Code> running =
        std::async(std::launch::async, [&] { return codeOf(twoMinutes); });
    // They are recognised in chunks: once the first began, the call holds the model.
    ASSERT_TRUE(testing::waitUntil([&] {
        return !log.messages("com.parlino.app.Recognizer")
                    .filter(QStringLiteral("Recognising chunk 1/"))
                    .isEmpty();
    }));
    recognizer.cleanup();
    EXPECT_EQ(running.get(), ParlinoError::Code::modelNotLoaded);
    EXPECT_EQ(codeOf(audio(1.0)), ParlinoError::Code::modelNotLoaded);
}

TEST(WhisperModel, TranscribesWithTimestampsAndWithoutSpecialTokens) {
    const auto model = WhisperModel::load(tinyWhisperModelPath());
    EXPECT_TRUE(model->isMultilingual());
    // A given language and automatic detection; a short window as the live path decodes it.
    // The script is tied to text positions, so context carried over from an earlier call on the
    // same model would shift it: each call must start from a fresh decoder state.
    const WhisperRunOptions cases[] = {
        {.language = QStringLiteral("en"), .threadCount = 2},
        {.language = QString(), .threadCount = 2},
        {.language = QStringLiteral("auto"), .audioContext = 256},
    };
    const auto expectHelloWorld = [](const WhisperTranscript& transcript) {
        const auto& segments = transcript.segments;
        ASSERT_EQ(segments.size(), 1u);
        EXPECT_EQ(segments[0].text, QStringLiteral(" hello world"));
        EXPECT_EQ(segments[0].startMs, 0);
        EXPECT_EQ(segments[0].endMs, 1000);
    };
    for (const auto& options : cases) {
        SCOPED_TRACE(options.language.toStdString());
        expectHelloWorld(model->transcribe(audio(3.5), options));
    }
    // Concurrent calls: each on buffers of its own.
    std::vector<std::future<WhisperTranscript>> calls;
    for (int i = 0; i < 3; ++i) {
        calls.push_back(std::async(std::launch::async, [&] {
            return model->transcribe(audio(2.0), {.language = QStringLiteral("en")});
        }));
    }
    for (auto& call : calls)
        expectHelloWorld(call.get());
}

TEST(WhisperModel, RefusesALanguageItDoesNotKnow) {
    const auto model = WhisperModel::load(tinyWhisperModelPath());
    EXPECT_THROW(model->transcribe(audio(1.0), {.language = QStringLiteral("xx-evil")}), Error);
}

TEST(Recognizers, ACancelledCallEndsWithTheCancellationError) {
    CancellationSource source;
    source.cancel();
    const auto parakeet = ParakeetModel::load(tinyParakeetModelPath());
    EXPECT_THROW(parakeet->transcribe(audio(1.0), {.cancellation = source.token()}),
                 RecognitionCancelledError);
    const auto whisper = WhisperModel::load(tinyWhisperModelPath());
    EXPECT_THROW(whisper->transcribe(audio(1.0), {.cancellation = source.token()}),
                 RecognitionCancelledError);
}

TEST(Recognizers, AMissingOrEmptyFileIsAnErrorNotACrash) {
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing.bin"));
    const QString empty = dir.filePath(QStringLiteral("empty.bin"));
    QFile(empty).open(QIODevice::WriteOnly);

    const auto kindOf = [](auto load) {
        try {
            load();
        } catch (const ModelFileError& error) {
            return error.kind();
        }
        ADD_FAILURE() << "loaded";
        return ModelFileError::Kind::invalid;
    };
    EXPECT_EQ(kindOf([&] { ParakeetModel::load(missing); }), ModelFileError::Kind::missing);
    EXPECT_EQ(kindOf([&] { WhisperModel::load(missing); }), ModelFileError::Kind::missing);
    EXPECT_EQ(kindOf([&] { ParakeetModel::load(empty); }), ModelFileError::Kind::truncated);
    EXPECT_EQ(kindOf([&] { WhisperModel::load(empty); }), ModelFileError::Kind::truncated);
}

} // namespace
} // namespace parlino
