#pragma once

#include "audio/LiveAudioSource.h"
#include "common/Cancellation.h"
#include "common/Clock.h"
#include "speech/live/LiveSampleBuffer.h"
#include "speech/live/LiveWindow.h"
#include "speech/live/LiveWindowDecoder.h"
#include "speech/live/WhisperRecognizer.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <QString>
#include <vector>

namespace parlino {

struct LiveStreamingOptions {
    // The language of the recording: a code, or nullopt to detect it. A detection costs little
    // (a decoder step on the window's own encoder output) but may change its mind from one
    // window to the next, so the language is detected once: the first decoding that
    // yields text and is at least this sure of the language it detected (the model's probability
    // of it, 0 to 1) fixes that language for the later decodings and the final pass.
    //
    // One half: above it the language is more likely than all the others together, so the
    // recording is not held to a guess between two close languages; Whisper is that sure of a
    // language it knows well within a second or two of speech, and a less sure detection is
    // simply made again on the next, longer window. A language the model is never that sure of
    // (an accent, a language it knows less well) would cost the extra pass on every decoding:
    // after `languageGuessAfter` detections that yielded text, the likeliest of them is kept.
    std::optional<QString> language;
    float languageConfidence = 0.5f;
    int languageGuessAfter = 3;
    // A segment is confirmed once this many newer segments follow it.
    int requiredSegmentsForConfirmation = 2;
    // Relative energy (speech/VoiceActivity.h) above which 100 ms of audio count as voice.
    float silenceThreshold = 0.3f;
    // Voice activity: new audio without voice is not decoded, and at such a pause the window's
    // unconfirmed segments are confirmed and the silence is dropped; a shorter pause between
    // voice within a decoded window (see minimumPause) confirms the segments said before it.
    bool useVoiceActivityDetection = true;
    // The shortest silence between voice at which the segments said before it are confirmed and
    // the window moves on, so that it rarely holds more than the sentence being spoken.
    std::chrono::milliseconds minimumPause{300};
    // New audio needed before the window is decoded again.
    std::chrono::milliseconds minimumStep{1000};
    // The step also waits for at least the last decoding's time divided by this share, so the
    // decodings never queue up behind the audio and the cores keep some time for the rest; but
    // only while a decoding takes at most `sparedUpToRealTimeFactor` of its window's audio. A
    // longer step makes the next window longer, and with it every later decoding: on slower
    // cores (turbo on four of them takes about 0.42 s per second of audio) the share lengthened
    // the lag of the live text by a fifth and the stop by more, so there the step is the
    // decoding's own time and decodings run back to back.
    double decodingShareOfStep = 0.8;
    double sparedUpToRealTimeFactor = 1.0 / 3.0;
    // The longest window decoded at once; a window that reaches it moves on.
    std::chrono::milliseconds maximumWindow{10000};
    // How long the stop waits at most for a decoding that is already running: as long as that
    // decoding is expected to take (the last decoding's time, scaled to its window, with a
    // margin), never longer than this, and this long when no decoding has finished yet. Beyond
    // that it is cut short. whisper.cpp notices a cancellation only after its encoder and
    // between decoder steps, and a cut decoding's audio must be decoded again, so cutting one
    // that runs as expected only delays the final text; the limit ends a decoding that runs away
    // (temperature fallbacks) and covers a whole decoding of the longest window on four cores.
    std::chrono::milliseconds runningDecodingGrace{5000};
    // Silence kept before the window when a pause is dropped, so that a word beginning right
    // after it is heard whole.
    std::chrono::milliseconds silenceKept{300};
    // At the stop, the final pass starts at the end of the newest recognised segment, or this
    // long before the end of its decoding when the segment ended earlier: a word whose
    // beginning was cut off at the end of that decoding is then heard whole.
    std::chrono::milliseconds finalPassOverlap{1000};
};

// Encoder positions a live decoding of `sampleCount` samples needs: Whisper encodes 20 ms per
// position and 1500 positions (30 s) at most; computing only what the window covers, rounded up
// to a multiple of 16 (0.32 s), makes a short window much cheaper to decode than a full one.
int liveAudioContext(std::size_t sampleCount);

// Live transcription of one recording. Captured audio goes into a ring buffer. The transcriber's
// worker thread has the window of audio after the confirmed text decoded again whenever enough
// new audio has come (each decoding on a thread of its own, so that energy values keep flowing
// meanwhile; the step grows with the decoding time, so decodings never queue up) and confirms
// segments once enough newer ones follow them or a pause follows them, so the window stays
// short. After every change (new segments, new energy values) the worker reports the state
// through the callback: on that one thread, one call at a time, in order. The stop lets a
// running decoding finish within the time it is expected to take (cutting it short beyond that)
// and decodes only the audio after the newest recognised text, so the final state covers the
// whole recording and follows the stop by about one decoding of the short window.
class LiveStreamTranscriber final : public WhisperStreamTranscriber {
public:
    using StateCallback = WhisperRecognizer::StateCallback;

    LiveStreamTranscriber(std::shared_ptr<LiveWindowDecoder> decoder,
                          std::unique_ptr<LiveAudioSource> source, LiveStreamingOptions options,
                          StateCallback onStateChange, const Clock& clock = systemClock());
    // Releases the capture and the threads without a final decoding. Blocking (bounded).
    ~LiveStreamTranscriber() override;

    LiveStreamTranscriber(const LiveStreamTranscriber&) = delete;
    LiveStreamTranscriber& operator=(const LiveStreamTranscriber&) = delete;

    // Starts capture (the source's default device) and transcription, and returns. Blocking
    // (bounded). Throws the source's Error; nothing stays open then. Once stopped, a start does
    // nothing; a stop that comes during the start waits for it and then releases what it opened.
    void start() override;

    // Ends capture, decodes what the decodings so far did not recognise and reports the final
    // state before it returns; then no callback runs any more. Blocking (one decoding of the
    // audio after the newest recognised text, plus the rest of a running decoding within its
    // expected time); idempotent; thread-safe.
    void stop() override;

private:
    struct Decoding {
        std::int64_t windowStart = 0;
        std::int64_t windowEnd = 0;
        livewindow::Decoding kind = livewindow::Decoding::open;
        std::optional<QString> language; // nullopt: detect it
    };
    struct DecodingResult {
        Decoding decoding;
        std::vector<livewindow::Segment> segments;
        QString language; // the one recognised in
        float languageProbability = 0.0f;
        bool failed = false;
        std::chrono::nanoseconds duration{0};
    };

    void shutDown(bool withFinalPass);
    void onSamples(std::span<const float> samples);

    // The worker thread.
    void run();
    void step();
    void launchDecoding(Decoding decoding);
    DecodingResult decodeNow(const Decoding& decoding, CancellationToken cancellation);
    void apply(const DecodingResult& result);
    void keepDetectedLanguage(const DecodingResult& result);
    std::optional<livewindow::Advance> splitAtPause(const DecodingResult& result) const;
    std::chrono::milliseconds decodingStep() const;
    void confirmAtPause(std::int64_t end);
    std::chrono::nanoseconds expectedRemainingTime() const;
    void finishRunningDecoding(bool keepResult);
    std::int64_t finalPassStart() const;
    void finalPass();
    void publishIfChanged();

    const std::shared_ptr<LiveWindowDecoder> m_decoder;
    const std::unique_ptr<LiveAudioSource> m_source;
    const LiveStreamingOptions m_options;
    const StateCallback m_onStateChange;
    const Clock& m_clock;
    LiveSampleBuffer m_buffer;

    // start() and the stop: never at the same time.
    std::mutex m_lifecycleMutex;
    enum class Lifecycle { idle, running, stopped } m_lifecycle = Lifecycle::idle;
    std::thread m_worker;

    // Shared between the capture thread, the worker, the decoding thread and the stop.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_audioArrived = false;
    bool m_stopRequested = false;
    bool m_finalPassRequested = false;
    std::optional<DecodingResult> m_finishedDecoding;
    CancellationSource m_decodingCancellation;

    // The worker's own.
    std::thread m_decodingThread;
    std::int64_t m_windowStart = 0;
    std::int64_t m_decodedEnd = 0; // end of the audio the last decoding covered
    // End of the audio of the last decoding that succeeded: m_unconfirmed is what it heard.
    std::int64_t m_recognizedEnd = 0;
    std::optional<QString> m_language; // given, or once detected; nullopt: still detected
    // While it is detected: the detections that yielded text, and the likeliest language of them.
    int m_detectionsWithText = 0;
    QString m_likeliestLanguage;
    float m_likeliestProbability = -1.0f;
    std::chrono::nanoseconds m_lastDecodingTime{0}; // of the last decoding that finished
    std::int64_t m_lastDecodingWindow = 0;          // its window, in samples
    Decoding m_running;                             // the running decoding, if any
    Clock::TimePoint m_runningSince;
    QStringList m_confirmed;
    std::vector<livewindow::Segment> m_unconfirmed;
    std::optional<WhisperStreamingState> m_published;
};

} // namespace parlino
