#include "live/BenchSpeech.h"

#include "shared/SpokenText.h"

namespace parlino::bench {

namespace {

// A steady voice reading a paragraph at a normal pace, with the short pauses between sentences
// that a speaker makes.
const char* const kParagraph =
    "Parlino turns what you say into text while you are still speaking. The words appear in the "
    "window as you go, and when you stop, the last of them follow a moment later. A dictation "
    "tool is only pleasant when the text keeps up with the voice: if it falls behind, people "
    "slow down and lose their thread. So we measure how far the live text trails the audio, "
    "step by step, while a steady voice reads a few sentences aloud at a normal pace. Then we "
    "measure how long the final text takes once the speaker presses the shortcut again. The goal "
    "is simple to state. The live text should never drift further and further behind, and the "
    "final text should be there within a second and a half.";

} // namespace

void writeSpeechWav(const QString& path) {
    writeSpokenText(QString::fromUtf8(kParagraph), path);
}

} // namespace parlino::bench
