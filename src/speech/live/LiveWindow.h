#pragma once

#include <QString>

#include <cstdint>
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

} // namespace parlino::livewindow
