/*
 * Simulates a batch recorder's capture on a fake clock. Each lifecycle call is written to the
 * shared CallLog before the recorder's mutex is taken. Then start, resume and restart open a new
 * capture window, while pause, shutdown and harvest close it. Frame counts are never stored:
 * framesLocked derives them from the time elapsed since the last reset, and samplesLocked builds
 * the matching sample values on demand, so advancing the clock is what makes audio arrive. The
 * factory's lambda captures the factory itself, so the factory must outlive every
 * BatchRecorderFactory it hands out.
 */
#include "fakes/FakeBatchRecorder.h"

#include <algorithm>

namespace parlino::testing {

using namespace std::chrono_literals;

FakeBatchRecorder::FakeBatchRecorder(std::string name, Behaviour behaviour, Clock& clock,
                                     std::shared_ptr<CallLog> log)
    : m_name(std::move(name))
    , m_clock(clock)
    , m_log(std::move(log))
    , m_behaviour(std::move(behaviour)) {}

FakeBatchRecorder::~FakeBatchRecorder() = default;

// Callers log before locking, so a call is recorded even when it then throws or fails.
void FakeBatchRecorder::record(const std::string& call) const {
    m_log->add(m_name + "." + call);
}

// Rewinding the journal cursor makes the first drain after any reset begin at sample 0.
void FakeBatchRecorder::resetLocked() {
    m_capturing = true;
    m_resetAt = m_clock.now();
    m_journalCursor = 0;
}

int FakeBatchRecorder::framesLocked() const {
    if (!m_capturing)
        return 0;
    // Counts only whole 100 ms intervals. For example, 250 ms after a reset with buffersPerPoll 2
    // gives 2 polls and 4 frames, and stallAfterBuffers 3 caps that at 3.
    const auto polls = static_cast<int>((m_clock.now() - m_resetAt) / 100ms);
    const int frames = polls * m_behaviour.buffersPerPoll;
    return m_behaviour.stallAfterBuffers ? std::min(frames, *m_behaviour.stallAfterBuffers)
                                         : frames;
}

std::vector<float> FakeBatchRecorder::samplesLocked(int from, int to) const {
    std::vector<float> samples;
    // Gated buffers still count in framesLocked and totalFrameCount; only the samples are
    // withheld.
    if (m_behaviour.samplesGated)
        return samples;
    // Values follow the sample's index since the reset, so from 3200 to 4800 yields 3200·scale up
    // to 4799·scale.
    for (int i = from; i < to; ++i)
        samples.push_back(m_behaviour.zeroFilled ? 0.0f
                                                 : static_cast<float>(i) * m_behaviour.sampleScale);
    return samples;
}

void FakeBatchRecorder::start() {
    record("start");
    std::lock_guard lock(m_mutex);
    // The throw leaves the capture state as it was, so a recorder that was idle stays idle.
    if (m_behaviour.startError)
        throw ParlinoError(*m_behaviour.startError);
    resetLocked();
}

bool FakeBatchRecorder::restartEngine() {
    record("restart");
    std::lock_guard lock(m_mutex);
    // Without a post-restart rate, the restart reports failure and touches neither the behaviour
    // nor the capture window.
    if (!m_behaviour.buffersPerPollAfterRestart)
        return false;
    // Overwrites the rate for good, so later resets keep delivering at the new rate.
    m_behaviour.buffersPerPoll = *m_behaviour.buffersPerPollAfterRestart;
    resetLocked();
    return true;
}

void FakeBatchRecorder::resumeCapture(EnergyCallback onEnergyUpdate) {
    record("resume");
    std::lock_guard lock(m_mutex);
    m_energyCallback = std::move(onEnergyUpdate);
    resetLocked();
}

// stopImmediately only changes the logged name. Both forms stop counting, and framesLocked then
// reports 0.
void FakeBatchRecorder::pauseCapture(bool stopImmediately) {
    record(stopImmediately ? "pauseAndStop" : "pause");
    std::lock_guard lock(m_mutex);
    m_capturing = false;
}

void FakeBatchRecorder::shutdown() {
    record("shutdown");
    std::lock_guard lock(m_mutex);
    m_capturing = false;
}

std::vector<float> FakeBatchRecorder::harvestSamples() {
    record("harvest");
    std::lock_guard lock(m_mutex);
    // Returns everything since the last reset and ends capture, so a second harvest is empty. For
    // example, 300 ms at one buffer per poll gives 3 frames, which is 4800 samples valued 0 to
    // 4799.
    auto samples = samplesLocked(0, framesLocked() * kSamplesPerBuffer);
    m_capturing = false;
    return samples;
}

std::vector<float> FakeBatchRecorder::drainJournalSamples() {
    record("drain");
    std::lock_guard lock(m_mutex);
    const int captured = framesLocked() * kSamplesPerBuffer;
    // Drains are incremental: a drain at 200 ms returns 0 to 3199, and one at 300 ms returns 3200
    // to 4799. If the count fell below the cursor (after a pause, or a lower rate), it starts
    // again from 0.
    const int from = captured < m_journalCursor ? 0 : m_journalCursor;
    m_journalCursor = captured;
    return samplesLocked(from, captured);
}

void FakeBatchRecorder::setOnEnergyUpdate(EnergyCallback onEnergyUpdate) {
    std::lock_guard lock(m_mutex);
    m_energyCallback = std::move(onEnergyUpdate);
}

bool FakeBatchRecorder::engineConfigStale() const {
    std::lock_guard lock(m_mutex);
    return m_behaviour.configStale;
}

int FakeBatchRecorder::totalFrameCount() const {
    std::lock_guard lock(m_mutex);
    return framesLocked();
}

bool FakeBatchRecorder::hasReceivedNonZeroAudio() const {
    std::lock_guard lock(m_mutex);
    // Ignores samplesGated: gated but non-zero buffers still count as received audio.
    return !m_behaviour.zeroFilled && framesLocked() > 0;
}

void FakeBatchRecorder::setBehaviour(Behaviour behaviour) {
    std::lock_guard lock(m_mutex);
    // No reset happens here. Because framesLocked recomputes from m_resetAt, the new rate applies
    // to the whole span since the last reset.
    m_behaviour = std::move(behaviour);
}

BatchRecorder::EnergyCallback FakeBatchRecorder::energyCallback() const {
    std::lock_guard lock(m_mutex);
    return m_energyCallback;
}

FakeBatchRecorderFactory::FakeBatchRecorderFactory(Clock& clock, std::shared_ptr<CallLog> log)
    : m_clock(clock)
    , m_log(std::move(log)) {}

void FakeBatchRecorderFactory::queue(FakeBatchRecorder::Behaviour behaviour) {
    std::lock_guard lock(m_mutex);
    m_queued.push_back(std::move(behaviour));
}

void FakeBatchRecorderFactory::setDefaultBehaviour(FakeBatchRecorder::Behaviour behaviour) {
    std::lock_guard lock(m_mutex);
    m_default = std::move(behaviour);
}

BatchRecorderFactory FakeBatchRecorderFactory::factory() {
    // Takes the front of the queue, or else the default. skipSilence and the device UID are only
    // recorded, not passed to the recorder.
    return [this](bool skipSilence, const std::optional<QString>& preferredDeviceUID) {
        std::lock_guard lock(m_mutex);
        FakeBatchRecorder::Behaviour behaviour = m_default;
        if (!m_queued.empty()) {
            behaviour = m_queued.front();
            m_queued.erase(m_queued.begin());
        }
        auto recorder = std::make_shared<FakeBatchRecorder>(
            "recorder" + std::to_string(m_creations.size() + 1), behaviour, m_clock, m_log);
        // Only a weak_ptr is kept, so the factory never keeps a recorder alive after its user
        // drops it.
        m_creations.push_back({skipSilence, preferredDeviceUID, recorder});
        return std::shared_ptr<BatchRecorder>(recorder);
    };
}

std::vector<FakeBatchRecorderFactory::Creation> FakeBatchRecorderFactory::creations() const {
    std::lock_guard lock(m_mutex);
    return m_creations;
}

std::shared_ptr<FakeBatchRecorder> FakeBatchRecorderFactory::recorder(int n) const {
    std::lock_guard lock(m_mutex);
    // An out-of-range n yields null, just as a released recorder does.
    if (n < 1 || n > static_cast<int>(m_creations.size()))
        return nullptr;
    return m_creations[n - 1].recorder.lock();
}

} // namespace parlino::testing
