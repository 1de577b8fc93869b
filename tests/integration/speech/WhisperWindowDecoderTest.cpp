#include "TestModels.h"

#include "speech/whispercpp/RecognizerCall.h"
#include "speech/whispercpp/WhisperWindowDecoder.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <whisper.h>

#include <QFile>

#include <cmath>
#include <memory>
#include <vector>

namespace parlino {
namespace {

using testing::tinyWhisperModelPath;

std::vector<float> tone(double seconds) {
    std::vector<float> samples(std::size_t(seconds * 16000));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.3f * float(std::sin(2 * M_PI * 220 * double(i) / 16000));
    return samples;
}

struct DecoderCase {
    const char* name;
    std::optional<QString> language;
    int audioContext;
    int threadCount;
};

class WhisperWindowDecoderTest : public ::testing::TestWithParam<DecoderCase> {};

// The decoder keeps the model alive by itself: the caller's reference is gone before it decodes
// (the sanitizer build would see a use after free).
TEST_P(WhisperWindowDecoderTest, DecodesAWindowOnAModelOnlyItStillHolds) {
    const auto& c = GetParam();
    WhisperWindowDecoder decoder(WhisperModel::load(tinyWhisperModelPath()), c.threadCount);
    const auto result = decoder.decode(tone(2.0), c.audioContext, c.language, {});
    // The language asked for, or the one detected (whichever the tiny model's weights favour).
    if (c.language && !c.language->isEmpty()) {
        EXPECT_EQ(result.language, *c.language);
        EXPECT_EQ(result.languageProbability, 1.0f);
    } else {
        EXPECT_GE(whisper_lang_id(result.language.toLatin1().constData()), 0)
            << result.language.toStdString();
        // The most likely of all the languages.
        EXPECT_GE(result.languageProbability, 1.0f / float(whisper_lang_max_id() + 1));
        EXPECT_LE(result.languageProbability, 1.0f);
    }
    const auto& segments = result.segments;
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0].text, QStringLiteral(" hello world"));
    EXPECT_EQ(segments[0].startMs, 0);
    EXPECT_EQ(segments[0].endMs, 1000);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, WhisperWindowDecoderTest,
    ::testing::Values(DecoderCase{"GivenLanguage", QStringLiteral("en"), 128, 2},
                      DecoderCase{"DetectedLanguage", std::nullopt, 128, 1},
                      DecoderCase{"EmptyCodeDetects", QString(), 64, 1},
                      DecoderCase{"FullContextNoThreadsGiven", QStringLiteral("de"), 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A detecting decoding reports the language and its probability as whisper.cpp's own detection
// on the same audio gives them (both on a fresh decoder state, so over a full 30 s window).
TEST(WhisperWindowDecoder, ReportsTheDetectedLanguagesProbability) {
    const std::vector<float> samples = tone(2.0);
    whisper_context_params params = whisper_context_default_params();
    params.use_gpu = false;
    std::unique_ptr<whisper_context, decltype(&whisper_free)> context(
        whisper_init_from_file_with_params(QFile::encodeName(tinyWhisperModelPath()).constData(),
                                           params),
        whisper_free);
    ASSERT_TRUE(context);
    ASSERT_EQ(whisper_pcm_to_mel(context.get(), samples.data(), int(samples.size()), 1), 0);
    std::vector<float> probabilities(std::size_t(whisper_lang_max_id() + 1));
    const int id = whisper_lang_auto_detect(context.get(), 0, 1, probabilities.data());
    ASSERT_GE(id, 0);

    WhisperWindowDecoder decoder(WhisperModel::load(tinyWhisperModelPath()), 1);
    const auto result = decoder.decode(samples, 128, std::nullopt, {});
    EXPECT_EQ(result.language, QString::fromLatin1(whisper_lang_str(id)));
    EXPECT_NEAR(result.languageProbability, probabilities[std::size_t(id)], 1e-4);
}

TEST(WhisperWindowDecoder, EndsACancelledDecodingAndRefusesAnUnknownLanguage) {
    const auto model = WhisperModel::load(tinyWhisperModelPath());
    CancellationSource cancelled;
    cancelled.cancel();
    testing::LogCapture log;
    EXPECT_THROW(WhisperWindowDecoder(model, 1).decode(tone(1.0), 64, QStringLiteral("en"),
                                                       cancelled.token()),
                 RecognitionCancelledError);
    // whisper.cpp reports the abort Parlino asked for as a failure; that is no warning.
    for (const std::string& line : log.lines("com.parlino.app.Recognizer"))
        EXPECT_FALSE(line.starts_with("error: ")) << line;
    EXPECT_THROW(WhisperWindowDecoder(model, 1).decode(tone(1.0), 64, QStringLiteral("xx"), {}),
                 Error);
}

} // namespace
} // namespace parlino
