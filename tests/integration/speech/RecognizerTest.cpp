#include "TestModels.h"

#include "common/ParlinoError.h"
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

#include <cmath>
#include <future>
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

// Encoded at a greater length (as the chunks of a long recording are, so that they share the
// buffers), an input keeps exactly its words: what the decoder says over the padding is dropped,
// and none of the input's own words is lost. (The tiny model says a word on every encoder frame,
// so a word too many or too few shows.)
TEST(ParakeetModel, AnInputEncodedAtAGreaterLengthKeepsItsOwnWords) {
    const auto model = ParakeetModel::load(tinyParakeetModelPath());
    for (const double seconds : {1.0, 2.3, 4.07}) {
        const std::vector<float> samples = audio(seconds);
        const std::vector<TimedWord> exact = model->recognizeWords(samples, {});
        ASSERT_FALSE(exact.empty());
        for (const std::size_t extra : {1, 159, 160, 1280, 1281, 12345, 80000}) {
            EXPECT_EQ(model->recognizeWords(samples, {.encodedSamples = samples.size() + extra}),
                      exact)
                << seconds << " s + " << extra << " samples";
        }
        // A length at or below the input's own is the input's own.
        EXPECT_EQ(model->recognizeWords(samples, {.encodedSamples = samples.size() / 2}), exact);
    }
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
