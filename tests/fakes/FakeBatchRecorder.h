#pragma once

#include "audio/BatchRecorder.h"
#include "common/Clock.h"
#include "common/ParlinoError.h"
#include "fakes/CallLog.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace parlino::testing {

// A batch recorder whose input is simulated on a fake clock. While capturing, it receives
// `buffersPerPoll` tap buffers every 100 ms after its last reset (start, resume or restart), each
// of kSamplesPerBuffer samples; sample i of the recording has the value i (scaled, or 0 when
// zero-filled), so what reaches a journal can be checked exactly. Calls are recorded in a CallLog
// as "<name>.<call>".
class FakeBatchRecorder final : public BatchRecorder {
public:
    static constexpr int kSamplesPerBuffer = 1600;

    struct Behaviour {
        // start() throws this.
        std::optional<ParlinoError::Code> startError;
        // Tap buffers per 100 ms while capturing; 0 delivers nothing.
        int buffersPerPoll = 1;
        // Buffers carry exact zeros (a Bluetooth link still negotiating, a silent source).
        bool zeroFilled = false;
        // Sample i has the value i * sampleScale (unless zero-filled).
        float sampleScale = 1.0f;
        // The energy gate drops every buffer: buffers are counted, but no sample is kept.
        bool samplesGated = false;
        // Input stops after this many buffers since the last reset.
        std::optional<int> stallAfterBuffers;
        bool configStale = false;
        // restartEngine() succeeds and then delivers this many buffers per 100 ms; nullopt: it
        // fails.
        std::optional<int> buffersPerPollAfterRestart;
    };

    FakeBatchRecorder(std::string name, Behaviour behaviour, Clock& clock,
                      std::shared_ptr<CallLog> log);
    ~FakeBatchRecorder() override;

    void start() override;
    bool restartEngine() override;
    void resumeCapture(EnergyCallback onEnergyUpdate) override;
    void pauseCapture(bool stopImmediately) override;
    void shutdown() override;
    std::vector<float> harvestSamples() override;
    std::vector<float> drainJournalSamples() override;
    void setOnEnergyUpdate(EnergyCallback onEnergyUpdate) override;
    bool engineConfigStale() const override;
    int totalFrameCount() const override;
    bool hasReceivedNonZeroAudio() const override;

    // Changes the simulated input from now on (for a kept recorder between recordings).
    void setBehaviour(Behaviour behaviour);
    // The level callback last installed by setOnEnergyUpdate or resumeCapture.
    EnergyCallback energyCallback() const;

private:
    int framesLocked() const;
    std::vector<float> samplesLocked(int from, int to) const;
    void record(const std::string& call) const;
    void resetLocked();

    const std::string m_name;
    Clock& m_clock;
    std::shared_ptr<CallLog> m_log;

    mutable std::mutex m_mutex;
    Behaviour m_behaviour;
    bool m_capturing = false;
    Clock::TimePoint m_resetAt;
    int m_journalCursor = 0;
    EnergyCallback m_energyCallback;
};

// Creates FakeBatchRecorders named recorder1, recorder2, …, each with the next behaviour queued
// (the default behaviour once the queue is empty), and remembers what each was created for.
class FakeBatchRecorderFactory {
public:
    FakeBatchRecorderFactory(Clock& clock, std::shared_ptr<CallLog> log);

    void queue(FakeBatchRecorder::Behaviour behaviour);
    void setDefaultBehaviour(FakeBatchRecorder::Behaviour behaviour);
    BatchRecorderFactory factory();

    struct Creation {
        bool skipSilence = false;
        std::optional<QString> preferredDeviceUID;
        std::weak_ptr<FakeBatchRecorder> recorder;
    };
    std::vector<Creation> creations() const;
    // The recorder created n-th (1-based), or null when it has been released.
    std::shared_ptr<FakeBatchRecorder> recorder(int n) const;

private:
    Clock& m_clock;
    std::shared_ptr<CallLog> m_log;
    mutable std::mutex m_mutex;
    std::vector<FakeBatchRecorder::Behaviour> m_queued;
    FakeBatchRecorder::Behaviour m_default;
    std::vector<Creation> m_creations;
};

} // namespace parlino::testing
