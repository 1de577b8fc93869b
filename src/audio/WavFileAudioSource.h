#pragma once

#include "audio/LiveAudioSource.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace parlino {

// A live audio source that plays a 16 kHz WAVE file (audio/WavFile.h) instead of a microphone:
// on a thread of its own it delivers the file's samples in chunks, either at the pace of real
// time or as fast as the receiver takes them, and then nothing more until it is stopped. The
// device it is asked for is ignored. For tests and benchmarks.
class WavFileAudioSource final : public LiveAudioSource {
public:
    struct Pace {
        // Samples per delivery.
        std::size_t chunkFrames = 1600;
        // true: chunk n is delivered n chunk durations after the start; false: back to back.
        bool realTime = false;
    };

    explicit WavFileAudioSource(QString path, Pace pace);
    ~WavFileAudioSource() override;

    // Reads the whole file first: a file that cannot be read throws here and nothing starts.
    void startRecording(std::optional<DeviceID> device, SampleCallback onSamples) override;
    void stopRecording() override;

    // Blocks until every sample of the file has been delivered, or the source was stopped.
    void waitUntilDelivered();
    // When the delivery thread started, on the steady clock (for benchmarks).
    std::chrono::steady_clock::time_point startedAt() const;

private:
    void deliver();

    const QString m_path;
    const Pace m_pace;
    std::vector<float> m_samples;
    SampleCallback m_onSamples;
    std::thread m_thread;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stopRequested = false;
    bool m_delivered = false;
    std::chrono::steady_clock::time_point m_startedAt;
};

} // namespace parlino
