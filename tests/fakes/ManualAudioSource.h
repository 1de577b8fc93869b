#pragma once

#include "audio/LiveAudioSource.h"
#include "common/Error.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace parlino::testing {

// A live audio source driven by the test: push() delivers samples on the caller's thread while
// recording. What the owner did with it is recorded in a shared Record that outlives the source.
class ManualAudioSource final : public LiveAudioSource {
public:
    struct Record {
        std::mutex mutex;
        std::condition_variable changed;
        int starts = 0;
        std::optional<DeviceID> startedDevice;
        bool recording = false;
        bool released = false; // stopped or destroyed
        SampleCallback onSamples;
        // start opens the device and then fails with this description.
        std::optional<QString> startError;
        // startRecording waits until the test calls finishStart().
        bool holdStart = false;
        bool startHeld = false;

        void finishStart() {
            std::lock_guard lock(mutex);
            holdStart = false;
            changed.notify_all();
        }
        void waitUntilStartHeld() {
            std::unique_lock lock(mutex);
            changed.wait(lock, [this] { return startHeld; });
        }
        // Delivers samples as captured audio; nothing happens when not recording.
        void push(std::span<const float> samples) {
            std::lock_guard lock(mutex);
            if (recording)
                onSamples(samples);
        }
    };

    explicit ManualAudioSource(std::shared_ptr<Record> record)
        : m_record(std::move(record)) {}
    ~ManualAudioSource() override { stopRecording(); }

    void startRecording(std::optional<DeviceID> device, SampleCallback onSamples) override {
        std::unique_lock lock(m_record->mutex);
        ++m_record->starts;
        m_record->startedDevice = device;
        m_record->startHeld = true;
        m_record->changed.notify_all();
        m_record->changed.wait(lock, [this] { return !m_record->holdStart; });
        m_record->onSamples = std::move(onSamples);
        m_record->recording = true;
        m_record->released = false;
        if (m_record->startError)
            throw Error(*m_record->startError);
    }

    void stopRecording() override {
        std::lock_guard lock(m_record->mutex);
        m_record->recording = false;
        m_record->released = true;
        m_record->onSamples = nullptr;
        m_record->changed.notify_all();
    }

private:
    std::shared_ptr<Record> m_record;
};

} // namespace parlino::testing
