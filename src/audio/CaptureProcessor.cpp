/*
 * Runs each captured buffer through the recorder's steps. It measures the level and the live probe
 * outside the lock. Under the lock it drops the buffer when capture is off, then either gates or
 * appends it, and extends the meter history. The gate is a small state machine: warm-up, pre-roll,
 * speech and hang-over. Its output lands in BlockedSamples, which drainJournal hands out
 * incrementally and harvest takes whole. resetForStart must come before capture accepts anything.
 */
#include "audio/CaptureProcessor.h"

#include "common/Logging.h"

#include <algorithm>
#include <cmath>

namespace parlino {

CaptureProcessor::CaptureProcessor(bool skipSilence)
    : m_skipSilence(skipSilence) {}

float CaptureProcessor::meterValue(double meanSquare) {
    // For a mean square of 1e-4 the level is 0.01; its square root is 0.1, times 3.5 gives 0.35.
    return static_cast<float>(std::min(1.0, 3.5 * std::pow(meanSquare, 0.25)));
}

std::optional<std::vector<float>> CaptureProcessor::process(std::span<const float> buffer) {
    if (buffer.empty())
        return std::nullopt;
    // The level and the latch probe need no lock: they read only the buffer.
    double sumOfSquares = 0;
    for (const float sample : buffer)
        sumOfSquares += double(sample) * sample;
    const double meanSquare = sumOfSquares / double(buffer.size());
    // Only the first 64 samples are probed for live audio.
    const auto probe = buffer.first(std::min(buffer.size(), kLiveProbeSamples));
    const bool live = std::any_of(probe.begin(), probe.end(),
                                  [](float sample) { return std::fabs(sample) > kLiveMagnitude; });

    std::lock_guard lock(m_mutex);
    // A buffer arriving while capture is off leaves every counter and the meter untouched.
    if (!m_isCapturing)
        return std::nullopt;
    if (live)
        m_hasReceivedNonZeroAudio = true;
    ++m_totalFrameCount;
    if (m_skipSilence)
        gateLocked(buffer, std::sqrt(meanSquare) > kVadThreshold);
    else
        appendLocked(buffer);
    m_energyLevels.push_back(meterValue(meanSquare));
    const auto keep = std::min(m_energyLevels.size(), kMeterHistory);
    // The history keeps every value since the last clearing; only the newest 30 are returned.
    return std::vector<float>(m_energyLevels.end() - static_cast<std::ptrdiff_t>(keep),
                              m_energyLevels.end());
}

void CaptureProcessor::gateLocked(std::span<const float> chunk, bool loud) {
    // The first 6 buffers after a start are always kept. A loud one marks speech active, so the
    // silence after it gets the hang-over.
    if (m_warmupRemaining >= 1) {
        --m_warmupRemaining;
        appendLocked(chunk);
        if (loud) {
            m_isSpeechActive = true;
            ++m_speechFrameCount;
        }
    } else if (!loud && m_isSpeechActive) {
        ++m_silenceFrameCount;
        appendLocked(chunk);
        if (m_silenceFrameCount > kVadHangoverFrames - 1) {
            m_isSpeechActive = false;
            m_silenceFrameCount = 0;
        }
    } else if (!loud) {
        // The pre-roll is copied because the span refers to the caller's buffer. Only the 3 newest
        // silent buffers are kept.
        m_preRoll.emplace_back(chunk.begin(), chunk.end());
        if (m_preRoll.size() > std::size_t(kVadPreRollFrames))
            m_preRoll.pop_front();
    } else {
        ++m_speechFrameCount;
        if (!m_isSpeechActive) {
            // The remembered silent buffers go in before this loud one, in order, so speech starts
            // with its lead-in.
            for (const auto& silent : m_preRoll)
                appendLocked(silent);
            m_preRoll.clear();
            m_isSpeechActive = true;
        }
        appendLocked(chunk);
        m_silenceFrameCount = 0;
    }
}

void CaptureProcessor::appendLocked(std::span<const float> chunk) {
    m_samples.append(chunk);
}

void CaptureProcessor::resetForStart() {
    std::lock_guard lock(m_mutex);
    clearLocked();
    m_warmupRemaining = kVadWarmupFrames;
    m_isCapturing = true;
    // Only a restart clears the live latch; clear() keeps it.
    m_hasReceivedNonZeroAudio = false;
}

void CaptureProcessor::clearLocked() {
    m_isCapturing = false;
    m_samples.clear(); // a long recording's memory goes back at once
    m_journalCursor = 0;
    m_energyLevels.clear();
    m_isSpeechActive = false;
    m_silenceFrameCount = 0;
    m_preRoll.clear();
    m_warmupRemaining = 0;
    m_totalFrameCount = 0;
    m_speechFrameCount = 0;
}

void CaptureProcessor::clear() {
    std::lock_guard lock(m_mutex);
    clearLocked();
}

CaptureProcessor::Harvest CaptureProcessor::harvest() {
    Harvest harvest;
    {
        std::lock_guard lock(m_mutex);
        harvest.samples = m_samples.take(kHarvestSpareSamples);
        harvest.totalFrames = m_totalFrameCount;
        harvest.speechFrames = m_speechFrameCount;
        // This also stops capture, so later buffers are dropped until the next resetForStart.
        clearLocked();
    }
    qCDebug(lcAudio,
            "AudioBufferRecorder harvested: %ld samples (%ss), %ld total frames, %ld speech frames",
            long(harvest.samples.size()),
            qUtf8Printable(QString::number(double(harvest.samples.size()) / 16000.0, 'f', 2)),
            long(harvest.totalFrames), long(harvest.speechFrames));
    if (harvest.samples.empty() && harvest.totalFrames > 0) {
        qCWarning(lcAudio,
                  "Recording produced no samples despite receiving %ld audio frames — VAD may "
                  "have filtered all audio",
                  long(harvest.totalFrames));
    }
    return harvest;
}

std::vector<float> CaptureProcessor::drainJournal() {
    std::lock_guard lock(m_mutex);
    const std::size_t count = m_samples.size();
    const std::size_t cursor = m_journalCursor;
    m_journalCursor = count;
    // The cursor moves to the current size. If the samples shrank below the old cursor, everything
    // is returned.
    return m_samples.copyFrom(count < cursor ? 0 : cursor);
}

bool CaptureProcessor::isCapturing() const {
    std::lock_guard lock(m_mutex);
    return m_isCapturing;
}

int CaptureProcessor::totalFrameCount() const {
    std::lock_guard lock(m_mutex);
    return m_totalFrameCount;
}

int CaptureProcessor::speechFrameCount() const {
    std::lock_guard lock(m_mutex);
    return m_speechFrameCount;
}

bool CaptureProcessor::hasReceivedNonZeroAudio() const {
    std::lock_guard lock(m_mutex);
    return m_hasReceivedNonZeroAudio;
}

std::vector<float> CaptureProcessor::energyLevels() const {
    std::lock_guard lock(m_mutex);
    return m_energyLevels;
}

} // namespace parlino
