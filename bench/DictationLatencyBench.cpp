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
// Goal on 8 threads: a 2 s dictation's text in the window within the 0.35 s tail + 0.30 s, the
// first after a launch as much as the later ones: over several launches, the first 2 s dictation
// after "Ready" against the median of the 2 s dictations after it in the same launch, as a ratio
// per launch (goal: recognition within 5 %).
//
//   bench_dictation_latency MODEL [--runs N] [--launches N] [--cores N,N...]
//
// Runs under the test services (scripts/test-services.sh; DISPLAY and PULSE_SERVER set). MODEL is
// a Parakeet v3 ggml file (bench/make-parakeet-model.sh --speaking writes a real-dimension q8_0 one
// that emits about as many tokens as speech; plain random weights emit hundreds a second). The
// cases run in the order given (default 8, then 2 cores): this process narrows its CPUs before
// each, and Parlino, started anew for each, inherits them and sizes its recognition threads by
// them; the bare call gets as many, in this process while Parlino idles. Parlino is launched
// --launches times (default 4) for the first dictation against the later ones (N of them each);
// the last launch goes on with the cases, each figure the median of N runs (default 3). The bare
// call recognises exactly the
// samples Parlino recognised in each run: Parlino's recording journal holds them while it
// recognises, and this process copies them then (random weights emit a number of tokens that
// depends on the exact samples, so a recording of the same speech would compare unlike work;
// the token counts are printed). The machine may be shared: the load averages are printed with the
// figures.
#include "batch/BareParakeet.h"
#include "batch/BenchProcess.h"
#include "dictation/DictationSession.h"
#include "speech/batch/ParakeetSamples.h"
#include "support/WaitFor.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>

#include <sched.h>

using namespace std::chrono_literals;
using namespace parlino;
using namespace parlino::bench;
using namespace parlino::testing;

namespace {

constexpr double kTailSeconds = 0.35;
constexpr double kGoalBeyondTailSeconds = 0.30;
constexpr double kMaxFirstOverLater = 1.05;

const QString kDictation = QStringLiteral(
    "Good morning team. The numbers for the third quarter are in, and they look better than we "
    "expected. Sales in the north grew by twelve percent, and the new shop in the harbour "
    "district opened two weeks early. Please send me your notes before Friday, so that I can "
    "put the report together over the weekend.");

double nowSeconds() {
    QElapsedTimer timer;
    timer.start();
    return double(timer.msecsSinceReference()) / 1000.0;
}

std::vector<double> values(const std::vector<DictationRun>& runs,
                           std::optional<double> DictationRun::*field) {
    std::vector<double> result;
    for (const DictationRun& run : runs) {
        if (run.*field)
            result.push_back(*(run.*field));
    }
    return result;
}

// The median with the spread (min, max) of `seconds`, and the median's ratio to `bare`.
void printFigure(const char* name, const std::vector<double>& seconds, double bare) {
    if (seconds.empty()) {
        std::printf("    %-16s %8s\n", name, "n/a");
        return;
    }
    const double middle = median(seconds);
    std::printf("    %-16s %7.3fs %7.2fx   (%.3f ... %.3f)\n", name, middle, middle / bare,
                *std::min_element(seconds.begin(), seconds.end()),
                *std::max_element(seconds.begin(), seconds.end()));
}

// The bare call on each run's own samples, after a warm-up on the first run's; and its tokens.
struct BareFigures {
    std::vector<double> seconds;
    std::vector<double> tokens;
};
BareFigures bareRecognitions(const QString& model, const std::vector<DictationRun>& runs) {
    BareFigures figures;
    BareParakeet bare(model, usableCores());
    bare.transcribe(prepareParakeetSamples(runs.front().heard).samples);
    for (const DictationRun& run : runs) {
        const std::vector<float> samples = prepareParakeetSamples(run.heard).samples;
        const double start = nowSeconds();
        figures.tokens.push_back(bare.transcribe(samples));
        figures.seconds.push_back(nowSeconds() - start);
    }
    return figures;
}

void printRuns(const char* title, const std::vector<DictationRun>& done, const BareFigures& bare,
               int cores, bool judge) {
    const double bareMedian = median(bare.seconds);
    std::vector<double> total;
    for (const DictationRun& run : done)
        total.push_back(run.textInWindow);
    const double textInWindow = median(total);
    std::printf("  %d cores, %s (%ld", cores, title, done.front().samples);
    for (std::size_t i = 1; i < done.size(); ++i)
        std::printf(", %ld", done[i].samples);
    std::printf(" samples recognised, %.0f tokens), load %s\n", median(bare.tokens),
                qPrintable(loadAverages()));
    std::printf("    %-16s %8s %8s   (min ... max)\n", "", "median", "/ bare");
    printFigure("text in window", total, bareMedian);
    printFigure("tail", values(done, &DictationRun::tail), bareMedian);
    printFigure("recognition", values(done, &DictationRun::recognition), bareMedian);
    printFigure("clean-up", values(done, &DictationRun::cleanUp), bareMedian);
    printFigure("delivery", values(done, &DictationRun::delivery), bareMedian);
    printFigure("bare recognition", bare.seconds, bareMedian);
    if (judge && cores == 8) {
        const double goal = kTailSeconds + kGoalBeyondTailSeconds;
        std::printf("    goal: text in window <= %.2fs: %s (%.3fs)\n", goal,
                    textInWindow <= goal ? "met" : "MISSED", textInWindow);
    }
}

// `runs` dictations of `audioSeconds`, 0.3 s more each time.
void runCase(const QString& model, int cores, double audioSeconds, int runs,
             DictationSession& session) {
    std::vector<DictationRun> done;
    for (int i = 0; i < runs; ++i) {
        SpokenAudio speech(kDictation, audioSeconds + 0.3 * i);
        if (!speech.isValid())
            throw std::runtime_error("espeak-ng or sox failed");
        const std::optional<DictationRun> run = session.dictate(speech, /*keepHeard=*/true);
        if (!run)
            break; // Parlino may still be busy with the failed run
        done.push_back(*run);
    }
    if (done.empty()) {
        std::printf("  %d cores, %.0f s: every run failed\n", cores, audioSeconds);
        return;
    }
    const QString title = QStringLiteral("%1 s to %2 s dictations")
                              .arg(audioSeconds, 0, 'f', 1)
                              .arg(audioSeconds + 0.3 * (runs - 1), 0, 'f', 1);
    printRuns(qPrintable(title), done, bareRecognitions(model, done), cores, audioSeconds <= 2.0);
}

// 2 s dictations in a fresh launch, the first as soon as Parlino says it is ready; the first one
// and the later ones (none when a run failed).
struct Launch {
    std::optional<DictationRun> first;
    std::vector<DictationRun> later;
};
Launch runLaunch(int later, DictationSession& session) {
    Launch launch;
    SpokenAudio speech(kDictation, 2.0);
    if (!speech.isValid())
        throw std::runtime_error("espeak-ng or sox failed");
    launch.first = session.dictate(speech, /*keepHeard=*/false);
    for (int i = 0; launch.first && i < later; ++i) {
        const std::optional<DictationRun> run = session.dictate(speech, /*keepHeard=*/false);
        if (!run)
            break;
        launch.later.push_back(*run);
    }
    return launch;
}

// The first dictation after each launch against the later ones of that launch: each launch's
// ratio, then their median with the spread.
void printFirstAgainstLater(const std::vector<Launch>& launches, int cores) {
    std::printf("  %d cores, first 2 s dictation after the launch / median of the later ones in "
                "that launch, load %s\n",
                cores, qPrintable(loadAverages()));
    std::vector<double> recognitionRatios;
    std::vector<double> windowRatios;
    for (std::size_t i = 0; i < launches.size(); ++i) {
        const Launch& launch = launches[i];
        const std::vector<double> later = values(launch.later, &DictationRun::recognition);
        if (!launch.first || !launch.first->recognition || later.empty()) {
            std::printf("    launch %zu: failed\n", i + 1);
            continue;
        }
        std::vector<double> laterInWindow;
        for (const DictationRun& run : launch.later)
            laterInWindow.push_back(run.textInWindow);
        const double recognition = *launch.first->recognition / median(later);
        const double window = launch.first->textInWindow / median(laterInWindow);
        recognitionRatios.push_back(recognition);
        windowRatios.push_back(window);
        std::vector<double> laterFaults;
        for (const DictationRun& run : launch.later)
            laterFaults.push_back(run.stopFaults);
        std::printf("    launch %zu: recognition %.3fs / %.3fs = %.3f; text in window %.3fs / "
                    "%.3fs = %.3f; page faults %.0f / %.0f (%zu later)\n",
                    i + 1, *launch.first->recognition, median(later), recognition,
                    launch.first->textInWindow, median(laterInWindow), window,
                    launch.first->stopFaults, median(laterFaults), later.size());
    }
    const auto summary = [](const char* name, const std::vector<double>& ratios, double goal) {
        if (ratios.empty())
            return;
        const double middle = median(ratios);
        std::printf("    %-15s median %.3f (%.3f ... %.3f), n = %zu launches%s\n", name, middle,
                    *std::min_element(ratios.begin(), ratios.end()),
                    *std::max_element(ratios.begin(), ratios.end()), ratios.size(),
                    goal <= 0        ? ""
                    : middle <= goal ? "  (goal <= 1.05: met)"
                                     : "  (goal <= 1.05: MISSED)");
    };
    summary("recognition", recognitionRatios, kMaxFirstOverLater);
    summary("text in window", windowRatios, 0);
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each figure as soon as it is known
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("MODEL"), QStringLiteral("Parakeet v3 ggml file"));
    parser.addOption({QStringLiteral("runs"), QStringLiteral("runs per case"), QStringLiteral("N"),
                      QStringLiteral("3")});
    parser.addOption({QStringLiteral("launches"),
                      QStringLiteral("launches for the first dictation"), QStringLiteral("N"),
                      QStringLiteral("4")});
    parser.addOption({QStringLiteral("cores"), QStringLiteral("core counts, in order"),
                      QStringLiteral("N,N..."), QStringLiteral("8,2")});
    parser.addHelpOption();
    parser.process(app);
    if (parser.positionalArguments().size() != 1 || qEnvironmentVariableIsEmpty("DISPLAY") ||
        qEnvironmentVariableIsEmpty("PULSE_SERVER")) {
        std::fprintf(
            stderr,
            "usage: bench_dictation_latency MODEL [--runs N] [--launches N] [--cores N,N...] "
            "under the test services\n");
        return 2;
    }
    const QString model = parser.positionalArguments().first();
    const int runs = std::max(1, parser.value(QStringLiteral("runs")).toInt());
    const int launchCount = std::max(1, parser.value(QStringLiteral("launches")).toInt());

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
            std::vector<Launch> launches;
            for (int launch = 1; launch < launchCount; ++launch) {
                DictationSession session(model);
                std::printf("  Parlino ready on %d cores\n", cores);
                launches.push_back(runLaunch(runs, session));
            }
            // The last launch goes on with the cases against the bare call.
            DictationSession session(model);
            std::printf("  Parlino ready on %d cores\n", cores);
            launches.push_back(runLaunch(runs, session));
            printFirstAgainstLater(launches, cores);
            for (double seconds : {2.0, 10.0})
                runCase(model, cores, seconds, runs, session);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_dictation_latency: %s\n", error.what());
        return 1;
    }
    return 0;
}
