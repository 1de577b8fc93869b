#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace parlino {

// The 16 kHz recorder works in buffers of the size a 4096-frame capture buffer at the source's
// own rate has after conversion to 16 kHz (truncated): 1365 frames for a 48 kHz source, 1486 for
// 44.1 kHz, 4096 for 16 kHz. The energy gate, the warm-up and the health checks count these
// buffers, so their length must not depend on how the server happens to deliver data.
inline constexpr std::size_t kSourceBufferFrames = 4096;
inline constexpr double kTargetSampleRate = 16000.0;
std::size_t captureBufferFrames(double sourceSampleRate);

// Cuts a continuous stream of samples into buffers of a fixed number of frames.
// Not thread-safe: one thread pushes (the capture thread).
class BufferSlicer {
public:
    explicit BufferSlicer(std::size_t bufferFrames);

    std::size_t bufferFrames() const { return m_bufferFrames; }
    // Starts over with another buffer size; the pending part of a buffer is dropped.
    void reset(std::size_t bufferFrames);

    // Appends `samples` and calls `emit(std::span<const float>)` for each completed buffer, in
    // order. Whole buffers inside `samples` are handed out without a copy.
    template <typename Emit>
    void push(std::span<const float> samples, Emit&& emit) {
        if (!m_pending.empty()) {
            const auto take = std::min(m_bufferFrames - m_pending.size(), samples.size());
            m_pending.insert(m_pending.end(), samples.begin(), samples.begin() + take);
            samples = samples.subspan(take);
            if (m_pending.size() < m_bufferFrames)
                return;
            emit(std::span<const float>(m_pending));
            m_pending.clear();
        }
        while (samples.size() >= m_bufferFrames) {
            emit(samples.first(m_bufferFrames));
            samples = samples.subspan(m_bufferFrames);
        }
        m_pending.assign(samples.begin(), samples.end());
    }

    // Hands out the pending part of a buffer, if any, as one short buffer.
    template <typename Emit>
    void flush(Emit&& emit) {
        if (m_pending.empty())
            return;
        emit(std::span<const float>(m_pending));
        m_pending.clear();
    }

    std::size_t pendingFrames() const { return m_pending.size(); }

private:
    std::size_t m_bufferFrames;
    std::vector<float> m_pending;
};

} // namespace parlino
