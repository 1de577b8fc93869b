#include "speech/live/LiveWindow.h"

#include <algorithm>

namespace parlino::livewindow {

namespace {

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

    const std::size_t required = std::size_t(std::max(requiredNewerSegments, 1));
    if (count > required) {
        const std::int64_t next = decoded[count - required].start;
        if (next > windowStart)
            return split(decoded, count - required, std::min(next, windowEnd));
    }
    if (decoding == Decoding::open)
        return split(decoded, 0, windowStart);

    // A full window must move on, even when the timestamps do not say where to.
    if (count >= 2 && decoded.back().start > windowStart)
        return split(decoded, count - 1, std::min(decoded.back().start, windowEnd));
    const std::int64_t lastEnd = count > 0 ? decoded.back().end : windowStart;
    return split(decoded, count, lastEnd > windowStart ? std::min(lastEnd, windowEnd) : windowEnd);
}

} // namespace parlino::livewindow
