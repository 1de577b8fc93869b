/*
 * Plays a WAVE file as a live source. startRecording loads all the samples, records the start time
 * and starts a thread running deliver, which passes consecutive slices of m_samples to the
 * callback. m_mutex and m_changed share the stop request, the delivered flag and the start time
 * among that thread, stopRecording and waitUntilDelivered. stopRecording joins the thread, so the
 * callback has finished when it returns.
 */
#include "audio/WavFileAudioSource.h"

#include "audio/WavFile.h"

#include <algorithm>
#include <span>

namespace parlino {

namespace {
constexpr double kSampleRate = 16000.0;
}

WavFileAudioSource::WavFileAudioSource(QString path, Pace pace)
    : m_path(std::move(path))
    , m_pace(pace) {}

WavFileAudioSource::~WavFileAudioSource() {
    stopRecording();
}

void WavFileAudioSource::startRecording(std::optional<DeviceID>, SampleCallback onSamples) {
    // Read before any state changes: a throw leaves no thread and no callback.
    m_samples = readWavFile(m_path);
    m_onSamples = std::move(onSamples);
    {
        std::lock_guard lock(m_mutex);
        m_startedAt = std::chrono::steady_clock::now();
    }
    // The start time is stored before the thread exists, so deliver reads it set.
    m_thread = std::thread([this] { deliver(); });
}

void WavFileAudioSource::stopRecording() {
    {
        std::lock_guard lock(m_mutex);
        m_stopRequested = true;
    }
    m_changed.notify_all();
    // The joinable check makes a second stop, the destructor's stop, or a stop without a start
    // return without joining.
    if (m_thread.joinable())
        m_thread.join();
}

void WavFileAudioSource::waitUntilDelivered() {
    std::unique_lock lock(m_mutex);
    // Also wakes on stop, so a waiter does not hang when delivery was cut short.
    m_changed.wait(lock, [this] { return m_delivered || m_stopRequested; });
}

std::chrono::steady_clock::time_point WavFileAudioSource::startedAt() const {
    std::lock_guard lock(m_mutex);
    return m_startedAt;
}

void WavFileAudioSource::deliver() {
    // A chunkFrames of 0 becomes 1 so the loop always advances.
    const std::size_t chunk = std::max<std::size_t>(1, m_pace.chunkFrames);
    // Example: 1600 frames last 0.1 s.
    const auto chunkDuration = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(double(chunk) / kSampleRate));
    const auto start = startedAt();
    for (std::size_t offset = 0, n = 0; offset < m_samples.size(); offset += chunk, ++n) {
        {
            std::unique_lock lock(m_mutex);
            if (m_pace.realTime) {
                // A chunk is delivered once its last sample would have been captured.
                m_changed.wait_until(lock, start + chunkDuration * (n + 1),
                                     [this] { return m_stopRequested; });
            }
            if (m_stopRequested)
                return;
        }
        // The last chunk may be short: 4000 samples in chunks of 1600 go out as 1600, 1600 and
        // 800.
        const std::size_t count = std::min(chunk, m_samples.size() - offset);
        // Called without the lock held, so stopRecording can set its flag meanwhile.
        m_onSamples(std::span<const float>(m_samples).subspan(offset, count));
    }
    {
        std::lock_guard lock(m_mutex);
        // Set only after every chunk went out; a stop returns from the loop before this point.
        m_delivered = true;
    }
    m_changed.notify_all();
}

} // namespace parlino
