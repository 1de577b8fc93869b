#include "speech/batch/ChunkedTranscription.h"

#include "speech/batch/SpeechPauses.h"

#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <tuple>

namespace parlino {

namespace {

// Words this far (0.5 s) outside the overlap still take part in the search for the seam: a word
// that straddles an edge of the overlap is timed differently by the two chunks.
constexpr std::int64_t kSeamZoneSlackSamples = 8'000;
// Two chunks' copies of one word start at most this far (0.5 s) apart.
constexpr std::int64_t kMaxTimingDisagreementSamples = 8'000;

std::int64_t ceilDiv(std::int64_t numerator, std::int64_t denominator) {
    return (numerator + denominator - 1) / denominator;
}

std::int64_t centre(const TimedWord& word) {
    return word.startSample + (word.endSample - word.startSample) / 2;
}

// What two chunks' copies of a word have in common: its letters and digits, case-folded. The
// punctuation after a word may differ (a chunk that ends mid-sentence may close it).
QString matchKey(const QString& word) {
    QString key;
    for (const QChar c : word) {
        if (c.isLetterOrNumber() || c.isSurrogate())
            key.append(c);
    }
    return key.toCaseFolded();
}

struct SeamRun {
    // The run's last pair: joined[lastA] and next[lastB].
    std::size_t lastA = 0;
    std::size_t lastB = 0;
    int length = 0;
    // Pairs whose two copies both lie within the overlap, the audio both chunks heard. Pairs
    // reaching beyond it only link a run: where a word repeats, a pairing a few words off
    // would otherwise make the longer run by taking in such pairs.
    int sharedLength = 0;
    std::int64_t timingDisagreement = 0; // summed over the run's pairs
    std::int64_t distanceFromMiddle = 0; // of the run's central pair

    // Runs with more pairs within the overlap first, then longer ones, then the ones whose
    // timings agree better, then the central ones.
    auto rank() const {
        return std::tuple(-sharedLength, -length, timingDisagreement, distanceFromMiddle);
    }
};

// Where seam `index` (from 1) of `count` equal chunks that overlap by `overlap` lies: in the
// middle of their overlap.
std::int64_t equalSeam(std::int64_t totalSamples, std::int64_t overlap, std::int64_t index,
                       std::int64_t count) {
    return overlap / 2 + (totalSamples - overlap) * index / count;
}

bool fitsInOneCall(std::int64_t totalSamples, const ChunkingPlan& plan) {
    return totalSamples - std::max<std::int64_t>(0, plan.endPaddingSamples) <=
           plan.thresholdSamples;
}

// The chunks of planChunks; `pauseNear(seam, radius)` gives the pause to cut in within `radius`
// of a seam, if any.
template <typename PauseNear>
std::vector<SampleRange> planWith(std::int64_t totalSamples, const ChunkingPlan& plan,
                                  const PauseNear& pauseNear) {
    if (totalSamples <= 0)
        return {};
    if (fitsInOneCall(totalSamples, plan))
        return {{0, totalSamples}};

    const std::int64_t alignment = std::max<std::int64_t>(1, plan.alignmentSamples);
    const std::int64_t overlap = std::max<std::int64_t>(0, plan.overlapSamples);
    // How far a seam may move from its equal place: to a pause within the search radius, or by
    // half an overlap and the alignment's rounding. A chunk is therefore at most the equal length
    // plus twice that, the alignment, the padding after a pause and one sample of rounding.
    const std::int64_t radius =
        std::max(std::max<std::int64_t>(0, plan.pauseSearchSamples), (overlap + 1) / 2);
    const std::int64_t longestEqual =
        std::max<std::int64_t>(1, plan.maxChunkSamples - 2 * radius - alignment -
                                      std::max<std::int64_t>(0, plan.pausePaddingSamples) - 1);
    const std::int64_t count = std::max<std::int64_t>(2, ceilDiv(totalSamples, longestEqual));

    std::vector<SampleRange> chunks;
    chunks.reserve(std::size_t(count));
    std::int64_t start = 0;
    for (std::int64_t index = 1; index < count; ++index) {
        const std::int64_t seam = equalSeam(totalSamples, overlap, index, count);
        const std::optional<SampleRange> pause =
            plan.pauseSearchSamples > 0 ? pauseNear(seam, radius) : std::nullopt;
        if (pause) {
            const std::int64_t cut = pause->start + pause->length() / 2;
            chunks.push_back({start, cut});
            start = cut;
        } else {
            const std::int64_t next =
                std::max<std::int64_t>(0, seam - overlap / 2) / alignment * alignment;
            chunks.push_back({start, next + overlap});
            start = next;
        }
    }
    chunks.push_back({start, totalSamples});
    return chunks;
}

std::optional<SampleRange> noPause(std::int64_t, std::int64_t) {
    return std::nullopt;
}

} // namespace

std::vector<SampleRange> planChunks(std::span<const float> samples, const ChunkingPlan& plan) {
    const auto totalSamples = std::int64_t(samples.size());
    if (fitsInOneCall(totalSamples, plan) || plan.pauseSearchSamples <= 0)
        return planChunks(totalSamples, plan);
    const SpeechPauses pauses(samples);
    return planWith(totalSamples, plan, [&](std::int64_t seam, std::int64_t radius) {
        return pauses.longestPause({seam - radius, seam + radius}, plan.minPauseSamples, seam);
    });
}

std::vector<SampleRange> planChunks(std::int64_t totalSamples, const ChunkingPlan& plan) {
    return planWith(totalSamples, plan, noPause);
}

namespace {

// The samples of the call for chunk `i`: the chunk, with the padding when it ends in a pause.
std::int64_t callSamples(const std::vector<SampleRange>& chunks, std::size_t i,
                         const ChunkingPlan& plan) {
    const bool endsInPause = i + 1 < chunks.size() && chunks[i + 1].start == chunks[i].end;
    return chunks[i].length() +
           (endsInPause ? std::max<std::int64_t>(0, plan.pausePaddingSamples) : 0);
}

} // namespace

std::int64_t decodedSamples(const std::vector<SampleRange>& chunks, const ChunkingPlan& plan) {
    std::int64_t decoded = 0;
    for (std::size_t i = 0; i < chunks.size(); ++i)
        decoded += callSamples(chunks, i, plan);
    return decoded;
}

std::size_t longestChunkCall(const std::vector<SampleRange>& chunks, const ChunkingPlan& plan) {
    std::int64_t longest = 0;
    for (std::size_t i = 0; i < chunks.size(); ++i)
        longest = std::max(longest, callSamples(chunks, i, plan));
    return std::size_t(longest);
}

std::size_t longestPossibleCall(const ChunkingPlan& plan) {
    return std::size_t(
        std::max(plan.thresholdSamples + std::max<std::int64_t>(0, plan.endPaddingSamples),
                 plan.maxChunkSamples));
}

void appendAtSeam(std::vector<TimedWord>& joined, std::vector<TimedWord> next,
                  SampleRange overlap) {
    if (next.empty())
        return;
    if (joined.empty()) {
        joined = std::move(next);
        return;
    }
    const std::int64_t middle = overlap.start + overlap.length() / 2;

    // The words of both sides near the overlap.
    std::size_t firstA = joined.size();
    while (firstA > 0 && joined[firstA - 1].endSample > overlap.start - kSeamZoneSlackSamples)
        --firstA;
    std::size_t countB = 0;
    while (countB < next.size() && next[countB].startSample < overlap.end + kSeamZoneSlackSamples)
        ++countB;

    const std::size_t countA = joined.size() - firstA;
    std::vector<QString> keysA(countA);
    std::vector<QString> keysB(countB);
    for (std::size_t i = 0; i < countA; ++i)
        keysA[i] = matchKey(joined[firstA + i].text);
    for (std::size_t j = 0; j < countB; ++j)
        keysB[j] = matchKey(next[j].text);

    // runLength[i][j]: how many pairs of agreeing words end at (i, j) of the two zones.
    struct Cell {
        int length = 0;
        int sharedLength = 0;
        std::int64_t disagreement = 0;
    };
    const auto withinOverlap = [&overlap](const TimedWord& word) {
        const std::int64_t at = centre(word);
        return at >= overlap.start && at < overlap.end;
    };
    std::vector<Cell> cells(countA * countB);
    std::optional<SeamRun> best;
    for (std::size_t i = 0; i < countA; ++i) {
        const TimedWord& a = joined[firstA + i];
        for (std::size_t j = 0; j < countB; ++j) {
            const TimedWord& b = next[j];
            const std::int64_t disagreement = std::llabs(a.startSample - b.startSample);
            if (keysA[i].isEmpty() || keysA[i] != keysB[j] ||
                disagreement > kMaxTimingDisagreementSamples)
                continue;
            Cell cell{1, withinOverlap(a) && withinOverlap(b) ? 1 : 0, disagreement};
            if (i > 0 && j > 0) {
                const Cell& before = cells[(i - 1) * countB + (j - 1)];
                cell.length += before.length;
                cell.sharedLength += before.sharedLength;
                cell.disagreement += before.disagreement;
            }
            cells[i * countB + j] = cell;

            const std::size_t half = std::size_t(cell.length) / 2;
            const TimedWord& centralA = joined[firstA + i - half];
            const TimedWord& centralB = next[j - half];
            SeamRun run{
                firstA + i,        j,
                cell.length,       cell.sharedLength,
                cell.disagreement, std::llabs((centre(centralA) + centre(centralB)) / 2 - middle)};
            if (!best || run.rank() < best->rank())
                best = run;
        }
    }

    if (best) {
        // Cut inside the run at the pair nearest the middle: the words before it come from the
        // earlier chunk, the ones after it from the later chunk.
        std::size_t cutA = best->lastA;
        std::size_t cutB = best->lastB;
        std::int64_t nearest = -1;
        for (int k = 0; k < best->length; ++k) {
            const std::size_t i = best->lastA - std::size_t(k);
            const std::size_t j = best->lastB - std::size_t(k);
            const std::int64_t distance =
                std::llabs((centre(joined[i]) + centre(next[j])) / 2 - middle);
            if (nearest < 0 || distance < nearest) {
                nearest = distance;
                cutA = i;
                cutB = j;
            }
        }
        joined.resize(cutA + 1);
        joined.insert(joined.end(), std::make_move_iterator(next.begin() + cutB + 1),
                      std::make_move_iterator(next.end()));
        return;
    }

    // No word in common: each side keeps what it heard on its own side of the middle.
    while (!joined.empty() && centre(joined.back()) >= middle)
        joined.pop_back();
    auto firstKept = std::find_if(next.begin(), next.end(), [middle](const TimedWord& word) {
        return centre(word) >= middle;
    });
    joined.insert(joined.end(), std::make_move_iterator(firstKept),
                  std::make_move_iterator(next.end()));
}

std::vector<TimedWord> recognizeInChunks(std::span<const float> samples,
                                         const std::vector<SampleRange>& chunks,
                                         const ChunkRecognizer& recognize,
                                         const ChunkingPlan& plan) {
    std::vector<TimedWord> joined;
    std::vector<float> padded;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        const SampleRange& chunk = chunks[i];
        std::span<const float> audio =
            samples.subspan(std::size_t(chunk.start), std::size_t(chunk.length()));
        if (i + 1 < chunks.size() && chunks[i + 1].start == chunk.end &&
            plan.pausePaddingSamples > 0) {
            // The chunk ends in a pause: it ends as a recording does, with silence after it.
            padded.assign(audio.begin(), audio.end());
            padded.resize(padded.size() + std::size_t(plan.pausePaddingSamples), 0.0f);
            audio = padded;
        }
        std::vector<TimedWord> words = recognize(audio);
        for (TimedWord& word : words) {
            word.startSample += chunk.start;
            word.endSample += chunk.start;
        }
        if (i > 0 && chunk.start < chunks[i - 1].end) {
            appendAtSeam(joined, std::move(words), {chunk.start, chunks[i - 1].end});
        } else {
            joined.insert(joined.end(), std::make_move_iterator(words.begin()),
                          std::make_move_iterator(words.end()));
        }
    }
    return joined;
}

QString joinWords(const std::vector<TimedWord>& words) {
    QStringList texts;
    for (const TimedWord& word : words) {
        const QString text = word.text.trimmed();
        if (!text.isEmpty())
            texts.append(text);
    }
    return texts.join(QLatin1Char(' '));
}

} // namespace parlino
