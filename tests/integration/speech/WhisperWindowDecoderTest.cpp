#include "TestModels.h"

#include "speech/whispercpp/RecognizerCall.h"
#include "speech/whispercpp/WhisperWindowDecoder.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <whisper.h>

#include <QFile>

#include <cmath>
#include <memory>
#include <utility>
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

using WhisperContext = std::unique_ptr<whisper_context, decltype(&whisper_free)>;

WhisperContext loadTinyWhisper() {
    whisper_context_params params = whisper_context_default_params();
    params.use_gpu = false;
    return WhisperContext(whisper_init_from_file_with_params(
                              QFile::encodeName(tinyWhisperModelPath()).constData(), params),
                          whisper_free);
}

whisper_full_params windowParams(const char* language, int audioContext) {
    whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    params.n_threads = 1;
    params.language = language;
    params.audio_ctx = audioContext;
    params.no_context = true;
    params.print_progress = false;
    return params;
}

// A detecting decoding reports the language and its probability as whisper.cpp's own detection
// gives them over the window the decoding reads (its audio context), whatever context the
// decoder's kept state last ran at.
TEST(WhisperWindowDecoder, DetectsTheLanguageOnTheWindowItDecodes) {
    const std::vector<float> samples = tone(2.0);
    const auto detectAt = [&](int audioContext) {
        WhisperContext context = loadTinyWhisper();
        EXPECT_TRUE(context);
        // whisper_lang_auto_detect encodes at the context of the state's last call.
        const whisper_full_params params = windowParams("en", audioContext);
        EXPECT_EQ(whisper_full(context.get(), params, samples.data(), int(samples.size())), 0);
        EXPECT_EQ(whisper_pcm_to_mel(context.get(), samples.data(), int(samples.size()), 1), 0);
        std::vector<float> probabilities(std::size_t(whisper_lang_max_id() + 1));
        const int id = whisper_lang_auto_detect(context.get(), 0, 1, probabilities.data());
        EXPECT_GE(id, 0);
        return std::pair(QString::fromLatin1(whisper_lang_str(id)), probabilities[std::size_t(id)]);
    };
    const auto [language, probability] = detectAt(128);
    // Other windows give other figures, so the comparisons below can tell them apart.
    ASSERT_GT(std::abs(detectAt(1500).second - probability), 1e-5);
    ASSERT_GT(std::abs(detectAt(64).second - probability), 1e-5);

    WhisperWindowDecoder decoder(WhisperModel::load(tinyWhisperModelPath()), 1);
    for (const int previousContext : {0, 64}) {
        if (previousContext > 0)
            decoder.decode(samples, previousContext, QStringLiteral("en"), {});
        const auto result = decoder.decode(samples, 128, std::nullopt, {});
        EXPECT_EQ(result.language, language) << "after a call at " << previousContext;
        EXPECT_NEAR(result.languageProbability, probability, 1e-7)
            << "after a call at " << previousContext;
    }
}

// A call that detects the language decodes from the encoder output its detection computed: the
// tokens, and the scores of the last step (which follow the encoder's output), as a call given
// that language, for one window and for a recording longer than one (whose later windows are
// encoded anew).
TEST(WhisperWindowDecoder, ADetectingCallDecodesAsOneGivenTheLanguage) {
    WhisperContext context = loadTinyWhisper();
    ASSERT_TRUE(context);
    struct Decoding {
        QString language;
        std::vector<int> tokens;
        std::vector<float> lastScores;
    };
    const auto decode = [&](const std::vector<float>& samples, const char* language,
                            int audioContext) {
        std::unique_ptr<whisper_state, decltype(&whisper_free_state)> state(
            whisper_init_state(context.get()), whisper_free_state);
        EXPECT_EQ(whisper_full_with_state(context.get(), state.get(),
                                          windowParams(language, audioContext), samples.data(),
                                          int(samples.size())),
                  0);
        Decoding decoding;
        decoding.language =
            QString::fromLatin1(whisper_lang_str(whisper_full_lang_id_from_state(state.get())));
        for (int segment = 0; segment < whisper_full_n_segments_from_state(state.get());
             ++segment) {
            for (int i = 0; i < whisper_full_n_tokens_from_state(state.get(), segment); ++i)
                decoding.tokens.push_back(
                    whisper_full_get_token_id_from_state(state.get(), segment, i));
        }
        const float* scores = whisper_get_logits_from_state(state.get());
        decoding.lastScores.assign(scores, scores + whisper_n_vocab(context.get()));
        return decoding;
    };
    // The scores follow what the encoder heard.
    ASSERT_NE(decode(tone(2.0), "en", 128).lastScores,
              decode(std::vector<float>(32000, 0.02f), "en", 128).lastScores);
    for (const auto& [seconds, audioContext] : {std::pair(2.0, 128), std::pair(45.0, 0)}) {
        const std::vector<float> samples = tone(seconds);
        const Decoding detecting = decode(samples, "auto", audioContext);
        ASSERT_FALSE(detecting.tokens.empty());
        const Decoding given =
            decode(samples, detecting.language.toLatin1().constData(), audioContext);
        EXPECT_EQ(detecting.tokens, given.tokens) << seconds << " s";
        EXPECT_EQ(detecting.lastScores, given.lastScores) << seconds << " s";
    }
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
