#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// How the live transcriber's decoding window advances. The window spans the audio from the end
// of the confirmed text to the newest sample; each decoding of it yields segments. A segment is
// confirmed (its text will not change any more) once enough newer segments follow it, and the
// window then starts where the first unconfirmed segment starts.
namespace parlino::livewindow {

// A recognised piece of text and the audio it covers, as absolute sample positions.
struct Segment {
    QString text;
    std::int64_t start = 0;
    std::int64_t end = 0;

    friend bool operator==(const Segment&, const Segment&) = default;
};

enum class Decoding {
    open,  // the window may grow
    full,  // the window reached its longest length: it must advance
    final, // the recording ended: everything decoded is final
};

struct Advance {
    std::vector<Segment> confirmed;   // newly confirmed, in order
    std::vector<Segment> unconfirmed; // the rest of the window's segments
    std::int64_t nextWindowStart = 0;

    friend bool operator==(const Advance&, const Advance&) = default;
};

// `decoded`: the segments of the window [windowStart, windowEnd), in order, positions within
// it. With `open`, the segments older than the newest `requiredNewerSegments` are confirmed
// when their successor's start moves the window on. With `full`, when that rule does not move it,
// all but the last segment are confirmed when the last one starts after the window's start;
// otherwise all are, and the window moves past the last one's end (to windowEnd when that end
// gives no progress or nothing was recognised). With `final`, all are confirmed.
Advance advance(const std::vector<Segment>& decoded, std::int64_t windowStart,
                std::int64_t windowEnd, Decoding decoding, int requiredNewerSegments);

// A run of silence between voice, as absolute sample positions [start, end).
struct Pause {
    std::int64_t start = 0;
    std::int64_t end = 0;

    friend bool operator==(const Pause&, const Pause&) = default;
};

// The pauses of a stretch of audio, oldest first: runs of at least `minimumBlocks` blocks whose
// relative energy is at most `silenceThreshold`, with a voiced block before and after the run.
// `energies`: the relative energies of consecutive blocks of `blockFrames` samples, the first
// one beginning at `firstBlockStart`.
std::vector<Pause> pausesBetweenVoice(std::span<const float> energies, std::int64_t firstBlockStart,
                                      int blockFrames, float silenceThreshold, int minimumBlocks);

// Confirms what was said before a pause: at the newest of `pauses` (oldest first) that separates
// the decoded segments cleanly, the segments that begin before its middle are confirmed. A pause
// separates them cleanly when at least one segment begins before its middle, none of those ends
// later than `tolerance` after the pause's end, and every later segment begins after its middle:
// no segment's words lie on both sides. The window then starts `silenceKept` before the pause's
// end (not before its start), so that the next word is heard whole. nullopt when no pause
// separates the segments.
std::optional<Advance> splitAtPause(const std::vector<Segment>& decoded,
                                    const std::vector<Pause>& pauses, std::int64_t silenceKept,
                                    std::int64_t tolerance);

} // namespace parlino::livewindow
