/*
 * Computes the 16 kHz buffer length for a source rate and sets up the slicer that cuts the stream
 * into buffers of that length.
 */
#include "audio/BufferSlicer.h"

#include <algorithm>
#include <cmath>

namespace parlino {

std::size_t captureBufferFrames(double sourceSampleRate) {
    // A zero, negative or NaN rate falls back to 4096. For 48000: floor(4096 * 16000 / 48000) =
    // 1365. The result is clamped to 1...1e7.
    if (!(sourceSampleRate > 0))
        return kSourceBufferFrames;
    const double frames =
        std::floor(double(kSourceBufferFrames) * kTargetSampleRate / sourceSampleRate);
    return std::max<std::size_t>(1, static_cast<std::size_t>(std::min(frames, 1e7)));
}

BufferSlicer::BufferSlicer(std::size_t bufferFrames)
    : m_bufferFrames(std::max<std::size_t>(1, bufferFrames)) {
    m_pending.reserve(m_bufferFrames);
}

void BufferSlicer::reset(std::size_t bufferFrames) {
    m_bufferFrames = std::max<std::size_t>(1, bufferFrames);
    m_pending.clear();
    m_pending.reserve(m_bufferFrames);
}

} // namespace parlino
