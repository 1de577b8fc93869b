#pragma once

#include "speech/batch/TimedWord.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// Long recordings are recognised in overlapping chunks so that the recognizer's memory and its
// per-call cost stay those of one chunk whatever the length; the chunks' words are joined at
// each seam without doubling or losing a word.
namespace parlino {

// A half-open range of sample indices [start, end).
struct SampleRange {
    std::int64_t start = 0;
    std::int64_t end = 0;

    std::int64_t length() const { return end - start; }
    friend bool operator==(const SampleRange&, const SampleRange&) = default;
};

struct ChunkingPlan {
    // Recordings of at most this many samples are recognised in one call (30 s at 16 kHz).
    std::int64_t thresholdSamples = 480'000;
    // The longest chunk handed to the recognizer.
    std::int64_t maxChunkSamples = 480'000;
    // How much consecutive chunks share (2 s): the seam lies in its middle, so each chunk
    // hears at least 1 s of context on the far side of it.
    std::int64_t overlapSamples = 32'000;
    // Chunk starts are multiples of this (one 80 ms encoder frame of the transducer model), so
    // that consecutive chunks see the same frame grid and agree on word timings.
    std::int64_t alignmentSamples = 1'280;
};

// The chunks of a recording of `totalSamples`: one range when it is within the threshold;
// otherwise the fewest chunks of at most maxChunkSamples, of about equal length, each
// starting on the alignment and overlapping its predecessor by at least overlapSamples, together
// covering every sample.
std::vector<SampleRange> planChunks(std::int64_t totalSamples, const ChunkingPlan& plan = {});

// Appends `next` (the words of a chunk, timed from the recording's start) to `joined` (the words
// so far, ending with those of the previous chunk), where the two chunks share `overlap`.
// The seam is put where both chunks heard the same words at about the same time: on the longest
// such run, at the word nearest the overlap's middle, so each side keeps the words it heard away
// from its own edge. When the chunks agree on no word there, each keeps the words whose middle
// lies on its side of the overlap's middle.
void appendAtSeam(std::vector<TimedWord>& joined, std::vector<TimedWord> next, SampleRange overlap);

// Recognises the samples of one chunk; word times count from the chunk's first sample.
using ChunkRecognizer = std::function<std::vector<TimedWord>(std::span<const float>)>;

// The words of a whole recording: one call for a short one, the chunks of planChunks joined by
// appendAtSeam for a long one. The chunks are views into `samples`: nothing is copied.
std::vector<TimedWord> recognizeInChunks(std::span<const float> samples,
                                         const ChunkRecognizer& recognize,
                                         const ChunkingPlan& plan = {});

// The words' texts joined with single spaces.
QString joinWords(const std::vector<TimedWord>& words);

} // namespace parlino
