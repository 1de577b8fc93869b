#include "live/BenchSpeech.h"

#include "common/Error.h"

#include <QFile>
#include <QProcess>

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

void run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted() || !process.waitForFinished(60000) ||
        process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw Error(QStringLiteral("%1 failed: %2")
                        .arg(program, QString::fromLocal8Bit(process.readAllStandardError())));
}

} // namespace

void writeSpeechWav(const QString& path) {
    const QString spoken = path + QStringLiteral(".espeak.wav");
    run(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), spoken, QString::fromUtf8(kParagraph)});
    // A little quieter, so that resampling does not clip.
    run(QStringLiteral("sox"),
        {QStringLiteral("-v"), QStringLiteral("0.8"), spoken, QStringLiteral("-r"),
         QStringLiteral("16000"), QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"),
         QStringLiteral("16"), path});
    QFile::remove(spoken);
}

} // namespace parlino::bench
