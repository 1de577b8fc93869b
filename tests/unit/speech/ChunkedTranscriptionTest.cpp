#include "speech/batch/ChunkedTranscription.h"

#include <gmock/gmock.h>

#include <QStringList>

#include <random>
#include <string>
#include <vector>

namespace parlino {
namespace {

using ::testing::Each;
using ::testing::Le;

constexpr std::int64_t kSamplesPerMs = 16;

// ---- the chunk plan ----

struct PlanCase {
    const char* name;
    std::int64_t totalSamples;
    std::size_t chunks;
};

class PlanChunks : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanChunks, CoversTheRecordingWithAlignedOverlappingChunksWithinTheLimit) {
    const ChunkingPlan plan;
    const auto chunks = planChunks(GetParam().totalSamples, plan);
    ASSERT_EQ(chunks.size(), GetParam().chunks);
    if (chunks.empty())
        return;
    EXPECT_EQ(chunks.front().start, 0);
    EXPECT_EQ(chunks.back().end, GetParam().totalSamples);
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        EXPECT_LE(chunks[i].length(), plan.maxChunkSamples) << i;
        EXPECT_EQ(chunks[i].start % plan.alignmentSamples, 0) << i;
        if (i > 0) {
            EXPECT_GT(chunks[i].start, chunks[i - 1].start) << i;
            EXPECT_EQ(chunks[i - 1].end - chunks[i].start, plan.overlapSamples) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PlanChunks,
                         ::testing::Values(PlanCase{"empty", 0, 0},
                                           PlanCase{"oneSecond", 16'000, 1},
                                           PlanCase{"exactlyTheThreshold", 480'000, 1},
                                           PlanCase{"oneSampleOver", 480'001, 2},
                                           PlanCase{"oneMinute", 960'000, 3},
                                           PlanCase{"threeMinutes", 2'880'000, 7},
                                           PlanCase{"twentyMinutes", 19'200'000, 43},
                                           PlanCase{"twoHours", 115'200'000, 258}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- one seam ----

TimedWord word(const char* text, std::int64_t startMs, std::int64_t endMs) {
    return {QString::fromUtf8(text), startMs * kSamplesPerMs, endMs * kSamplesPerMs};
}

// "a b c d e" as the earlier chunk heard it and "c d e f" as the later one did, with the
// earlier chunk's last word and the later chunk's first word given.
std::vector<TimedWord> earlierHeard(const char* last = "e") {
    return {word("a", 8000, 8400), word("b", 9000, 9400), word("c", 10200, 10600),
            word("d", 11000, 11400), word(last, 11600, 11900)};
}
std::vector<TimedWord> laterHeard(const char* first = "c") {
    return {word(first, 10250, 10650), word("d", 11050, 11450), word("e", 11650, 11950),
            word("f", 12500, 12900)};
}

// "hello" in every 80 ms encoder frame from `fromMs` to `toMs`, as the tiny test model hears.
std::vector<TimedWord> helloEveryFrame(std::int64_t fromMs, std::int64_t toMs) {
    std::vector<TimedWord> words;
    for (std::int64_t at = fromMs; at < toMs; at += 80)
        words.push_back(word("hello", at, at + 80));
    return words;
}

// `count` words "hello" joined.
std::string hellos(int count) {
    QStringList words;
    for (int i = 0; i < count; ++i)
        words.append(QStringLiteral("hello"));
    return words.join(QLatin1Char(' ')).toStdString();
}

struct SeamCase {
    const char* name;
    std::vector<TimedWord> before;
    std::vector<TimedWord> after;
    std::string expected;
};

class AppendAtSeam : public ::testing::TestWithParam<SeamCase> {};

// The two chunks share 10...12 s; the middle is at 11 s.
TEST_P(AppendAtSeam, KeepsEveryWordOnce) {
    std::vector<TimedWord> joined = GetParam().before;
    appendAtSeam(joined, GetParam().after, {10'000 * kSamplesPerMs, 12'000 * kSamplesPerMs});
    EXPECT_EQ(joinWords(joined).toStdString(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppendAtSeam,
    ::testing::Values(
        SeamCase{"chunksAgree", earlierHeard(), laterHeard(), "a b c d e f"},
        SeamCase{"laterChunkMishearsItsFirstWord", earlierHeard(), laterHeard("x"), "a b c d e f"},
        SeamCase{"earlierChunkGarblesItsLastWord", earlierHeard("y"), laterHeard(), "a b c d e f"},
        // The same word over and over: only timing tells the copies apart.
        SeamCase{"repeatedWord",
                 {word("the", 9800, 10100), word("the", 10400, 10700), word("the", 11000, 11300),
                  word("the", 11600, 11900)},
                 {word("the", 10420, 10720), word("the", 11020, 11320), word("the", 11620, 11920),
                  word("the", 12200, 12500)},
                 "the the the the the"},
        // The same word in every frame: a copy matched a few frames off would line up longer
        // runs, reaching into the half second beyond the overlap, and lose or double words.
        SeamCase{"sameWordInEveryFrame", helloEveryFrame(9000, 12000),
                 helloEveryFrame(10000, 13000), hellos(50)},
        // A chunk edge may close a sentence; the words still match.
        SeamCase{"punctuationDiffers",
                 {word("we", 9400, 9800), word("stopped", 10500, 11200), word("and", 11300, 11600),
                  word("then.", 11700, 11990)},
                 {word("stopped", 10520, 11220), word("and", 11320, 11620),
                  word("then", 11720, 12100), word("left.", 12200, 12600)},
                 "we stopped and then left."},
        SeamCase{"noCommonWordSplitsAtTheMiddle",
                 {word("a", 9000, 9400), word("b", 10300, 10700), word("z", 11500, 11900)},
                 {word("q", 10100, 10500), word("c", 11400, 11800), word("d", 12400, 12800)},
                 "a b c d"},
        SeamCase{"silenceAtTheSeam",
                 {word("a", 8000, 8400), word("b", 9000, 9400)},
                 {word("c", 12500, 12900)},
                 "a b c"},
        SeamCase{"laterChunkHeardNothing", {word("a", 8000, 8400)}, {}, "a"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- a whole recording ----

// A recording whose words the fake recognizer below reads back from the samples themselves:
// word w of the vocabulary fills its span with the value (w + 1) / 64, silence is 0.
struct ScriptedSpeech {
    std::vector<float> samples;
    QStringList spokenWords;
};

ScriptedSpeech speak(double seconds, const QStringList& vocabulary, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> wordMs(180, 650);
    std::uniform_int_distribution<int> gapMs(40, 400);
    std::uniform_int_distribution<int> pick(0, int(vocabulary.size()) - 1);
    ScriptedSpeech speech;
    speech.samples.assign(std::size_t(seconds * 16000), 0.0f);
    std::int64_t at = 300 * kSamplesPerMs;
    for (;;) {
        const std::int64_t end = at + wordMs(random) * kSamplesPerMs;
        // The recording ends with at least a second of silence.
        if (end >= std::int64_t(speech.samples.size()) - 16'000)
            break;
        const int w = pick(random);
        std::fill(speech.samples.begin() + at, speech.samples.begin() + end, float(w + 1) / 64);
        speech.spokenWords.append(vocabulary[w]);
        at = end + gapMs(random) * kSamplesPerMs;
    }
    return speech;
}

// Recognises a chunk of scripted speech the way a real recognizer fails at chunk edges: a word
// cut by an edge, or within 0.3 s of one, comes out as "mumble". Every other call shifts its
// timings by `jitterMs`. Records the length of every chunk it was given.
struct ScriptReader {
    QStringList vocabulary;
    std::int64_t jitterMs = 0;
    std::vector<std::size_t> chunkLengths;

    std::vector<TimedWord> operator()(std::span<const float> chunk) {
        const std::int64_t shift = (chunkLengths.size() % 2 ? jitterMs : -jitterMs) * kSamplesPerMs;
        chunkLengths.push_back(chunk.size());
        const std::int64_t edge = 300 * kSamplesPerMs;
        const std::int64_t size = std::int64_t(chunk.size());
        std::vector<TimedWord> words;
        std::int64_t i = 0;
        while (i < size) {
            if (chunk[i] == 0.0f) {
                ++i;
                continue;
            }
            std::int64_t end = i;
            while (end < size && chunk[end] == chunk[i])
                ++end;
            const bool nearEdge = i < edge || end > size - edge;
            const int w = int(chunk[i] * 64 + 0.5f) - 1;
            words.push_back({nearEdge ? QStringLiteral("mumble") : vocabulary[w],
                             std::max<std::int64_t>(0, i + shift), end + shift});
            i = end;
        }
        return words;
    }
};

struct RecordingCase {
    const char* name;
    QStringList vocabulary;
    std::int64_t jitterMs;
    std::uint32_t seed;
};

class RecognizeInChunks : public ::testing::TestWithParam<RecordingCase> {};

TEST_P(RecognizeInChunks, ThreeMinutesComeBackWordForWordFromChunksWithinTheLimit) {
    const RecordingCase& c = GetParam();
    const ScriptedSpeech speech = speak(180.0, c.vocabulary, c.seed);
    ScriptReader reader{c.vocabulary, c.jitterMs, {}};

    const auto words = recognizeInChunks(speech.samples, std::ref(reader));

    EXPECT_EQ(joinWords(words).toStdString(),
              speech.spokenWords.join(QLatin1Char(' ')).toStdString());
    EXPECT_EQ(reader.chunkLengths.size(), 7u);
    EXPECT_THAT(reader.chunkLengths, Each(Le(480'000u)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecognizeInChunks,
    ::testing::Values(
        RecordingCase{"distinctWords",
                      {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel"},
                      0,
                      1},
        RecordingCase{"fewWordsWithTimingJitter", {"the", "a", "and", "so"}, 120, 2},
        // Every word the same, as with the tiny test model: only timing places the seam.
        RecordingCase{"oneWordOnly", {"hello"}, 60, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecognizeInChunksShort, ARecordingWithinTheThresholdIsRecognisedInOneCall) {
    const QStringList vocabulary{"one", "two"};
    const ScriptedSpeech speech = speak(30.0, vocabulary, 4);
    ScriptReader reader{vocabulary, 0, {}};
    const auto words = recognizeInChunks(speech.samples, std::ref(reader));
    EXPECT_THAT(reader.chunkLengths, ::testing::ElementsAre(480'000u));
    // The one "chunk" has its edges at the recording's ends, where nothing is spoken.
    EXPECT_EQ(joinWords(words).toStdString(),
              speech.spokenWords.join(QLatin1Char(' ')).toStdString());
}

} // namespace
} // namespace parlino
