#pragma once

#include "audio/LiveAudioSource.h"
#include "audio/WavFileAudioSource.h"
#include "speech/live/LiveWindowDecoder.h"
#include "speech/live/WhisperRecognizer.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

// What one live transcription run did, timed from outside the transcriber: the audio it was
// given, every decoding of a window and every state it reported. Times are seconds since the
// run began; audio positions are seconds of audio captured since the start.
namespace parlino::bench {

struct DecodingRecord {
    double calledAt = 0;
    double returnedAt = 0;
    // Audio captured when the decoding began.
    double capturedAtCall = 0;
    // Where the window ends in the speech: the text it yields covers the audio up to there.
    double windowEnd = 0;
    double windowSeconds = 0; // as decoded (the transcriber pads a short window to 1 s)
    int audioContext = 0;
    int segments = 0;
    int characters = 0;
    bool detectedLanguage = false; // asked to detect the language (a decoder step more)
    float languageProbability = 0; // how sure the decoding was of its language
    bool failed = false;           // threw: cancelled by the stop, or an error
};

struct StateRecord {
    double at = 0;
    double captured = 0;
    int confirmedSegments = 0;
    int unconfirmedSegments = 0;
    int characters = 0;
};

class LiveRunLog {
public:
    // `speech`: the samples the run plays, to find each decoded window in.
    explicit LiveRunLog(std::shared_ptr<const std::vector<float>> speech = {});

    double now() const;
    double capturedSeconds() const;

    void addCaptured(std::size_t samples);
    // Where `window` ends in the speech, in seconds; the audio captured so far when it is not
    // found (a window of nothing but silence).
    double windowEnd(std::span<const float> window) const;
    void addDecoding(const DecodingRecord& record);
    void addState(const WhisperStreamingState& state);

    std::vector<DecodingRecord> decodings() const;
    std::vector<StateRecord> states() const;

private:
    const std::chrono::steady_clock::time_point m_begin;
    const std::shared_ptr<const std::vector<float>> m_speech;
    std::atomic<std::int64_t> m_capturedSamples{0};
    mutable std::mutex m_mutex;
    std::vector<DecodingRecord> m_decodings;
    std::vector<StateRecord> m_states;
};

// A WAVE file played into the transcriber at the pace of real time, in deliveries as small as a
// sound server's, each counted in the log before the transcriber sees it.
class PacedSpeechSource final : public LiveAudioSource {
public:
    PacedSpeechSource(const QString& wavPath, std::shared_ptr<LiveRunLog> log);

    void startRecording(std::optional<DeviceID> device, SampleCallback onSamples) override;
    void stopRecording() override;

    // Blocks until the whole file has been delivered.
    void waitUntilDelivered();

private:
    const std::shared_ptr<LiveRunLog> m_log;
    WavFileAudioSource m_file;
};

// The production decoder with every call timed into the log.
class TimedWindowDecoder final : public LiveWindowDecoder {
public:
    TimedWindowDecoder(std::shared_ptr<LiveWindowDecoder> decoder, std::shared_ptr<LiveRunLog> log);

    Result decode(std::span<const float> samples, int audioContext,
                  const std::optional<QString>& language, CancellationToken cancellation) override;

private:
    const std::shared_ptr<LiveWindowDecoder> m_decoder;
    const std::shared_ptr<LiveRunLog> m_log;
};

} // namespace parlino::bench
