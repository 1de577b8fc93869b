#include "speech/live/LiveStreamTranscriber.h"

#include "common/Error.h"
#include "common/Logging.h"
#include "speech/live/VoiceActivity.h"

#include <algorithm>

namespace parlino {

namespace {

constexpr std::int64_t kSamplesPerMs = 16;
constexpr int kSamplesPerAudioPosition = 320;
constexpr int kFullAudioContext = 1500;
// Whisper recognises nothing in less than 100 ms and little in less than a second.
constexpr std::size_t kMinimumDecodedSamples = 16000;
// How far a segment's timestamp may reach into the voice beyond a pause (Whisper's timestamps
// are coarse) without counting as words on both sides of it.
constexpr std::int64_t kPauseTimestampTolerance = 200 * kSamplesPerMs;

std::int64_t samplesOf(std::chrono::milliseconds duration) {
    return std::int64_t(duration.count()) * kSamplesPerMs;
}

double secondsAt(std::int64_t position) {
    return double(position) / double(1000 * kSamplesPerMs);
}

} // namespace

int liveAudioContext(std::size_t sampleCount) {
    const auto positions =
        int((sampleCount + kSamplesPerAudioPosition - 1) / kSamplesPerAudioPosition);
    return std::clamp((positions + 15) / 16 * 16, 64, kFullAudioContext);
}

LiveStreamTranscriber::LiveStreamTranscriber(std::shared_ptr<LiveWindowDecoder> decoder,
                                             std::unique_ptr<LiveAudioSource> source,
                                             LiveStreamingOptions options,
                                             StateCallback onStateChange, const Clock& clock)
    : m_decoder(std::move(decoder))
    , m_source(std::move(source))
    , m_options(options)
    , m_onStateChange(std::move(onStateChange))
    , m_clock(clock)
    , m_language(m_options.language) {
    if (m_language && m_language->trimmed().isEmpty())
        m_language.reset();
}

LiveStreamTranscriber::~LiveStreamTranscriber() {
    shutDown(false);
}

// --- lifecycle (any thread) -------------------------------------------------------------------

void LiveStreamTranscriber::start() {
    std::lock_guard lifecycle(m_lifecycleMutex);
    if (m_lifecycle != Lifecycle::idle)
        return;
    try {
        m_source->startRecording(std::nullopt,
                                 [this](std::span<const float> samples) { onSamples(samples); });
        m_worker = std::thread([this] { run(); });
    } catch (...) {
        // Whatever part of the start succeeded, the device is released before the error goes
        // out (stopping a source that never opened does nothing).
        m_source->stopRecording();
        throw;
    }
    m_lifecycle = Lifecycle::running;
    qCDebug(lcAudio, "Live transcription started");
}

void LiveStreamTranscriber::stop() {
    shutDown(true);
}

void LiveStreamTranscriber::shutDown(bool withFinalPass) {
    std::lock_guard lifecycle(m_lifecycleMutex);
    if (m_lifecycle == Lifecycle::running) {
        // Capture ends first, so the buffer holds every sample of the recording.
        m_source->stopRecording();
        {
            std::lock_guard lock(m_mutex);
            m_stopRequested = true;
            m_finalPassRequested = withFinalPass;
            // With a final pass, the worker lets a running decoding finish within its expected
            // time first.
            if (!withFinalPass)
                m_decodingCancellation.cancel();
        }
        m_wake.notify_all();
        m_worker.join();
        qCDebug(lcAudio, "Live transcription stopped");
    }
    m_lifecycle = Lifecycle::stopped;
}

// Capture thread.
void LiveStreamTranscriber::onSamples(std::span<const float> samples) {
    m_buffer.append(samples);
    {
        std::lock_guard lock(m_mutex);
        m_audioArrived = true;
    }
    m_wake.notify_all();
}

// --- the worker ------------------------------------------------------------------------------

void LiveStreamTranscriber::run() {
    bool finalPassRequested = false;
    while (true) {
        std::optional<DecodingResult> finished;
        bool stopRequested = false;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock,
                        [this] { return m_stopRequested || m_finishedDecoding || m_audioArrived; });
            m_audioArrived = false;
            finished.swap(m_finishedDecoding);
            stopRequested = m_stopRequested;
            finalPassRequested = m_finalPassRequested;
        }
        if (finished) {
            m_decodingThread.join();
            apply(*finished);
        }
        if (stopRequested)
            break;
        if (!m_decodingThread.joinable())
            step();
        publishIfChanged();
    }

    finishRunningDecoding(finalPassRequested);
    if (finalPassRequested) {
        finalPass();
        publishIfChanged();
    }
}

void LiveStreamTranscriber::step() {
    const std::int64_t end = m_buffer.endPosition();
    if (end - m_decodedEnd < samplesOf(std::max(m_options.minimumStep, decodingStep())))
        return;
    if (m_options.useVoiceActivityDetection &&
        !voiceactivity::containsVoice(m_buffer.energies(m_decodedEnd, end),
                                      m_options.silenceThreshold)) {
        confirmAtPause(end);
        return;
    }
    const std::int64_t longest = samplesOf(m_options.maximumWindow);
    const std::int64_t windowEnd = std::min(end, m_windowStart + longest);
    launchDecoding({m_windowStart, windowEnd,
                    windowEnd - m_windowStart >= longest ? livewindow::Decoding::full
                                                         : livewindow::Decoding::open,
                    m_language});
}

// Nothing was said since the last decoding: what it recognised is complete, and the silence
// need not be decoded again.
void LiveStreamTranscriber::confirmAtPause(std::int64_t end) {
    for (const auto& segment : m_unconfirmed)
        m_confirmed.append(segment.text);
    m_unconfirmed.clear();
    m_windowStart = std::max(m_windowStart, end - samplesOf(m_options.silenceKept));
    m_decodedEnd = end;
    m_buffer.discardBefore(m_windowStart);
}

void LiveStreamTranscriber::launchDecoding(Decoding decoding) {
    m_running = decoding;
    m_runningSince = m_clock.now();
    CancellationToken token;
    {
        std::lock_guard lock(m_mutex);
        m_decodingCancellation = CancellationSource();
        token = m_decodingCancellation.token();
    }
    m_decodingThread = std::thread([this, decoding, token] {
        DecodingResult result = decodeNow(decoding, token);
        {
            std::lock_guard lock(m_mutex);
            m_finishedDecoding = std::move(result);
        }
        m_wake.notify_all();
    });
}

LiveStreamTranscriber::DecodingResult
LiveStreamTranscriber::decodeNow(const Decoding& decoding, CancellationToken cancellation) {
    DecodingResult result{decoding, {}, {}, false};
    const Clock::TimePoint begin = m_clock.now();
    std::vector<float> samples = m_buffer.copy(decoding.windowStart, decoding.windowEnd);
    const int audioContext = liveAudioContext(samples.size());
    if (samples.size() < kMinimumDecodedSamples)
        samples.resize(kMinimumDecodedSamples, 0.0f);
    try {
        LiveWindowDecoder::Result decoded =
            m_decoder->decode(samples, audioContext, decoding.language, cancellation);
        result.language = decoded.language;
        result.languageProbability = decoded.languageProbability;
        for (auto& segment : decoded.segments) {
            const QString text = segment.text.trimmed();
            if (text.isEmpty())
                continue;
            const auto position = [&](qint64 ms) {
                return std::clamp(decoding.windowStart + std::int64_t(ms) * kSamplesPerMs,
                                  decoding.windowStart, decoding.windowEnd);
            };
            result.segments.push_back({text, position(segment.startMs), position(segment.endMs)});
        }
    } catch (const std::exception& error) {
        if (!cancellation.isCancelled())
            qCWarning(lcAudio, "Live transcription could not decode %.1f s of audio: %s",
                      double(decoding.windowEnd - decoding.windowStart) / 16000.0,
                      qUtf8Printable(describeError(error)));
        result.failed = true;
    }
    result.duration = m_clock.now() - begin;
    return result;
}

void LiveStreamTranscriber::apply(const DecodingResult& result) {
    const Decoding& decoding = result.decoding;
    qCDebug(lcAudio, "Live decoding of %.2f-%.2f s %s in %.2f s: %d segments",
            secondsAt(decoding.windowStart), secondsAt(decoding.windowEnd),
            result.failed ? "failed" : "finished",
            std::chrono::duration<double>(result.duration).count(), int(result.segments.size()));
    // A failed decoding is retried once a further step of audio has come.
    m_decodedEnd = decoding.windowEnd;
    m_lastDecodingTime = result.duration;
    m_lastDecodingWindow = decoding.windowEnd - decoding.windowStart;
    if (result.failed)
        return;
    keepDetectedLanguage(result);
    m_recognizedEnd = decoding.windowEnd;
    auto advance = livewindow::advance(result.segments, decoding.windowStart, decoding.windowEnd,
                                       decoding.kind, m_options.requiredSegmentsForConfirmation);
    if (auto atPause = splitAtPause(result);
        atPause && atPause->confirmed.size() > advance.confirmed.size())
        advance = std::move(*atPause);
    for (const auto& segment : advance.confirmed)
        m_confirmed.append(segment.text);
    m_unconfirmed = advance.unconfirmed;
    m_windowStart = advance.nextWindowStart;
    m_buffer.discardBefore(m_windowStart);
}

// The first decoding that detected the language, recognised text in it and was sure enough of it
// fixes the recording's language; failing that, the likeliest language of the first few such
// decodings does.
void LiveStreamTranscriber::keepDetectedLanguage(const DecodingResult& result) {
    if (m_language || result.language.isEmpty())
        return;
    const double probability = result.languageProbability;
    if (result.segments.empty()) {
        qCDebug(lcAudio, "Live language %s detected with probability %.2f but no text",
                qUtf8Printable(result.language), probability);
        return;
    }
    if (result.languageProbability > m_likeliestProbability) {
        m_likeliestLanguage = result.language;
        m_likeliestProbability = result.languageProbability;
    }
    ++m_detectionsWithText;
    if (result.languageProbability >= m_options.languageConfidence) {
        m_language = result.language;
        qCDebug(lcAudio, "Live language %s detected with probability %.2f; kept for the recording",
                qUtf8Printable(result.language), probability);
    } else if (m_detectionsWithText >= m_options.languageGuessAfter) {
        m_language = m_likeliestLanguage;
        qCDebug(lcAudio,
                "Live language %s detected with probability %.2f at best in %d decodings; kept "
                "for the recording",
                qUtf8Printable(m_likeliestLanguage), double(m_likeliestProbability),
                m_detectionsWithText);
    } else {
        qCDebug(lcAudio, "Live language %s detected with probability %.2f; detected again",
                qUtf8Printable(result.language), probability);
    }
}

// The new audio the last decoding's time asks the next step to wait for (see
// LiveStreamingOptions::decodingShareOfStep). One slow decoding (the machine was busy) delays the
// next by at most the longest window.
std::chrono::milliseconds LiveStreamTranscriber::decodingStep() const {
    if (m_lastDecodingWindow <= 0)
        return std::chrono::milliseconds(0);
    const double realTimeFactor =
        std::chrono::duration<double>(m_lastDecodingTime).count() / secondsAt(m_lastDecodingWindow);
    const double share = realTimeFactor <= m_options.sparedUpToRealTimeFactor
                             ? std::max(m_options.decodingShareOfStep, 0.01)
                             : 1.0;
    return std::min(
        std::chrono::duration_cast<std::chrono::milliseconds>(m_lastDecodingTime / share),
        m_options.maximumWindow);
}

// The split at the newest pause between voice in the decoded window that no segment spans; none
// for the final pass, which confirms everything anyway.
std::optional<livewindow::Advance>
LiveStreamTranscriber::splitAtPause(const DecodingResult& result) const {
    const Decoding& decoding = result.decoding;
    if (!m_options.useVoiceActivityDetection || decoding.kind == livewindow::Decoding::final)
        return std::nullopt;
    constexpr std::int64_t block = voiceactivity::kBlockFrames;
    // Only full blocks inside the window (audio before it was confirmed already), and only while
    // their energies are still kept.
    const std::int64_t firstBlock = (decoding.windowStart + block - 1) / block;
    const std::int64_t lastBlock =
        std::min(decoding.windowEnd / block, m_buffer.energyBlockCount());
    const std::int64_t firstKept =
        m_buffer.energyBlockCount() - std::int64_t(LiveSampleBuffer::kEnergyHistoryBlocks);
    if (lastBlock <= firstBlock || firstBlock < firstKept)
        return std::nullopt;
    std::vector<float> energies = m_buffer.energies(firstBlock * block, lastBlock * block);
    energies.resize(std::size_t(lastBlock - firstBlock));
    const auto minimumBlocks = int((samplesOf(m_options.minimumPause) + block - 1) / block);
    return livewindow::splitAtPause(
        result.segments,
        livewindow::pausesBetweenVoice(energies, firstBlock * block, int(block),
                                       m_options.silenceThreshold, minimumBlocks),
        samplesOf(m_options.silenceKept), kPauseTimestampTolerance);
}

// How much longer the running decoding is expected to take: the last decoding's time per sample
// of window, for the running one's window, with a margin for the machine's ups and downs; the
// grace when no decoding has finished yet. At most the grace, at least zero.
std::chrono::nanoseconds LiveStreamTranscriber::expectedRemainingTime() const {
    constexpr double kMargin = 1.5;
    const std::chrono::nanoseconds grace = m_options.runningDecodingGrace;
    if (m_lastDecodingWindow <= 0)
        return grace;
    const double windowRatio =
        double(m_running.windowEnd - m_running.windowStart) / double(m_lastDecodingWindow);
    const auto expected = std::chrono::nanoseconds(
        std::int64_t(double(m_lastDecodingTime.count()) * std::max(windowRatio, 1.0) * kMargin));
    return std::clamp(expected - (m_clock.now() - m_runningSince), std::chrono::nanoseconds(0),
                      grace);
}

// At the stop: with `keepResult`, waits for a running decoding within its expected time, then
// cancels it (whisper.cpp notices at its next encoder or decoder step). A decoding that returned
// all the same counts like any other.
void LiveStreamTranscriber::finishRunningDecoding(bool keepResult) {
    if (!m_decodingThread.joinable())
        return;
    {
        std::unique_lock lock(m_mutex);
        if (keepResult)
            m_wake.wait_for(lock, expectedRemainingTime(),
                            [this] { return m_finishedDecoding.has_value(); });
        m_decodingCancellation.cancel();
    }
    m_decodingThread.join();
    std::optional<DecodingResult> finished;
    {
        std::lock_guard lock(m_mutex);
        finished.swap(m_finishedDecoding);
    }
    if (keepResult && finished)
        apply(*finished);
}

// Where the audio not yet recognised begins: after the newest unconfirmed segment (a little
// earlier when that segment ended well before its decoding's end, see finalPassOverlap), or the
// window's start when there is no unconfirmed text.
std::int64_t LiveStreamTranscriber::finalPassStart() const {
    if (m_unconfirmed.empty())
        return m_windowStart;
    const std::int64_t afterText =
        std::max(m_unconfirmed.back().end, m_recognizedEnd - samplesOf(m_options.finalPassOverlap));
    return std::clamp(afterText, m_windowStart, std::max(m_windowStart, m_recognizedEnd));
}

void LiveStreamTranscriber::finalPass() {
    const std::int64_t end = m_buffer.endPosition();
    const std::int64_t start = finalPassStart();
    const bool unheardVoice =
        end > start &&
        (!m_options.useVoiceActivityDetection ||
         voiceactivity::containsVoice(m_buffer.energies(start, end), m_options.silenceThreshold));
    qCDebug(lcAudio, "Live stop: %.2f s recorded, %.2f s after the recognised text%s",
            secondsAt(end), secondsAt(end - start), unheardVoice ? "" : " without voice");
    if (!unheardVoice) {
        confirmAtPause(end);
        return;
    }
    // The text recognised before `start` is final; only the audio after it is decoded, in
    // windows of the longest length (rarely more than one).
    for (const auto& segment : m_unconfirmed)
        m_confirmed.append(segment.text);
    m_unconfirmed.clear();
    m_windowStart = start;
    const std::int64_t longest = samplesOf(m_options.maximumWindow);
    while (m_windowStart < end) {
        const std::int64_t windowEnd = std::min(end, m_windowStart + longest);
        const Decoding decoding{m_windowStart, windowEnd,
                                windowEnd == end ? livewindow::Decoding::final
                                                 : livewindow::Decoding::full,
                                m_language};
        const DecodingResult result = decodeNow(decoding, {});
        if (result.failed) {
            // Keep what the decodings so far recognised.
            confirmAtPause(end);
            return;
        }
        apply(result);
    }
}

void LiveStreamTranscriber::publishIfChanged() {
    WhisperStreamingState state;
    state.confirmedSegments = m_confirmed;
    for (const auto& segment : m_unconfirmed)
        state.unconfirmedSegments.append(segment.text);
    state.bufferEnergy = m_buffer.energies();
    if (m_published && m_published->confirmedSegments == state.confirmedSegments &&
        m_published->unconfirmedSegments == state.unconfirmedSegments &&
        m_published->bufferEnergy == state.bufferEnergy)
        return;
    m_published = state;
    m_onStateChange(state);
}

} // namespace parlino
