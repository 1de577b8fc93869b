/*
 * Records from one sound-server source for the batch path. start() resolves a usable source from a
 * server snapshot, opens a record stream on it by name, checks that the stream landed there, and
 * records the rate the source actually runs at. Buffers reach onCaptureBuffer on the engine thread
 * and pass through the CaptureProcessor; the resulting levels are posted to the main thread
 * through a weak pointer. pauseCapture and harvestSamples close the stream either at once or after
 * a cancellable delayed stop on the main thread, and resumeCapture reopens it on the held source.
 * Server and stream events set m_configStale, with config changes first weighed against the start
 * and stop times that noteStart and noteStop record.
 */
#include "platform/pulse/AudioBufferRecorder.h"

#include "audio/BufferSlicer.h"
#include "audio/ConfigChangeGrace.h"
#include "audio/ExceptionBridge.h"
#include "audio/InputDeviceSelection.h"
#include "common/Logging.h"
#include "common/MainThread.h"
#include "common/ParlinoError.h"
#include "platform/pulse/SharedAudioEngine.h"
#include "platform/pulse/SourceSnapshot.h"

#include <cmath>
#include <thread>

namespace parlino {
namespace {

using deviceselection::kInvalidIndex;

// In this file these two appear only in the format logs; the conversion to this format is left to
// the server.
constexpr double kTargetRate = 16000.0;
constexpr unsigned kTargetChannels = 1;

const char* boolText(bool value) {
    return value ? "true" : "false";
}

// Rates under 1 Hz apart count as equal: 47999.6 against 48000 gives false, while 44100 against
// 48000 gives true.
bool ratesDiffer(double a, double b) {
    return std::fabs(a - b) >= 1.0;
}

// The rate the source `index` runs at now; `fallback` when it cannot be read.
double currentSourceRate(std::uint32_t index, double fallback) {
    // Each call fetches a fresh snapshot from the server. A missing snapshot, an unknown index or
    // a non-positive rate all yield `fallback`.
    const auto snapshot = pulse::fetchSourceSnapshot();
    const auto* source = snapshot ? deviceselection::findSource(*snapshot, index) : nullptr;
    return source && source->sampleRate > 0 ? source->sampleRate : fallback;
}

} // namespace

std::shared_ptr<AudioBufferRecorder>
AudioBufferRecorder::create(bool skipSilence, std::optional<QString> preferredDeviceUID,
                            Clock& clock) {
    // Passkey is private, so this is the only way to build a recorder. Every recorder is therefore
    // owned by a shared_ptr, which weak_from_this in the delayed stop and in level delivery
    // depends on.
    return std::make_shared<AudioBufferRecorder>(Passkey{}, skipSilence,
                                                 std::move(preferredDeviceUID), clock);
}

// m_heldIndex starts invalid, so heldDeviceID reports nothing and no source-removed event can
// match until start() succeeds.
AudioBufferRecorder::AudioBufferRecorder(Passkey, bool skipSilence,
                                         std::optional<QString> preferredDeviceUID, Clock& clock)
    : m_clock(clock)
    , m_engine(pulse::SharedAudioEngine::engine())
    , m_preferredDeviceUID(std::move(preferredDeviceUID))
    , m_processor(skipSilence)
    , m_heldIndex(kInvalidIndex) {}

AudioBufferRecorder::~AudioBufferRecorder() {
    // shutdown cancels any pending delayed stop and removes the server observer, whose lambda
    // captures a raw `this`.
    shutdown();
}

// --- start ------------------------------------------------------------------------------------

void AudioBufferRecorder::start() {
    // The mutex is held across every server round trip. A failure before the release below leaves
    // the earlier source and stream as they were. A failure after it leaves the recorder holding
    // nothing.
    std::lock_guard operation(m_opMutex);

    // A server that cannot be reached leaves the microphone unavailable; only a reachable server
    // without a usable source means that there is no microphone.
    const auto snapshot = pulse::fetchSourceSnapshot();
    if (!snapshot) {
        qCWarning(lcAudio, "Input audio unit unavailable — mic unavailable");
        throw ParlinoError(ParlinoError::Code::microphoneUnavailable);
    }
    const auto deviceId = deviceselection::usableInputDeviceID(*snapshot, m_preferredDeviceUID);
    if (!deviceId) {
        qCWarning(lcAudio, "No usable audio input device found — cannot start recording");
        throw ParlinoError(ParlinoError::Code::noMicrophoneHardware);
    }
    // Dereferenced without a null check, so this relies on usableInputDeviceID returning an id
    // that is present in this same snapshot.
    const SourceRecord source = *deviceselection::findSource(*snapshot, *deviceId);
    qCInfo(lcAudio, "Starting audio engine with device: %s",
           qUtf8Printable(deviceselection::diagnostics(*snapshot, *deviceId)));

    // Whatever this recorder held before is released first.
    removeObserverLocked();
    cancelDelayedStopLocked();
    m_stream.reset();
    m_device.reset();
    m_heldIndex = kInvalidIndex;
    m_engineSampleRate = 0;

    // The stream is always opened on the resolved source, by name and unmovable, so the
    // recording never comes from another device than the one logged above. The server converts
    // to the 16 kHz mono output; buffers are counted at the source's own rate.
    const double nominalRate = source.sampleRate;
    const double selectedRate = source.sampleRate;
    qCDebug(lcAudio,
            "Hardware audio format (pre-start): input=%fHz/%uch, output=%fHz/%uch, "
            "selectedTap=%fHz/%uch",
            source.sampleRate, unsigned(source.channels), kTargetRate, kTargetChannels,
            selectedRate, unsigned(source.channels));
    // The negated test also rejects a NaN rate, which a plain `<= 0` test would let through.
    if (!(selectedRate > 0) || source.channels < 1) {
        qCWarning(lcAudio, "Invalid hardware format — mic unavailable");
        throw ParlinoError(ParlinoError::Code::microphoneUnavailable);
    }

    // The processor is reset before the tap exists, so buffers that arrive as soon as the stream
    // connects start from a clean state.
    m_processor.resetForStart();
    installTapLocked(selectedRate);
    try {
        m_stream->connect(source.name);
    } catch (...) {
        // Drops the just-created stream before rethrowing, so no half-opened stream stays behind.
        tearDownLocked();
        throw;
    }
    // Re-armed so that a device loss on this new stream is logged once again.
    m_lossLogged = false;

    const std::uint32_t connectedIndex = m_stream->deviceIndex();
    // The server reports where the stream actually opened. Any other name makes start() fail
    // rather than record from an unexpected device.
    if (m_stream->deviceName() != source.name) {
        qCWarning(lcAudio, "Recording stream opened on %s instead of %s — mic unavailable",
                  qUtf8Printable(m_stream->deviceName()), qUtf8Printable(source.name));
        tearDownLocked();
        throw ParlinoError(ParlinoError::Code::microphoneUnavailable);
    }

    // The rate is read again after connecting, because it can change once the source opens. If the
    // snapshot fails, the fallback equals selectedRate and nothing below changes.
    const double currentRate = currentSourceRate(connectedIndex, selectedRate);
    m_engineSampleRate = currentRate;
    // Any difference is logged here, but only a difference of 1 Hz or more resizes the buffers
    // below. For example, 44100 becoming 48000 resizes them to captureBufferFrames(48000).
    if (currentRate != selectedRate) {
        qCInfo(lcAudio, "Hardware format stabilized after start (%f -> %f)", selectedRate,
               currentRate);
    }
    if (nominalRate > 0 && ratesDiffer(currentRate, nominalRate)) {
        qCWarning(lcAudio, "Input node sample rate %f does not match nominal device sample rate %f",
                  currentRate, nominalRate);
    }
    qCDebug(lcAudio,
            "Hardware audio format (post-start): input=%fHz/%uch, output=%fHz/%uch, "
            "selectedTap=%fHz/%uch",
            currentRate, unsigned(source.channels), kTargetRate, kTargetChannels, currentRate,
            unsigned(source.channels));
    if (ratesDiffer(currentRate, selectedRate)) {
        qCInfo(lcAudio, "Reinstalling tap with HW input format after BT switch (%f -> %f)",
               selectedRate, currentRate);
        m_stream->setBufferFrames(captureBufferFrames(currentRate));
    }

    // The held device keeps the rate actually running. m_heldIndex is the atomic copy that the
    // engine thread compares source-removed events against.
    m_device = HeldDevice{connectedIndex, source.name, currentRate};
    m_heldIndex = connectedIndex;
    m_configStale = false;
    // The start time is recorded before the observer is registered, so onConfigurationChange can
    // measure any later event's age from this start.
    noteStart();
    // The observer is registered last, so server events reach onServerEvent only once m_heldIndex
    // is set.
    registerObserverLocked();
    qCDebug(lcAudio, "AudioBufferRecorder started (skipSilence=%s, warmup=%ld frames)",
            boolText(m_processor.skipSilence()), long(CaptureProcessor::kVadWarmupFrames));
}

void AudioBufferRecorder::installTapLocked(double tapSampleRate) {
    CaughtException caught;
    Listener& listener = *this;
    // If the stream constructor throws, the assignment never happens and m_stream keeps its
    // previous value; callers reset it first. The exception is turned into microphoneUnavailable.
    // `listener` is this recorder's private base, which receives buffers and stream events.
    const bool installed = performCatchingException(
        [&] {
            m_stream = std::make_unique<pulse::PulseRecordStream>(
                m_engine, captureBufferFrames(tapSampleRate), listener);
        },
        &caught);
    if (!installed) {
        qCWarning(lcAudio, "installTap failed (caught exception): %s",
                  qUtf8Printable(caught.description.isEmpty() ? QStringLiteral("unknown")
                                                              : caught.description));
        throw ParlinoError(ParlinoError::Code::microphoneUnavailable);
    }
}

// Keeps m_device, so a caller that only tears down still knows which source to reopen.
void AudioBufferRecorder::tearDownLocked() {
    cancelDelayedStopLocked();
    removeObserverLocked();
    m_stream.reset();
}

// --- restart, resume, pause -------------------------------------------------------------------

bool AudioBufferRecorder::restartEngine() {
    // Returns false when no source is held. It reopens the same source by name at that source's
    // current rate. The 350 ms pause is taken with m_opMutex held, so other operations wait
    // through it as well.
    std::lock_guard operation(m_opMutex);
    if (!m_device)
        return false;
    noteStop();
    m_stream.reset();
    std::this_thread::sleep_for(kRestartPauseMs);
    m_processor.resetForStart();

    // Uses the source's current rate, falling back to the rate last recorded for the held device.
    const double tapRate = currentSourceRate(m_device->index, m_device->sampleRate);
    try {
        installTapLocked(tapRate);
    } catch (const std::exception& error) {
        qCWarning(lcAudio, "Tap reinstall failed during engine restart: %s",
                  qUtf8Printable(describeError(error)));
        // m_stream is null here, since it was reset above, and m_device stays, so a later
        // resumeCapture can retry.
        return false;
    }
    try {
        m_stream->connect(m_device->name);
    } catch (const std::exception& error) {
        qCWarning(lcAudio, "Engine restart failed: %s", qUtf8Printable(describeError(error)));
        m_stream.reset();
        return false;
    }
    m_lossLogged = false;
    noteStart();
    m_configStale = false;
    // As in start(), the rate is read again after connecting, and a change of 1 Hz or more resizes
    // the buffers.
    const double newRate = currentSourceRate(m_device->index, tapRate);
    if (ratesDiffer(newRate, tapRate)) {
        qCInfo(lcAudio, "Format changed after restart (%f -> %f), reinstalling tap", tapRate,
               newRate);
        m_stream->setBufferFrames(captureBufferFrames(newRate));
    }
    m_device->sampleRate = newRate;
    m_engineSampleRate = newRate;
    qCInfo(lcAudio, "Engine IO proc restarted");
    return true;
}

void AudioBufferRecorder::resumeCapture(EnergyCallback onEnergyUpdate) {
    std::lock_guard operation(m_opMutex);
    // Cancelling first keeps a pending delayed stop from closing the stream that is about to be
    // reused.
    cancelDelayedStopLocked();
    setOnEnergyUpdate(std::move(onEnergyUpdate));
    // The stream is reopened only when a source is held and no stream is running. A failure is
    // only logged and leaves no stream, and the processor is reset in either case.
    if (m_device && !(m_stream && m_stream->isRunning())) {
        try {
            m_stream.reset();
            installTapLocked(m_device->sampleRate);
            noteStart();
            m_stream->connect(m_device->name);
            m_lossLogged = false;
        } catch (const std::exception& error) {
            qCWarning(lcAudio, "Failed to restart engine for capture: %s",
                      qUtf8Printable(describeError(error)));
            m_stream.reset();
        }
    }
    m_processor.resetForStart();
}

void AudioBufferRecorder::pauseCapture(bool stopImmediately) {
    std::lock_guard operation(m_opMutex);
    // Buffered samples are dropped whether the stream stops now or only after kDelayedStopMs, 1500
    // ms.
    m_processor.clear();
    if (stopImmediately) {
        cancelDelayedStopLocked();
        stopEngineAndReleaseMicLocked();
    } else {
        scheduleDelayedStopLocked();
    }
}

// --- delayed stop -----------------------------------------------------------------------------

void AudioBufferRecorder::scheduleDelayedStopLocked() {
    // Any earlier pending stop is replaced, so only the latest schedule can fire. The coroutine
    // captures the clock and a weak pointer rather than `this`.
    cancelDelayedStopLocked();
    m_delayedStop = std::make_shared<CancellationSource>();
    const CancellationToken token = m_delayedStop->token();
    std::weak_ptr<AudioBufferRecorder> weakSelf = weak_from_this();
    Clock* clock = &m_clock;
    spawnOnMainThread([weakSelf, token, clock]() -> QCoro::Task<> {
        // A false result means the token was cancelled during the wait, so nothing is stopped.
        if (!co_await clock->sleep(kDelayedStopMs, token))
            co_return;
        // The lock fails if the recorder was destroyed during the wait, and then the stop is
        // skipped.
        if (auto self = weakSelf.lock())
            self->runDelayedStop(token);
    });
}

void AudioBufferRecorder::runDelayedStop(const CancellationToken& token) {
    std::lock_guard operation(m_opMutex);
    // A resume, an immediate pause or a teardown may have cancelled this stop after its wait
    // ended but before it got the mutex.
    if (token.isCancelled())
        return;
    // Cleared so that a later cancelDelayedStopLocked finds nothing left to cancel.
    m_delayedStop.reset();
    stopEngineAndReleaseMicLocked();
}

void AudioBufferRecorder::cancelDelayedStopLocked() {
    if (m_delayedStop) {
        m_delayedStop->cancel();
        m_delayedStop.reset();
    }
}

// Closes the stream but keeps m_device and the observer, so resumeCapture can reopen the same
// source. noteStop lets config changes that follow the stop be judged against it.
void AudioBufferRecorder::stopEngineAndReleaseMicLocked() {
    noteStop();
    m_stream.reset();
}

// --- shutdown ---------------------------------------------------------------------------------

void AudioBufferRecorder::shutdown() {
    std::lock_guard operation(m_opMutex);
    // cancelLocked already removes the observer through tearDownLocked. The repeat below does
    // nothing because m_observerId is then empty.
    cancelLocked();
    removeObserverLocked();
    m_configStale = false;
}

void AudioBufferRecorder::cancelLocked() {
    if (m_device) {
        m_device.reset();
        m_heldIndex = kInvalidIndex;
        m_engineSampleRate = 0;
    }
    tearDownLocked();
    noteStop();
    m_processor.clear();
}

// --- samples ----------------------------------------------------------------------------------

std::vector<float> AudioBufferRecorder::harvestSamples() {
    std::lock_guard operation(m_opMutex);
    auto harvest = m_processor.harvest();
    // Every harvest starts the delayed-stop countdown. A resumeCapture within 1500 ms cancels it
    // and reuses the open stream.
    scheduleDelayedStopLocked();
    return std::move(harvest.samples);
}

std::vector<float> AudioBufferRecorder::drainJournalSamples() {
    // Takes no m_opMutex, unlike harvestSamples.
    return m_processor.drainJournal();
}

void AudioBufferRecorder::setOnEnergyUpdate(EnergyCallback onEnergyUpdate) {
    std::lock_guard lock(m_callbackMutex);
    m_onEnergyUpdate = std::move(onEnergyUpdate);
}

bool AudioBufferRecorder::engineConfigStale() const {
    return m_configStale;
}

int AudioBufferRecorder::totalFrameCount() const {
    return m_processor.totalFrameCount();
}

bool AudioBufferRecorder::hasReceivedNonZeroAudio() const {
    return m_processor.hasReceivedNonZeroAudio();
}

double AudioBufferRecorder::engineSampleRate() const {
    // m_engineSampleRate is a plain double written under m_opMutex, so it is read under the same
    // mutex.
    std::lock_guard operation(m_opMutex);
    return m_engineSampleRate;
}

std::optional<std::uint32_t> AudioBufferRecorder::heldDeviceID() const {
    // The atomic is read once, so the test and the returned value agree even if start() changes it
    // meanwhile.
    const std::uint32_t index = m_heldIndex;
    return index == kInvalidIndex ? std::nullopt : std::optional(index);
}

void AudioBufferRecorder::onCaptureBuffer(std::span<const float> samples) {
    // Runs on the engine thread. When the processor yields no levels, nothing is posted.
    auto levels = m_processor.process(samples);
    if (!levels)
        return;
    // The levels are moved into the posted task. The weak pointer drops them if the recorder is
    // gone by the time the task runs.
    postToMainThread([weakSelf = weak_from_this(), levels = std::move(*levels)] {
        if (auto self = weakSelf.lock())
            self->deliverLevels(levels);
    });
}

void AudioBufferRecorder::deliverLevels(const std::vector<float>& levels) {
    EnergyCallback callback;
    {
        std::lock_guard lock(m_callbackMutex);
        // The callback is copied under the lock and invoked outside it, so the callback itself may
        // call setOnEnergyUpdate without deadlocking.
        callback = m_onEnergyUpdate;
    }
    if (callback)
        callback(levels);
}

// --- configuration changes --------------------------------------------------------------------

void AudioBufferRecorder::registerObserverLocked() {
    // Removing first keeps at most one observer registered. The lambda captures a raw `this`,
    // which removeObserverLocked, called from shutdown, detaches.
    removeObserverLocked();
    m_observerId =
        m_engine.addObserver([this](const pulse::ServerEvent& event) { onServerEvent(event); });
}

void AudioBufferRecorder::removeObserverLocked() {
    if (m_observerId) {
        m_engine.removeObserver(*m_observerId);
        m_observerId.reset();
    }
}

void AudioBufferRecorder::onServerEvent(const pulse::ServerEvent& event) {
    switch (event.kind) {
    case pulse::ServerEvent::Kind::serverChanged:
        onConfigurationChange();
        break;
    case pulse::ServerEvent::Kind::sourceRemoved:
        // With nothing held, m_heldIndex is kInvalidIndex, so this only matches removals of the
        // held source.
        if (event.sourceIndex == m_heldIndex)
            onDeviceLost(QStringLiteral("source removed"));
        break;
    case pulse::ServerEvent::Kind::connectionLost:
        if (m_heldIndex != kInvalidIndex)
            onDeviceLost(QStringLiteral("connection to the sound server lost"));
        break;
    }
}

void AudioBufferRecorder::onStreamEvent(Event event, const QString& detail) {
    switch (event) {
    // A suspend goes through the grace check like a server change, while a move or a failure
    // counts as losing the device.
    case Event::suspended:
        onConfigurationChange();
        break;
    case Event::moved:
        // Not expected (the stream is opened unmovable), but the recording must never go on
        // from another device unnoticed.
        onDeviceLost(QStringLiteral("moved to %1").arg(detail));
        break;
    case Event::failed:
        onDeviceLost(QStringLiteral("stream failed: %1").arg(detail));
        break;
    }
}

void AudioBufferRecorder::onConfigurationChange() {
    std::optional<Clock::TimePoint> lastStart;
    std::optional<Clock::TimePoint> lastStop;
    {
        // The timestamps are copied under m_datesMutex, and the decision is made outside the lock.
        std::lock_guard lock(m_datesMutex);
        lastStart = m_lastEngineCreation;
        lastStop = m_lastEngineStop;
    }
    const auto decision = decideConfigChange(m_clock.now(), lastStart, lastStop);
    // One decimal place: an age of 0.84 s prints as "0.8".
    const QString age = QString::number(decision.ageSeconds, 'f', 1);
    switch (decision.kind) {
    case ConfigChangeDecision::Kind::suppressedAfterStart:
        qCDebug(lcAudio, "Audio config change suppressed (engine created %ss ago)",
                qUtf8Printable(age));
        break;
    case ConfigChangeDecision::Kind::suppressedAfterStop:
        qCDebug(lcAudio, "Audio config change suppressed (engine stopped %ss ago)",
                qUtf8Printable(age));
        break;
    case ConfigChangeDecision::Kind::stale:
        m_configStale = true;
        qCInfo(lcAudio, "Audio config changed — engine marked stale for next start()");
        break;
    }
}

void AudioBufferRecorder::onDeviceLost(const QString& reason) {
    // A lost device is never an echo of a start or stop: no grace period applies.
    m_configStale = true;
    // Logged once per opened stream, since start, restartEngine and resumeCapture clear
    // m_lossLogged. The stale flag is set on every loss.
    if (!m_lossLogged.exchange(true)) {
        qCWarning(lcAudio, "Input device lost (%s) — engine marked stale for next start()",
                  qUtf8Printable(reason));
    }
}

void AudioBufferRecorder::noteStart() {
    std::lock_guard lock(m_datesMutex);
    m_lastEngineCreation = m_clock.now();
}

void AudioBufferRecorder::noteStop() {
    std::lock_guard lock(m_datesMutex);
    m_lastEngineStop = m_clock.now();
}

BatchRecorderFactory audioBufferRecorderFactory(Clock& clock) {
    // The clock is captured by reference, so it must outlive this factory, just as each recorder
    // keeps a reference to it.
    return [&clock](bool skipSilence, const std::optional<QString>& preferredDeviceUID) {
        return std::static_pointer_cast<BatchRecorder>(
            AudioBufferRecorder::create(skipSilence, preferredDeviceUID, clock));
    };
}

} // namespace parlino
