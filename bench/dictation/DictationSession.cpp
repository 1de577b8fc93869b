/*
 * Drives a running Parlino process through dictations and times them. The constructor links the
 * model into the private home, focuses the text field, starts the process and waits for ready and
 * for the warm-up line. dictate clears the field, presses the shortcut, waits for listening and
 * playback, then presses it again to stop. It polls until the field has text and derives its
 * figures from log lines written after a mark taken at the stop. After a failed dictation,
 * waitUntilReady has to bring Parlino back before the next one.
 */
#include "dictation/DictationSession.h"

#include "speech/batch/ParakeetSamples.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>

using namespace std::chrono_literals;
using namespace parlino::testing;

namespace parlino::bench {
namespace {

const QString kStartLine = QStringLiteral("Starting transcription with");
const QString kPastedLine = QStringLiteral(" simulated");

double nowSeconds() {
    QElapsedTimer timer;
    timer.start();
    // Only differences between these values carry meaning; they are seconds since QElapsedTimer's
    // reference.
    return double(timer.msecsSinceReference()) / 1000.0;
}

// The minor page faults of process `pid` so far (field 10 of /proc/PID/stat, counted after the
// command name's ")"); 0 when unknown.
double minorFaultsOf(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // Skipping past the last ")" and its space makes field 3 the first element, so field 10 lands
    // at index 7. Searching for the last ")" keeps a command name that contains spaces or
    // parentheses from shifting the fields.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 7 ? fields[7].toDouble() : 0;
}

std::optional<double> span(double from, double to) {
    if (from < 0 || to < 0)
        return std::nullopt;
    // A negative end stands for a time that was not found and gives no span; 12.40 and 13.10 give
    // 0.70.
    return to - from;
}

} // namespace

DictationSession::DictationSession(const QString& model, const QString& program)
    : m_parlino(m_home) {
    m_home.setSetting(QStringLiteral("selectedModel"), QStringLiteral("parakeet-tdt-v3"));
    if (!m_home.placeModel(model, QStringLiteral("ggml-parakeet-tdt-0.6b-v3-q8_0.bin"),
                           /*link=*/true))
        throw std::runtime_error("cannot place the model");
    if (!m_target.showFocused())
        throw std::runtime_error("the text field got no focus");
    if (!program.isEmpty())
        m_parlino.setProgram(program);
    if (!m_parlino.start() ||
        !m_parlino.waitForStatus(QStringLiteral("Ready to transcribe"), std::chrono::minutes(3)))
        throw std::runtime_error("Parlino did not become ready:\n" +
                                 m_parlino.output().toStdString());
    const double ready = m_parlino.logTime(QStringLiteral("Ready to transcribe"));
    if (!m_parlino.waitForLine(QStringLiteral("Warm-up recognition done"), 0, {},
                               std::chrono::minutes(3)))
        throw std::runtime_error("Parlino did not finish its warm-up");
    std::printf("  Parlino warmed up %.2f s after ready\n",
                m_parlino.logTime(QStringLiteral("Warm-up recognition done")) - ready);
}

std::optional<DictationRun> DictationSession::dictate(SpokenAudio& speech, bool keepHeard) {
    // Cleared so that textArrived sees only text from this dictation.
    m_target.clear();
    if (!speech.startPlaying())
        return fail("paplay did not start");
    m_keys.chord({XK_Alt_L, XK_space});
    if (!m_parlino.waitForStatus(QStringLiteral("Listening..."), 20s) || !speech.waitPlayed())
        return fail("the recording did not start");
    // Log lines before this position belong to earlier runs, so every search and log time below
    // starts here.
    const qsizetype mark = m_parlino.mark();
    const double stopPressed = nowSeconds();
    // Taken before the stop chord, so the fault and time differences cover the whole stop.
    const double faultsBefore = minorFaultsOf(m_parlino.pid());
    m_keys.chord({XK_Alt_L, XK_space});
    // ggml's spinning threads slow down by orders of magnitude on a machine that other work
    // keeps busy: the limit only turns a hang into a failed run.
    std::vector<float> heard;
    bool recognising = false;
    const auto textArrived = [&] {
        if (!m_target.text().isEmpty())
            return true;
        // Looked for until found: then the journal holds the whole recording.
        if (keepHeard && !recognising && m_parlino.output().indexOf(kStartLine, mark) >= 0) {
            recognising = true;
            heard = journaledSamples();
        }
        return false;
    };
    if (!waitUntil(textArrived, 600s))
        return fail("no text arrived");
    const double textShown = double(m_target.changedAtMs()) / 1000.0;
    if (!m_parlino.waitForStatus(QStringLiteral("Ready to transcribe"), 30s))
        return fail("Parlino did not return to ready");
    // The keystroke reaches the field through the X server sooner than Parlino's line about
    // it reaches this process through the pipe.
    if (!m_parlino.waitForLine(kPastedLine, mark, {}, 10s))
        return fail("Parlino did not log the paste keystroke");

    DictationRun run;
    run.textInWindow = textShown - stopPressed;
    run.stopFaults = minorFaultsOf(m_parlino.pid()) - faultsBefore;
    const double started = m_parlino.logTime(kStartLine, mark);
    const double recognised = m_parlino.logTime(QStringLiteral("Transcription complete"), mark);
    const double pasted = m_parlino.logTime(kPastedLine, mark);
    run.tail = span(stopPressed, started);
    run.recognition = span(started, recognised);
    run.cleanUp = span(recognised, pasted);
    run.delivery = span(pasted, textShown);
    static const QRegularExpression samples(QStringLiteral("Starting transcription with (\\d+)"));
    const QRegularExpressionMatch match = samples.match(m_parlino.output().mid(mark));
    // A missing start line leaves samples at 0.
    run.samples = match.hasMatch() ? match.captured(1).toLong() : 0;
    if (keepHeard) {
        run.heard = std::move(heard);
        // The logged count must equal the journal's length plus the end padding. A journal of
        // 160000 samples passes only when the log reports 160000 plus kParakeetEndPaddingSamples.
        if (long(run.heard.size() + kParakeetEndPaddingSamples) != run.samples)
            return fail("the journal did not hold what Parlino recognised");
    }
    return run;
}

bool DictationSession::waitUntilReady(int limitSeconds) {
    return m_parlino.waitForStatus(QStringLiteral("Ready to transcribe"),
                                   std::chrono::seconds(limitSeconds));
}

// The samples of the recording journal's sample file (32-bit floats); none when there is no such
// file.
std::vector<float> DictationSession::journaledSamples() const {
    const QStringList files =
        QDir(m_home.journalDir()).entryList({QStringLiteral("*.pcm")}, QDir::Files);
    // Anything other than exactly one .pcm file yields no samples. A trailing part shorter than
    // sizeof(float) is dropped, so 10 bytes give 2 floats.
    if (files.size() != 1)
        return {};
    QFile file(m_home.journalDir() + QLatin1Char('/') + files.front());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    std::vector<float> samples(std::size_t(bytes.size()) / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    return samples;
}

// Returns std::nullopt_t so that dictate can write return fail(...) for an empty result; only the
// last 3000 characters of output are printed.
std::nullopt_t DictationSession::fail(const char* what) {
    const QString output = m_parlino.output();
    std::fprintf(stderr, "  run failed: %s; status \"%s\"; Parlino's last output:\n%s\n", what,
                 qPrintable(m_parlino.currentStatus()), qPrintable(output.right(3000)));
    return std::nullopt;
}

} // namespace parlino::bench
