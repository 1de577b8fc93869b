/*
 * Builds benchmark recordings at 16 kHz. One is a fixed text spoken into a WAV file. The other is
 * a speech clip repeated with 0.6 s pauses and cut at a given length, either filled into one
 * vector by recordingOfLength or streamed in pieces by RepeatedSpeech::read.
 */
#include "batch/SpeechAudio.h"

#include "shared/SpokenText.h"

#include <algorithm>

namespace parlino::bench {
namespace {

constexpr int kSampleRate = 16000;
constexpr std::size_t kPauseSamples = 9600;

const char* const kDictation =
    "Hi Anna, thanks for sending the draft over this morning. I read it on the train and I think "
    "the structure works well, but the second section needs a few more numbers. Could you add "
    "last quarter's figures for the northern region, and a short note on why the delivery times "
    "went up in March? Also, please move the meeting with the design team to Thursday at half "
    "past two, since Peter is travelling on Wednesday. Let me know if anything is unclear. "
    "Best regards, Tom.";

} // namespace

void writeSpokenDictation(const QString& wavPath) {
    writeSpokenText(QString::fromUtf8(kDictation), wavPath);
}

std::vector<float> recordingOfLength(const std::vector<float>& speech, double seconds) {
    RepeatedSpeech source(speech, seconds);
    // The length truncates, so 1.5 s gives 24000 samples; empty speech gives an empty recording.
    std::vector<float> recording(speech.empty() ? 0 : std::size_t(seconds * kSampleRate));
    recording.resize(source.read(recording));
    return recording;
}

RepeatedSpeech::RepeatedSpeech(const std::vector<float>& speech, double seconds)
    : m_speech(speech)
    , m_remaining(speech.empty() ? 0 : std::size_t(seconds * kSampleRate)) {}

// A 1 s clip (16000 samples) has a period of 25600. With 2 s to deliver (32000), a read of 30000
// copies 25600, wraps m_position to 0, then copies 4400, which leaves 2000 for the next read.
std::size_t RepeatedSpeech::read(std::span<float> into) {
    const std::size_t period = m_speech.size() + kPauseSamples;
    std::size_t written = 0;
    while (written < into.size() && m_remaining > 0) {
        const std::size_t count =
            std::min({into.size() - written, m_remaining, period - m_position});
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t at = m_position + i;
            into[written + i] = at < m_speech.size() ? m_speech[at] : 0.0f;
        }
        written += count;
        m_remaining -= count;
        m_position = (m_position + count) % period;
    }
    return written;
}

} // namespace parlino::bench
