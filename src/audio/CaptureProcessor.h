#pragma once

#include "audio/BlockedSamples.h"

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace parlino {

// What the recorder does with each captured buffer of 16 kHz mono samples: the live-audio latch,
// the optional energy gate (warm-up, pre-roll, hang-over), the level meter, and the samples
// handed out incrementally to the journal and whole at the end.
//
// A "frame" in the counters is one buffer, not one sample.
//
// Thread-safety: every member function may be called from any thread. One mutex guards the
// state; each call holds it only for its own bookkeeping and never calls out while holding it.
class CaptureProcessor {
public:
    static constexpr float kVadThreshold = 0.01f; // on the root-mean-square level
    static constexpr int kVadHangoverFrames = 10; // silent buffers kept after speech
    static constexpr int kVadPreRollFrames = 3;   // silent buffers remembered before speech
    static constexpr int kVadWarmupFrames = 6;    // buffers always kept after a (re)start
    static constexpr std::size_t kMeterHistory = 30;
    static constexpr float kLiveMagnitude = 1e-7f; // a sample above it counts as live audio
    static constexpr std::size_t kLiveProbeSamples = 64;
    // The harvested recording has room for this many samples more (1 s), so that its consumer
    // can append to it (the batch path pads its end) without moving it.
    static constexpr std::size_t kHarvestSpareSamples = 16000;

    struct Harvest {
        std::vector<float> samples;
        int totalFrames = 0;
        int speechFrames = 0;
    };

    explicit CaptureProcessor(bool skipSilence);

    // Processes one buffer. Returns the newest meter values (at most kMeterHistory, newest last)
    // for the level callback, or nullopt when the buffer was not accepted: capture is off, or the
    // buffer is empty (an empty buffer changes nothing).
    std::optional<std::vector<float>> process(std::span<const float> buffer);

    // Starts capture afresh: no samples, warm-up of kVadWarmupFrames, live latch cleared.
    void resetForStart();
    // Stops capture and drops the samples and counters; the live latch is kept.
    void clear();
    // Takes every sample of the recording (in an array with kHarvestSpareSamples of room to spare)
    // with the counters, then clears (as clear()).
    Harvest harvest();
    // The samples not handed out by an earlier drain; all of them after a reset or clearing.
    std::vector<float> drainJournal();

    bool skipSilence() const { return m_skipSilence; }
    bool isCapturing() const;
    int totalFrameCount() const;
    int speechFrameCount() const;
    bool hasReceivedNonZeroAudio() const;
    std::vector<float> energyLevels() const;

    // The level shown for a buffer whose mean square is `meanSquare`: 3.5 times the square root
    // of the root-mean-square level, at most 1.
    static float meterValue(double meanSquare);

private:
    void appendLocked(std::span<const float> chunk);
    void gateLocked(std::span<const float> chunk, bool loud);
    void clearLocked();

    const bool m_skipSilence;
    mutable std::mutex m_mutex;
    BlockedSamples m_samples;
    std::size_t m_journalCursor = 0;
    bool m_isCapturing = false;
    bool m_hasReceivedNonZeroAudio = false;
    bool m_isSpeechActive = false;
    int m_silenceFrameCount = 0;
    std::deque<std::vector<float>> m_preRoll;
    int m_warmupRemaining = 0;
    int m_totalFrameCount = 0;
    int m_speechFrameCount = 0;
    std::vector<float> m_energyLevels;
};

} // namespace parlino
