#include "speech/batch/ChunkedTranscription.h"

#include <gmock/gmock.h>

#include <QStringList>

#include <cmath>
#include <optional>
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
    EXPECT_LE(longestChunkCall(chunks, plan), longestPossibleCall(plan));
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        // A recording in one piece is its speech and the end padding.
        EXPECT_LE(chunks[i].length(), chunks.size() == 1
                                          ? plan.thresholdSamples + plan.endPaddingSamples
                                          : plan.maxChunkSamples)
            << i;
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
                                           // 30 s of speech and the end padding.
                                           PlanCase{"exactlyTheThreshold", 483'200, 1},
                                           PlanCase{"oneSampleOver", 483'201, 2},
                                           PlanCase{"oneMinute", 960'000, 3},
                                           PlanCase{"threeMinutes", 2'880'000, 8},
                                           PlanCase{"twentyMinutes", 19'200'000, 51},
                                           PlanCase{"twoHours", 115'200'000, 304}),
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
// word w of the vocabulary fills its span with the value (w + 1) / 64, silence is 0 (or the
// background noise, well below half a step).
struct ScriptedSpeech {
    std::vector<float> samples;
    QStringList spokenWords;
};

struct Speaking {
    // The gap after a word, in ms.
    int shortestGapMs = 40;
    int longestGapMs = 400;
    // Every `wordsPerSentence`-th gap (when set) is a pause between sentences of this length.
    int wordsPerSentence = 0;
    int shortestPauseMs = 0;
    int longestPauseMs = 0;
    // Uniform background noise of this amplitude everywhere (0: digital silence between words).
    float noise = 0;
    // From this second on, speech goes on with the short gaps only.
    double pausesUntilSeconds = 1e9;
};

ScriptedSpeech speak(double seconds, const QStringList& vocabulary, std::uint32_t seed,
                     const Speaking& how = {}) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> wordMs(180, 650);
    std::uniform_int_distribution<int> gapMs(how.shortestGapMs, how.longestGapMs);
    std::uniform_int_distribution<int> pauseMs(how.shortestPauseMs, how.longestPauseMs);
    std::uniform_int_distribution<int> pick(0, int(vocabulary.size()) - 1);
    ScriptedSpeech speech;
    speech.samples.assign(std::size_t(seconds * 16000), 0.0f);
    std::int64_t at = 300 * kSamplesPerMs;
    for (int spoken = 1;; ++spoken) {
        const std::int64_t end = at + wordMs(random) * kSamplesPerMs;
        // The recording ends with at least a second of silence.
        if (end >= std::int64_t(speech.samples.size()) - 16'000)
            break;
        const int w = pick(random);
        std::fill(speech.samples.begin() + at, speech.samples.begin() + end, float(w + 1) / 64);
        speech.spokenWords.append(vocabulary[w]);
        const bool sentenceEnds = how.wordsPerSentence > 0 && spoken % how.wordsPerSentence == 0 &&
                                  double(end) / 16000 < how.pausesUntilSeconds;
        at = end + (sentenceEnds ? pauseMs(random) : gapMs(random)) * kSamplesPerMs;
    }
    if (how.noise > 0) {
        std::uniform_real_distribution<float> noise(-how.noise, how.noise);
        for (float& sample : speech.samples)
            sample += noise(random);
    }
    return speech;
}

// Recognises a chunk of scripted speech the way a real recognizer fails at chunk edges: a word
// cut by an edge, or within `edgeMs` of one, comes out as "mumble". Every other call shifts its
// timings by `jitterMs`. Records the length of every chunk it was given.
struct ScriptReader {
    QStringList vocabulary;
    std::int64_t jitterMs = 0;
    std::vector<std::size_t> chunkLengths;
    std::int64_t edgeMs = 300;

    std::vector<TimedWord> operator()(std::span<const float> chunk) {
        const std::int64_t shift = (chunkLengths.size() % 2 ? jitterMs : -jitterMs) * kSamplesPerMs;
        chunkLengths.push_back(chunk.size());
        const std::int64_t edge = edgeMs * kSamplesPerMs;
        const std::int64_t size = std::int64_t(chunk.size());
        const auto wordAt = [&chunk](std::int64_t i) { return int(std::lround(chunk[i] * 64)); };
        std::vector<TimedWord> words;
        std::int64_t i = 0;
        while (i < size) {
            if (wordAt(i) == 0) {
                ++i;
                continue;
            }
            std::int64_t end = i;
            while (end < size && wordAt(end) == wordAt(i))
                ++end;
            const bool nearEdge = i < edge || end > size - edge;
            words.push_back({nearEdge ? QStringLiteral("mumble") : vocabulary[wordAt(i) - 1],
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

// Speech with no pause to cut in: every seam is overlapped and joined.
TEST_P(RecognizeInChunks, ThreeMinutesComeBackWordForWordFromChunksWithinTheLimit) {
    const RecordingCase& c = GetParam();
    const ScriptedSpeech speech = speak(180.0, c.vocabulary, c.seed);
    ScriptReader reader{c.vocabulary, c.jitterMs, {}};
    const ChunkingPlan seamsOnly{.pauseSearchSamples = 0};
    const std::vector<SampleRange> chunks = planChunks(speech.samples, seamsOnly);
    for (std::size_t i = 1; i < chunks.size(); ++i)
        ASSERT_EQ(chunks[i - 1].end - chunks[i].start, seamsOnly.overlapSamples) << i;

    const auto words = recognizeInChunks(speech.samples, chunks, std::ref(reader), seamsOnly);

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
    const auto words =
        recognizeInChunks(speech.samples, planChunks(speech.samples), std::ref(reader));
    EXPECT_THAT(reader.chunkLengths, ::testing::ElementsAre(480'000u));
    // The one "chunk" has its edges at the recording's ends, where nothing is spoken.
    EXPECT_EQ(joinWords(words).toStdString(),
              speech.spokenWords.join(QLatin1Char(' ')).toStdString());
}

// ---- seams at pauses ----

// A minute of loud, level-steady sound (noise as loud as speech) with quiet stretches, and
// where its two seams go: at the middle of a pause (ms) or, without one, where the overlapped plan
// puts them (the middles of the overlaps of equal chunks, at 20.3 s and 39.7 s).
struct PauseCase {
    const char* name;
    std::vector<std::pair<int, int>> quietMs; // [from, to)
    std::optional<int> firstCutMs;
    std::optional<int> secondCutMs;
    // The level of the quiet stretches (0: digital silence).
    float quietNoise = 0;
    // A steady tone instead of the loud noise: a recording without dynamics.
    bool steadyTone = false;
};

std::vector<float> minuteWithQuiet(const PauseCase& c) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> loud(-0.3f, 0.3f);
    std::uniform_real_distribution<float> quiet(-c.quietNoise, c.quietNoise);
    std::vector<float> samples(960'000);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = c.steadyTone ? 0.3f * float(std::sin(double(i) * 0.2)) : loud(random);
    for (const auto& [from, to] : c.quietMs) {
        for (std::int64_t i = from * kSamplesPerMs; i < to * kSamplesPerMs; ++i)
            samples[std::size_t(i)] = c.quietNoise > 0 ? quiet(random) : 0.0f;
    }
    return samples;
}

class PlanChunksAtPauses : public ::testing::TestWithParam<PauseCase> {};

TEST_P(PlanChunksAtPauses, CutsInThePauseNearASeamAndOverlapsWhereThereIsNone) {
    const PauseCase& c = GetParam();
    const ChunkingPlan plan;
    const std::vector<float> samples = minuteWithQuiet(c);
    const std::vector<SampleRange> chunks = planChunks(samples, plan);
    const std::vector<SampleRange> overlapped = planChunks(std::int64_t(samples.size()), plan);
    ASSERT_EQ(chunks.size(), 3u);
    ASSERT_EQ(overlapped.size(), 3u);
    EXPECT_EQ(chunks.front().start, 0);
    EXPECT_EQ(chunks.back().end, 960'000);
    std::int64_t expectedDecoded = 960'000;
    const std::optional<int> cuts[] = {c.firstCutMs, c.secondCutMs};
    for (std::size_t seam = 0; seam < 2; ++seam) {
        const SampleRange& before = chunks[seam];
        const SampleRange& after = chunks[seam + 1];
        if (cuts[seam]) {
            // The chunks meet in the middle of the pause and share nothing.
            EXPECT_EQ(before.end, *cuts[seam] * kSamplesPerMs) << seam;
            EXPECT_EQ(after.start, before.end) << seam;
            expectedDecoded += plan.pausePaddingSamples;
        } else {
            EXPECT_EQ(after.start, overlapped[seam + 1].start) << seam;
            EXPECT_EQ(before.end, overlapped[seam].end) << seam;
            expectedDecoded += plan.overlapSamples;
        }
    }
    for (const SampleRange& chunk : chunks)
        EXPECT_LE(chunk.length() + plan.pausePaddingSamples, plan.maxChunkSamples);
    EXPECT_EQ(decodedSamples(chunks, plan), expectedDecoded);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlanChunksAtPauses,
    ::testing::Values(
        PauseCase{"aPauseNearEachSeam", {{19'000, 19'500}, {41'200, 41'600}}, 19'250, 41'400},
        // Within 3 s of the first seam: the longer of two pauses; near the second nothing.
        PauseCase{"theLongestPauseNearTheSeam",
                  {{17'500, 18'000}, {21'000, 21'800}, {30'000, 31'000}},
                  21'400,
                  std::nullopt},
        PauseCase{"pausesOfEqualLengthTheOneNearestTheSeam",
                  {{18'000, 18'400}, {20'500, 20'900}},
                  20'700,
                  std::nullopt},
        PauseCase{"aPauseTooShort", {{19'900, 20'080}}, std::nullopt, std::nullopt},
        PauseCase{"aPauseTooFarFromTheSeam",
                  {{16'000, 17'000}, {43'000, 44'000}},
                  std::nullopt,
                  std::nullopt},
        // Background noise in the pauses, 35 dB below the loud parts: still pauses.
        PauseCase{"noisyPauses", {{19'000, 19'400}, {39'000, 39'400}}, 19'200, 39'200, 0.005f},
        // Level-steady sound is all loud or all quiet alike: no pause anywhere.
        PauseCase{"aSteadyToneHasNoPause", {}, std::nullopt, std::nullopt, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct PausedSpeechCase {
    const char* name;
    double seconds;
    Speaking how;
    std::uint32_t seed;
    // Whether every seam is expected to lie in a pause.
    bool onlyPauseCuts;
};

class RecognizeInChunksAtPauses : public ::testing::TestWithParam<PausedSpeechCase> {};

// A recognizer that mishears a word within 0.1 s of a chunk's edge: the cuts in pauses of at
// least 0.2 s never come that close to a word, and at the seams without a pause the overlap
// takes care of them. Every word comes back once, and the recognizer decodes little more than
// the recording.
TEST_P(RecognizeInChunksAtPauses, EveryWordComesBackOnceAndLittleIsDecodedTwice) {
    const PausedSpeechCase& c = GetParam();
    const QStringList vocabulary{"alpha", "bravo", "charlie", "delta", "echo", "foxtrot"};
    const ScriptedSpeech speech = speak(c.seconds, vocabulary, c.seed, c.how);
    ScriptReader reader{vocabulary, 0, {}, /*edgeMs=*/100};
    const ChunkingPlan plan;
    const std::vector<SampleRange> chunks = planChunks(speech.samples, plan);

    const auto words = recognizeInChunks(speech.samples, chunks, std::ref(reader), plan);

    EXPECT_EQ(joinWords(words).toStdString(),
              speech.spokenWords.join(QLatin1Char(' ')).toStdString());
    EXPECT_THAT(reader.chunkLengths, Each(Le(480'000u)));
    std::int64_t given = 0;
    for (const std::size_t length : reader.chunkLengths)
        given += std::int64_t(length);
    EXPECT_EQ(given, decodedSamples(chunks, plan));
    const auto total = std::int64_t(speech.samples.size());
    std::int64_t pauseCuts = 0;
    for (std::size_t i = 1; i < chunks.size(); ++i)
        pauseCuts += chunks[i].start == chunks[i - 1].end ? 1 : 0;
    if (c.onlyPauseCuts) {
        EXPECT_EQ(pauseCuts, std::int64_t(chunks.size()) - 1);
        EXPECT_LE(double(given), 1.02 * double(total));
    } else {
        EXPECT_GT(pauseCuts, 0);
        EXPECT_LT(pauseCuts, std::int64_t(chunks.size()) - 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecognizeInChunksAtPauses,
    ::testing::Values(
        PausedSpeechCase{"oneMinuteWithSentences",
                         60.0,
                         {.wordsPerSentence = 6, .shortestPauseMs = 300, .longestPauseMs = 900},
                         11,
                         true},
        PausedSpeechCase{"twentyMinutesWithSentencesOverNoise",
                         1200.0,
                         {.wordsPerSentence = 8,
                          .shortestPauseMs = 250,
                          .longestPauseMs = 1200,
                          .noise = 0.003f},
                         12,
                         true},
        // Short gaps only, and no pause after the first minute: the later seams are overlapped.
        PausedSpeechCase{"pausesOnlyInTheFirstMinute",
                         180.0,
                         {.shortestGapMs = 40,
                          .longestGapMs = 150,
                          .wordsPerSentence = 5,
                          .shortestPauseMs = 400,
                          .longestPauseMs = 800,
                          .pausesUntilSeconds = 60.0},
                         13,
                         false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace parlino
