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
    const auto length = std::size_t(seconds * kSampleRate);
    std::vector<float> recording;
    recording.reserve(length);
    while (recording.size() < length && !speech.empty()) {
        const std::size_t take = std::min(speech.size(), length - recording.size());
        recording.insert(recording.end(), speech.begin(), speech.begin() + std::ptrdiff_t(take));
        recording.resize(std::min(length, recording.size() + kPauseSamples), 0.0f);
    }
    return recording;
}

} // namespace parlino::bench
