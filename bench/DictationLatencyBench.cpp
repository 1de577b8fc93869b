// The time from the stop shortcut to the text in the target window, for the running application:
// the real `parlino` binary with a real-dimension Parakeet v3 model, speech played into the test
// sound server's virtual microphone, the shortcut pressed through XTest, and a text field of this
// process as the window the text goes to. Printed with its breakdown, absolute and as ratios to a
// bare parakeet_full call on a recording of the same speech and length:
//   tail        stop pressed -> recognition starts (the key's way to Parlino, the 0.35 s tail,
//               sample preparation)
//   recognition the engine's recognizer call, from Parlino's log
//   clean-up    recognition done -> paste keystroke sent (clean-up, clipboard, history)
//   delivery    paste keystroke sent -> text in the field
// Goal on 8 threads: a 2 s dictation's text in the window within the 0.35 s tail + 0.30 s.
//
//   bench_dictation_latency MODEL [--runs N] [--cores N,N...]
//
// Runs under the test services (scripts/test-services.sh; DISPLAY and PULSE_SERVER set). MODEL is
// a Parakeet v3 ggml file (bench/make-parakeet-model.sh writes a real-dimension q8_0 one). The
// cases run in the order given (default 8, then 2 cores): this process narrows its CPUs before
// each, and Parlino, started anew for each, inherits them and sizes its recognition threads by
// them; the bare call gets as many. Each figure is the median of N runs (default 3) after one
// warm-up dictation. Random weights emit a number of tokens that depends on the exact samples,
// and Parlino's capture is not bit-exact to the played file, so the bare call's recording is the
// same speech cut to the same length, not the identical samples: read the recognition ratio with
// that in mind. The machine may be shared: the load averages are printed with the figures.
#include "audio/WavFile.h"
#include "batch/BareParakeet.h"
#include "batch/BenchProcess.h"
#include "e2e/harness/ParlinoHome.h"
#include "e2e/harness/ParlinoProcess.h"
#include "e2e/harness/SpokenAudio.h"
#include "e2e/harness/TextTarget.h"
#include "integration/x11/XKeyHarness.h"
#include "speech/batch/ParakeetSamples.h"
#include "support/WaitFor.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QRegularExpression>

#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <optional>

#include <sched.h>

using namespace std::chrono_literals;
using namespace parlino;
using namespace parlino::bench;
using namespace parlino::testing;

namespace {

constexpr double kTailSeconds = 0.35;
constexpr double kGoalBeyondTailSeconds = 0.30;

const QString kDictation = QStringLiteral(
    "Good morning team. The numbers for the third quarter are in, and they look better than we "
    "expected. Sales in the north grew by twelve percent, and the new shop in the harbour "
    "district opened two weeks early. Please send me your notes before Friday, so that I can "
    "put the report together over the weekend.");

// One dictation's figures in seconds; unset when Parlino did not log a step.
struct Run {
    double textInWindow = 0;
    std::optional<double> tail, recognition, cleanUp, delivery;
    long samples = 0; // what the recognizer was given
};

double nowSeconds() {
    QElapsedTimer timer;
    timer.start();
    return double(timer.msecsSinceReference()) / 1000.0;
}

std::optional<double> span(double from, double to) {
    if (from < 0 || to < 0)
        return std::nullopt;
    return to - from;
}

class Session {
public:
    Session(const QString& model, int cores)
        : m_parlino(m_home) {
        m_home.setSetting(QStringLiteral("selectedModel"), QStringLiteral("parakeet-tdt-v3"));
        if (!m_home.placeModel(model, QStringLiteral("ggml-parakeet-tdt-0.6b-v3-q8_0.bin"),
                               /*link=*/true))
            throw std::runtime_error("cannot place the model");
        if (!m_target.showFocused())
            throw std::runtime_error("the text field got no focus");
        if (!m_parlino.start() || !m_parlino.waitForStatus(QStringLiteral("Ready to transcribe"),
                                                           std::chrono::minutes(3)))
            throw std::runtime_error("Parlino did not become ready:\n" +
                                     m_parlino.output().toStdString());
        std::printf("  Parlino ready on %d cores\n", cores);
    }

    // One dictation of `speech`: the start shortcut as it begins to play, the stop shortcut once
    // it has been played.
    std::optional<Run> dictate(SpokenAudio& speech) {
        m_target.clear();
        if (!speech.startPlaying())
            return fail("paplay did not start");
        m_keys.chord({XK_Alt_L, XK_space});
        if (!m_parlino.waitForStatus(QStringLiteral("Listening..."), 20s) || !speech.waitPlayed())
            return fail("the recording did not start");
        const qsizetype mark = m_parlino.mark();
        const double stopPressed = nowSeconds();
        m_keys.chord({XK_Alt_L, XK_space});
        // ggml's spinning threads slow down by orders of magnitude on a machine that other work
        // keeps busy: the limit only turns a hang into a failed run.
        if (!waitUntil([&] { return !m_target.text().isEmpty(); }, 600s))
            return fail("no text arrived");
        const double textShown = double(m_target.changedAtMs()) / 1000.0;
        if (!m_parlino.waitForStatus(QStringLiteral("Ready to transcribe"), 30s))
            return fail("Parlino did not return to ready");

        Run run;
        run.textInWindow = textShown - stopPressed;
        const double started =
            m_parlino.logTime(QStringLiteral("Starting transcription with"), mark);
        const double recognised = m_parlino.logTime(QStringLiteral("Transcription complete"), mark);
        const double pasted = m_parlino.logTime(QStringLiteral(" simulated"), mark);
        run.tail = span(stopPressed, started);
        run.recognition = span(started, recognised);
        run.cleanUp = span(recognised, pasted);
        run.delivery = span(pasted, textShown);
        static const QRegularExpression samples(
            QStringLiteral("Starting transcription with (\\d+)"));
        const QRegularExpressionMatch match = samples.match(m_parlino.output().mid(mark));
        run.samples = match.hasMatch() ? match.captured(1).toLong() : 0;
        return run;
    }

private:
    std::nullopt_t fail(const char* what) {
        const QString output = m_parlino.output();
        std::fprintf(stderr, "  run failed: %s; status \"%s\"; Parlino's last output:\n%s\n", what,
                     qPrintable(m_parlino.currentStatus()), qPrintable(output.right(3000)));
        return std::nullopt;
    }

    ParlinoHome m_home;
    ParlinoProcess m_parlino;
    TextTarget m_target;
    KeyInjector m_keys;
};

// The clip Parlino heard, at 16 kHz, cut or padded to what the recognizer was given.
std::vector<float> sameSpeechFor(const SpokenAudio& speech, long samples) {
    const QString resampled = speech.wavPath() + QStringLiteral(".16k.wav");
    if (!runQuietly(QStringLiteral("sox"),
                    {speech.wavPath(), QStringLiteral("-r"), QStringLiteral("16000"),
                     QStringLiteral("-b"), QStringLiteral("16"), resampled}))
        throw std::runtime_error("sox failed");
    std::vector<float> recording = readWavFile(resampled);
    recording.resize(std::size_t(std::max<long>(0, samples - long(kParakeetEndPaddingSamples))),
                     0.0f);
    return prepareParakeetSamples(recording).samples;
}

double bareSeconds(BareParakeet& bare, const std::vector<float>& samples) {
    const double start = nowSeconds();
    bare.transcribe(samples);
    return nowSeconds() - start;
}

std::vector<double> values(const std::vector<Run>& runs, std::optional<double> Run::*field) {
    std::vector<double> result;
    for (const Run& run : runs) {
        if (run.*field)
            result.push_back(*(run.*field));
    }
    return result;
}

void printFigure(const char* name, double seconds, double bare) {
    if (seconds < 0)
        std::printf("    %-15s %8s %8s\n", name, "n/a", "");
    else
        std::printf("    %-15s %7.3fs %7.2fx\n", name, seconds, seconds / bare);
}

void runCase(const QString& model, int cores, double audioSeconds, int runs, Session& session) {
    SpokenAudio speech(kDictation, audioSeconds);
    if (!speech.isValid())
        throw std::runtime_error("espeak-ng or sox failed");
    std::vector<Run> done;
    for (int i = 0; i <= runs; ++i) { // the first is the warm-up
        const std::optional<Run> run = session.dictate(speech);
        if (!run)
            break; // Parlino may still be busy with the failed run
        if (i > 0)
            done.push_back(*run);
    }
    if (done.empty()) {
        std::printf("  %d cores, %.0f s: every run failed\n", cores, audioSeconds);
        return;
    }

    BareParakeet bare(model, usableCores());
    const std::vector<float> samples = sameSpeechFor(speech, done.front().samples);
    bare.transcribe(samples); // warm-up
    std::vector<double> bareRuns;
    for (int i = 0; i < runs; ++i)
        bareRuns.push_back(bareSeconds(bare, samples));
    const double bareMedian = median(bareRuns);

    std::vector<double> total;
    for (const Run& run : done)
        total.push_back(run.textInWindow);
    const double textInWindow = median(total);
    std::printf("  %d cores, %.0f s dictation (%ld samples recognised), load %s\n", cores,
                audioSeconds, done.front().samples, qPrintable(loadAverages()));
    std::printf("    %-15s %8s %8s\n", "", "seconds", "/ bare");
    printFigure("text in window", textInWindow, bareMedian);
    printFigure("tail", median(values(done, &Run::tail)), bareMedian);
    printFigure("recognition", median(values(done, &Run::recognition)), bareMedian);
    printFigure("clean-up", median(values(done, &Run::cleanUp)), bareMedian);
    printFigure("delivery", median(values(done, &Run::delivery)), bareMedian);
    printFigure("bare recognition", bareMedian, bareMedian);
    if (cores == 8 && audioSeconds <= 2.0) {
        const double goal = kTailSeconds + kGoalBeyondTailSeconds;
        std::printf("    goal: text in window <= %.2fs: %s (%.3fs)\n", goal,
                    textInWindow <= goal ? "met" : "MISSED", textInWindow);
    }
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each figure as soon as it is known
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("MODEL"), QStringLiteral("Parakeet v3 ggml file"));
    parser.addOption({QStringLiteral("runs"), QStringLiteral("runs per case"), QStringLiteral("N"),
                      QStringLiteral("3")});
    parser.addOption({QStringLiteral("cores"), QStringLiteral("core counts, in order"),
                      QStringLiteral("N,N..."), QStringLiteral("8,2")});
    parser.addHelpOption();
    parser.process(app);
    if (parser.positionalArguments().size() != 1 || qEnvironmentVariableIsEmpty("DISPLAY") ||
        qEnvironmentVariableIsEmpty("PULSE_SERVER")) {
        std::fprintf(stderr, "usage: bench_dictation_latency MODEL [--runs N] [--cores N,N...] "
                             "under the test services\n");
        return 2;
    }
    const QString model = parser.positionalArguments().first();
    const int runs = std::max(1, parser.value(QStringLiteral("runs")).toInt());

    std::printf("Stop shortcut to text in the window, Parakeet v3 (%s), median of %d runs\n",
                qPrintable(model), runs);
    // restrictToCores only narrows: each case starts again from the CPUs this process began with.
    cpu_set_t initialCpus;
    CPU_ZERO(&initialCpus);
    sched_getaffinity(0, sizeof initialCpus, &initialCpus);
    try {
        for (const QString& value : parser.value(QStringLiteral("cores")).split(QLatin1Char(','))) {
            sched_setaffinity(0, sizeof initialCpus, &initialCpus);
            const int cores = restrictToCores(value.toInt());
            Session session(model, cores);
            for (double seconds : {2.0, 10.0})
                runCase(model, cores, seconds, runs, session);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_dictation_latency: %s\n", error.what());
        return 1;
    }
    return 0;
}
