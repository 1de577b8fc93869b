/*
 * Pure functions that decide how the live decoding window moves on. advance confirms segments by
 * how many newer ones follow them, or by the kind of decoding. pausesBetweenVoice finds silent
 * runs between voiced energy blocks. splitAtPause confirms at the newest pause that cleanly
 * separates the segments. Both deciders build their Advance through split.
 */
#include "speech/live/LiveWindow.h"

#include <algorithm>

namespace parlino::livewindow {

namespace {

// Segments before confirmedCount are confirmed and the rest stay unconfirmed; confirmedCount must
// not exceed decoded.size().
Advance split(const std::vector<Segment>& decoded, std::size_t confirmedCount,
              std::int64_t nextWindowStart) {
    Advance result;
    result.confirmed.assign(decoded.begin(), decoded.begin() + std::ptrdiff_t(confirmedCount));
    result.unconfirmed.assign(decoded.begin() + std::ptrdiff_t(confirmedCount), decoded.end());
    result.nextWindowStart = nextWindowStart;
    return result;
}

} // namespace

Advance advance(const std::vector<Segment>& decoded, std::int64_t windowStart,
                std::int64_t windowEnd, Decoding decoding, int requiredNewerSegments) {
    const std::size_t count = decoded.size();
    if (decoding == Decoding::final)
        return split(decoded, count, windowEnd);

    // A count of zero or less still keeps one segment unconfirmed. With 4 segments and 2 required,
    // the window moves to decoded[2].start and segments 0 and 1 are confirmed.
    const std::size_t required = std::size_t(std::max(requiredNewerSegments, 1));
    if (count > required) {
        const std::int64_t next = decoded[count - required].start;
        // A start at or before windowStart would not move the window, so the count rule falls
        // through to the kind of decoding.
        if (next > windowStart)
            return split(decoded, count - required, std::min(next, windowEnd));
    }
    if (decoding == Decoding::open)
        return split(decoded, 0, windowStart);

    // A full window must move on, even when the timestamps do not say where to.
    if (count >= 2 && decoded.back().start > windowStart)
        return split(decoded, count - 1, std::min(decoded.back().start, windowEnd));
    // With no segments, or a last end that gives no progress, a full window jumps to windowEnd so
    // it can never stay stuck.
    const std::int64_t lastEnd = count > 0 ? decoded.back().end : windowStart;
    return split(decoded, count, lastEnd > windowStart ? std::min(lastEnd, windowEnd) : windowEnd);
}

std::vector<Pause> pausesBetweenVoice(std::span<const float> energies, std::int64_t firstBlockStart,
                                      int blockFrames, float silenceThreshold, int minimumBlocks) {
    std::vector<Pause> pauses;
    const auto blockStart = [&](std::size_t block) {
        return firstBlockStart + std::int64_t(block) * blockFrames;
    };
    bool voiceBefore = false;
    std::size_t silentFrom = 0;
    // Example: energies 0.5, 0.1, 0.1, 0.6 with threshold 0.3, two minimum blocks and 1600 frames
    // from 0 give the pause [1600, 4800); trailing silence, with no voice after it, never yields a
    // pause.
    for (std::size_t block = 0; block < energies.size(); ++block) {
        if (energies[block] <= silenceThreshold)
            continue;
        const std::size_t silentBlocks = block - silentFrom;
        if (voiceBefore && silentBlocks >= std::size_t(std::max(minimumBlocks, 1)))
            pauses.push_back({blockStart(silentFrom), blockStart(block)});
        voiceBefore = true;
        silentFrom = block + 1;
    }
    return pauses;
}

std::optional<Advance> splitAtPause(const std::vector<Segment>& decoded,
                                    const std::vector<Pause>& pauses, std::int64_t silenceKept,
                                    std::int64_t tolerance) {
    // Newest first, so the most is confirmed.
    for (auto pause = pauses.rbegin(); pause != pauses.rend(); ++pause) {
        const std::int64_t middle = pause->start + (pause->end - pause->start) / 2;
        const auto firstAfter = std::find_if(decoded.begin(), decoded.end(),
                                             [&](const Segment& s) { return s.start >= middle; });
        const bool clean =
            firstAfter != decoded.begin() &&
            std::all_of(decoded.begin(), firstAfter,
                        [&](const Segment& s) { return s.end <= pause->end + tolerance; }) &&
            std::all_of(firstAfter, decoded.end(),
                        [&](const Segment& s) { return s.start >= middle; });
        // For a pause [16000, 32000) with silenceKept 4800, the next window starts at 27200.
        if (clean)
            return split(decoded, std::size_t(firstAfter - decoded.begin()),
                         std::max(pause->start, pause->end - silenceKept));
    }
    return std::nullopt;
}

} // namespace parlino::livewindow
