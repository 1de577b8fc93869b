/*
 * Records one live run from outside the transcriber; the log's clock starts when the log is built.
 * PacedSpeechSource plays a WAVE file in 20 ms deliveries and adds each one to the log's sample
 * count before passing it on. TimedWindowDecoder wraps the production decoder and writes one
 * record per call, whether the call fails or not. Decodings and states sit behind a mutex and are
 * handed out as copies, while the captured count is atomic and is read without the lock.
 */
#include "live/LiveRunLog.h"

#include <algorithm>
#include <cmath>

namespace parlino::bench {

namespace {

constexpr double kSampleRate = 16000.0;
// 20 ms, as the sound server delivers the microphone's audio.
constexpr std::size_t kDeliveryFrames = 320;

int characterCount(const QStringList& texts) {
    int count = 0;
    for (const auto& text : texts)
        count += int(text.size());
    return count;
}

} // namespace

LiveRunLog::LiveRunLog(std::shared_ptr<const std::vector<float>> speech)
    : m_begin(std::chrono::steady_clock::now())
    , m_speech(std::move(speech)) {}

double LiveRunLog::now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_begin).count();
}

double LiveRunLog::capturedSeconds() const {
    return double(m_capturedSamples.load()) / kSampleRate;
}

void LiveRunLog::addCaptured(std::size_t samples) {
    m_capturedSamples += std::int64_t(samples);
}

// The transcriber decodes exact copies of what the source delivered, so the window is found by
// its first clearly audible sample and checked whole. A window shorter than a second was padded
// with silence; it ends where the audio captured so far ends.
double LiveRunLog::windowEnd(std::span<const float> window) const {
    const double captured = capturedSeconds();
    if (!m_speech)
        return captured;
    const std::span<const float> speech(*m_speech);
    // The first sample above 1e-3 in magnitude anchors the search, since near-silent samples would
    // match at many places in the speech.
    const auto anchor = std::find_if(window.begin(), window.end(),
                                     [](float sample) { return std::abs(sample) > 1e-3f; });
    if (anchor == window.end())
        return captured;
    const std::size_t offset = std::size_t(anchor - window.begin());
    // Starting at `offset` keeps `position - offset` from going below zero; the first place in the
    // speech that matches wins.
    for (std::size_t position = offset; position < speech.size(); ++position) {
        if (speech[position] != *anchor)
            continue;
        const std::size_t start = position - offset;
        // The comparison stops at the end of the speech, so a window that runs past it can still
        // match.
        const std::size_t length = std::min(window.size(), speech.size() - start);
        // Take a window of 16000 samples whose anchor, at offset 200, matches at position 48200:
        // it starts at 48000 and ends at 4.0 s, unless less audio than that has been captured.
        if (std::equal(window.begin(), window.begin() + std::ptrdiff_t(length),
                       speech.begin() + std::ptrdiff_t(start)))
            return std::min(captured, double(start + window.size()) / kSampleRate);
    }
    return captured;
}

void LiveRunLog::addDecoding(const DecodingRecord& record) {
    std::lock_guard lock(m_mutex);
    m_decodings.push_back(record);
}

void LiveRunLog::addState(const WhisperStreamingState& state) {
    // The record is built before the lock is taken, so the lock guards only the append.
    StateRecord record{now(), capturedSeconds(), int(state.confirmedSegments.size()),
                       int(state.unconfirmedSegments.size()),
                       characterCount(state.confirmedSegments) +
                           characterCount(state.unconfirmedSegments)};
    std::lock_guard lock(m_mutex);
    m_states.push_back(record);
}

// Copies under the lock, so callers can read while the run goes on.
std::vector<DecodingRecord> LiveRunLog::decodings() const {
    std::lock_guard lock(m_mutex);
    return m_decodings;
}

std::vector<StateRecord> LiveRunLog::states() const {
    std::lock_guard lock(m_mutex);
    return m_states;
}

PacedSpeechSource::PacedSpeechSource(const QString& wavPath, std::shared_ptr<LiveRunLog> log)
    : m_log(std::move(log))
    , m_file(wavPath, WavFileAudioSource::Pace{kDeliveryFrames, true}) {}

void PacedSpeechSource::startRecording(std::optional<DeviceID> device, SampleCallback onSamples) {
    m_file.startRecording(
        device, [log = m_log, onSamples = std::move(onSamples)](std::span<const float> samples) {
            log->addCaptured(samples.size());
            onSamples(samples);
        });
}

void PacedSpeechSource::stopRecording() {
    m_file.stopRecording();
}

void PacedSpeechSource::waitUntilDelivered() {
    m_file.waitUntilDelivered();
}

TimedWindowDecoder::TimedWindowDecoder(std::shared_ptr<LiveWindowDecoder> decoder,
                                       std::shared_ptr<LiveRunLog> log)
    : m_decoder(std::move(decoder))
    , m_log(std::move(log)) {}

LiveWindowDecoder::Result TimedWindowDecoder::decode(std::span<const float> samples,
                                                     int audioContext,
                                                     const std::optional<QString>& language,
                                                     CancellationToken cancellation) {
    DecodingRecord record;
    // Capture position and window end are read before calledAt, so the search for the window is
    // not timed as decoding.
    record.capturedAtCall = m_log->capturedSeconds();
    record.windowEnd = m_log->windowEnd(samples);
    record.windowSeconds = double(samples.size()) / kSampleRate;
    record.audioContext = audioContext;
    // An empty code counts as asking for detection, just as a missing one does.
    record.detectedLanguage = !language || language->isEmpty();
    record.calledAt = m_log->now();
    try {
        Result result = m_decoder->decode(samples, audioContext, language, cancellation);
        record.returnedAt = m_log->now();
        record.segments = int(result.segments.size());
        record.languageProbability = result.languageProbability;
        for (const auto& segment : result.segments)
            record.characters += int(segment.text.size());
        m_log->addDecoding(record);
        return result;
    } catch (...) {
        record.returnedAt = m_log->now();
        record.failed = true;
        m_log->addDecoding(record);
        throw;
    }
}

} // namespace parlino::bench
