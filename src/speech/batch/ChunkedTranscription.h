#pragma once

#include "speech/batch/ParakeetSamples.h"
#include "speech/batch/SampleRange.h"
#include "speech/batch/TimedWord.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// Long recordings are recognised in chunks so that the recognizer's memory and its per-call cost
// stay those of one chunk whatever the length. Chunks meet at a pause where the speech has one
// near the seam, and share nothing there; where it has none, consecutive chunks overlap and their
// words are joined at the seam without doubling or losing a word.
namespace parlino {

struct ChunkingPlan {
    // Recordings of at most this many samples of speech are recognised in one call (30 s at
    // 16 kHz)...
    std::int64_t thresholdSamples = 480'000;
    // ...not counting the silence appended to the end of every recording before it is recognised
    // (prepareParakeetSamples), so that 30 s of speech stays in one piece.
    std::int64_t endPaddingSamples = std::int64_t(kParakeetEndPaddingSamples);
    // The longest chunk handed to the recognizer.
    std::int64_t maxChunkSamples = 480'000;
    // How much consecutive chunks share at a seam without a pause (2 s): the seam lies in its
    // middle, so each chunk hears at least 1 s of context on the far side of it.
    std::int64_t overlapSamples = 32'000;
    // Overlapping chunks start on multiples of this (one 80 ms encoder frame of the transducer
    // model), so that both see the same frame grid and agree on word timings.
    std::int64_t alignmentSamples = 1'280;
    // A seam is moved to a pause at most this far (3 s) from where equal chunks would meet; 0
    // looks for no pause.
    std::int64_t pauseSearchSamples = 48'000;
    // The shortest pause a seam may be put in (0.2 s): chunks meet in its middle, so each hears
    // at least 0.1 s of quiet after or before its words.
    std::int64_t minPauseSamples = 3'200;
    // Silence appended to a chunk that ends in a pause (0.2 s), as to the end of every recording
    // (prepareParakeetSamples), so that its last words are heard as a recording's last words are.
    std::int64_t pausePaddingSamples = 3'200;
};

// The chunks of `samples` (16 kHz mono, with the end padding): one range when the recording is
// within the threshold;
// otherwise the fewest chunks of at most maxChunkSamples, of about equal length, together
// covering every sample. Each seam lies in the longest pause (SpeechPauses) of at least
// minPauseSamples within pauseSearchSamples of where equal chunks would meet, where the chunks
// meet without sharing a sample; where there is none, the later chunk starts on the alignment
// and the two share overlapSamples around that place.
std::vector<SampleRange> planChunks(std::span<const float> samples, const ChunkingPlan& plan = {});

// The plan for a recording of `totalSamples` that has no pause near any seam: every seam is
// overlapped.
std::vector<SampleRange> planChunks(std::int64_t totalSamples, const ChunkingPlan& plan = {});

// How many samples the recognizer is given for `chunks` (as planChunks returns them): the chunks'
// lengths, overlaps counted twice, and the padding after each chunk that ends in a pause.
std::int64_t decodedSamples(const std::vector<SampleRange>& chunks, const ChunkingPlan& plan = {});

// The longest call recognizeInChunks makes for `chunks` (as planChunks returns them with `plan`):
// the longest chunk, counting the padding after a chunk that ends in a pause.
std::size_t longestChunkCall(const std::vector<SampleRange>& chunks, const ChunkingPlan& plan = {});

// The longest call recognizeInChunks makes with `plan` for any recording: a recording within the
// threshold with its end padding, or the longest chunk. The recognizer sizes its buffers for it.
std::size_t longestPossibleCall(const ChunkingPlan& plan = {});

// Appends `next` (the words of a chunk, timed from the recording's start) to `joined` (the words
// so far, ending with those of the previous chunk), where the two chunks share `overlap`.
// The seam is put where both chunks heard the same words at about the same time: on the longest
// such run, at the word nearest the overlap's middle, so each side keeps the words it heard away
// from its own edge. When the chunks agree on no word there, each keeps the words whose middle
// lies on its side of the overlap's middle.
void appendAtSeam(std::vector<TimedWord>& joined, std::vector<TimedWord> next, SampleRange overlap);

// Recognises the samples of one chunk; word times count from the chunk's first sample.
using ChunkRecognizer = std::function<std::vector<TimedWord>(std::span<const float>)>;

// The words of a whole recording recognised in `chunks` (as planChunks returns them with `plan`),
// one call per chunk in order: consecutive chunks that overlap are joined by appendAtSeam, the
// words of chunks that meet at a pause are put one after the other. Overlapping chunks are views
// into `samples`; a chunk that ends in a pause is copied with its padding.
std::vector<TimedWord> recognizeInChunks(std::span<const float> samples,
                                         const std::vector<SampleRange>& chunks,
                                         const ChunkRecognizer& recognize,
                                         const ChunkingPlan& plan = {});

// The words' texts joined with single spaces.
QString joinWords(const std::vector<TimedWord>& words);

} // namespace parlino
