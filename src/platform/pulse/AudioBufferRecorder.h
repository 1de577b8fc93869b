#pragma once

#include "audio/BatchRecorder.h"
#include "audio/CaptureProcessor.h"
#include "common/Cancellation.h"
#include "common/Clock.h"
#include "platform/pulse/PulseRecordStream.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace parlino {

namespace pulse {
class SharedAudioEngine;
struct ServerEvent;
} // namespace pulse

// The batch path's recorder on the shared sound-server connection: a record stream on one
// source, converted by the server to 16 kHz mono float, cut into fixed buffers and processed by
// a CaptureProcessor (energy gate, level meter, live latch, journal draining).
//
// The "engine" of the recorder is the source it resolved at start() and holds from then on; the
// stream on it is its running tap. After a recording the stream stays open for kDelayedStopMs
// (so that a quick next recording starts at once), then it is closed and the source released; the
// source stays held, so that resumeCapture() reopens it.
//
// Threads: the driver calls the operations one at a time from any thread (the blocking ones from
// a worker); the delayed stop runs on the main thread; buffers and server events arrive on the
// engine thread. Operations and the delayed stop are serialised by one mutex; the engine thread
// never takes it. Create recorders with create(): the delayed stop and the level callback hold
// the recorder weakly.
class AudioBufferRecorder final : public BatchRecorder,
                                  public std::enable_shared_from_this<AudioBufferRecorder>,
                                  private pulse::PulseRecordStream::Listener {
    struct Passkey {};

public:
    static constexpr std::chrono::milliseconds kDelayedStopMs{1500};
    static constexpr std::chrono::milliseconds kRestartPauseMs{350};

    static std::shared_ptr<AudioBufferRecorder> create(bool skipSilence,
                                                       std::optional<QString> preferredDeviceUID,
                                                       Clock& clock = systemClock());
    AudioBufferRecorder(Passkey, bool skipSilence, std::optional<QString> preferredDeviceUID,
                        Clock& clock);
    ~AudioBufferRecorder() override;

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

    // The rate of the held source once started; 0 when none is held.
    double engineSampleRate() const;
    // The held source's id, if any.
    std::optional<std::uint32_t> heldDeviceID() const;

private:
    struct HeldDevice {
        std::uint32_t index = 0;
        QString name;
        double sampleRate = 0;
    };

    // PulseRecordStream::Listener (engine thread)
    void onCaptureBuffer(std::span<const float> samples) override;
    void onStreamEvent(Event event, const QString& detail) override;

    void onServerEvent(const pulse::ServerEvent& event);  // engine thread
    void onConfigurationChange();                         // engine thread
    void onDeviceLost(const QString& reason);             // engine thread
    void deliverLevels(const std::vector<float>& levels); // main thread

    // With m_opMutex held:
    void installTapLocked(double tapSampleRate);
    void tearDownLocked();
    void cancelLocked();
    void scheduleDelayedStopLocked();
    void cancelDelayedStopLocked();
    void stopEngineAndReleaseMicLocked();
    void registerObserverLocked();
    void removeObserverLocked();
    void runDelayedStop(const CancellationToken& token);
    void noteStart();
    void noteStop();

    Clock& m_clock;
    pulse::SharedAudioEngine& m_engine;
    const std::optional<QString> m_preferredDeviceUID;
    CaptureProcessor m_processor;

    mutable std::mutex m_opMutex;
    std::optional<HeldDevice> m_device;
    std::unique_ptr<pulse::PulseRecordStream> m_stream;
    double m_engineSampleRate = 0;
    std::optional<std::uint64_t> m_observerId;
    std::shared_ptr<CancellationSource> m_delayedStop;

    // Read on the engine thread.
    std::atomic<bool> m_configStale{false};
    std::atomic<bool> m_lossLogged{false};
    std::atomic<std::uint32_t> m_heldIndex;
    mutable std::mutex m_datesMutex;
    std::optional<Clock::TimePoint> m_lastEngineCreation;
    std::optional<Clock::TimePoint> m_lastEngineStop;

    mutable std::mutex m_callbackMutex;
    EnergyCallback m_onEnergyUpdate;
};

// The factory the transcription engine creates its recorders with.
BatchRecorderFactory audioBufferRecorderFactory(Clock& clock = systemClock());

} // namespace parlino
