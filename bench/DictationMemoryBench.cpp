// The resident memory of the running application over a long day of dictation: the real `parlino`
// binary with a real-dimension Parakeet v3 model, driven as a user would (speech played into the
// test sound server's virtual microphone, the shortcut pressed through XTest, the text pasted into
// a text field of this process), dictation after dictation. Short dictations (1.2 s to 2.0 s of
// speech, a different length each time, as real ones differ) let hundreds run in reasonable time.
// Every 50 dictations (and after the 1st and the 30th) it prints Parlino's resident memory
// (VmRSS, with its anonymous part RssAnon) twice: as soon as Parlino is ready again after the
// text arrived, and after it idled for a few seconds, as it is between a user's dictations; with
// the median and spread of the stop-to-text time over the dictations since the last line, and
// the load averages. Goal: what Parlino holds after the last dictation at most 10 MB above what it
// held after the 30th (the first ones fill the allocator's caches and whisper.cpp's buffers).
//
//   bench_dictation_memory MODEL [--dictations N] [--program PATH]
//
// Runs under the test services (scripts/test-services.sh; DISPLAY and PULSE_SERVER set). MODEL is
// a Parakeet v3 ggml file (bench/make-parakeet-model.sh --speaking writes one that emits about as
// many tokens as speech). N defaults to 500. PATH runs another build's binary in place of this
// build's (main's, to compare). Parlino inherits this process's CPUs: pin it to cores nothing
// else uses (taskset) and note the load printed; two runs (say, two builds) can run side by side
// under two instances of the test services on disjoint cores.
#include "batch/BenchProcess.h"
#include "dictation/DictationSession.h"
#include "shared/SoakPlan.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

using namespace parlino;
using namespace parlino::bench;
using namespace parlino::bench::soak;
using namespace parlino::testing;

namespace {

// How long Parlino idles before the second reading.
constexpr int kIdleMs = 5000;
// A run whose failures pile up measures something else: it ends.
constexpr int kMaxFailures = 10;

const QString kDictation = QStringLiteral(
    "Please send me your notes before Friday, so that I can put the report together.");

void idle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Reading {
    int dictation = 0;
    ResidentMemory ready; // as soon as Parlino was ready again
    ResidentMemory idle;  // after kIdleMs
};

void printReading(const Reading& reading, std::vector<double>& seconds, int failed) {
    std::printf("  %9d %9.1f %9.1f %9.1f %9.1f", reading.dictation, reading.ready.totalMegabytes,
                reading.ready.anonymousMegabytes, reading.idle.totalMegabytes,
                reading.idle.anonymousMegabytes);
    if (seconds.empty())
        std::printf("  %29s", "n/a");
    else
        std::printf("  %6.3fs (%.3f ... %.3f, n %zu)", median(seconds),
                    *std::min_element(seconds.begin(), seconds.end()),
                    *std::max_element(seconds.begin(), seconds.end()), seconds.size());
    std::printf("  %6d  %s\n", failed, qPrintable(loadAverages()));
    seconds.clear();
}

void printGrowth(const char* when, double baseline, double last, bool judge) {
    const double growth = last - baseline;
    std::printf("  growth %-15s %+7.1f MB (%.1f -> %.1f)", when, growth, baseline, last);
    if (judge)
        std::printf("; goal <= %.0f MB: %s", kGoalGrowthMegabytes,
                    growth <= kGoalGrowthMegabytes ? "met" : "MISSED");
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each line as soon as it is known
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("MODEL"), QStringLiteral("Parakeet v3 ggml file"));
    parser.addOption({QStringLiteral("dictations"), QStringLiteral("dictations in all"),
                      QStringLiteral("N"), QStringLiteral("500")});
    parser.addOption({QStringLiteral("program"),
                      QStringLiteral("the parlino binary to run in place of this build's"),
                      QStringLiteral("PATH")});
    parser.addHelpOption();
    parser.process(app);
    const int dictations = parser.value(QStringLiteral("dictations")).toInt();
    if (parser.positionalArguments().size() != 1 || dictations < 1 ||
        qEnvironmentVariableIsEmpty("DISPLAY") || qEnvironmentVariableIsEmpty("PULSE_SERVER")) {
        std::fprintf(stderr, "usage: bench_dictation_memory MODEL [--dictations N] "
                             "[--program PATH] under the test services\n");
        return 2;
    }
    const QString model = parser.positionalArguments().first();
    const QString program = parser.value(QStringLiteral("program"));

    std::vector<std::unique_ptr<SpokenAudio>> clips;
    for (double seconds : kClipSeconds) {
        clips.push_back(std::make_unique<SpokenAudio>(kDictation, seconds));
        if (!clips.back()->isValid()) {
            std::fprintf(stderr, "bench_dictation_memory: espeak-ng or sox failed\n");
            return 1;
        }
    }

    std::printf("Parlino's resident memory over %d dictations of 1.2 s to 2.0 s, Parakeet v3 "
                "(%s), %s, on %d cores\n",
                dictations, qPrintable(model),
                program.isEmpty() ? "this build" : qPrintable(program), usableCores());
    try {
        DictationSession session(model, program);
        const ResidentMemory started = residentMemory(session.pid());
        std::printf("  ready after the launch: RSS %.1f MB, anonymous %.1f MB\n",
                    started.totalMegabytes, started.anonymousMegabytes);
        std::printf("  %9s %9s %9s %9s %9s  %-29s  %6s  %s\n", "dictation", "RSS MB", "anon MB",
                    "idle RSS", "idle anon", "stop to text (median, range)", "failed", "load");
        std::vector<Reading> readings;
        std::vector<double> seconds;
        int failed = 0;
        for (int i = 1; i <= dictations; ++i) {
            SpokenAudio& clip = *clips[std::size_t(i - 1) % clips.size()];
            if (const std::optional<DictationRun> run = session.dictate(clip, false)) {
                seconds.push_back(run->textInWindow);
            } else {
                if (++failed >= kMaxFailures || !session.waitUntilReady(120))
                    throw std::runtime_error("too many failed dictations");
            }
            if (isCheckpoint(i, dictations)) {
                Reading reading{.dictation = i, .ready = residentMemory(session.pid())};
                idle(kIdleMs);
                reading.idle = residentMemory(session.pid());
                printReading(reading, seconds, failed);
                readings.push_back(reading);
            }
        }
        const auto baseline = std::find_if(readings.begin(), readings.end(), [](const Reading& r) {
            return r.dictation == kBaselineDictation;
        });
        if (baseline != readings.end() && baseline != readings.end() - 1) {
            const Reading& last = readings.back();
            std::printf("  from dictation %d to %d:\n", kBaselineDictation, last.dictation);
            printGrowth("RSS when ready", baseline->ready.totalMegabytes, last.ready.totalMegabytes,
                        true);
            printGrowth("RSS after idle", baseline->idle.totalMegabytes, last.idle.totalMegabytes,
                        true);
            printGrowth("anon when ready", baseline->ready.anonymousMegabytes,
                        last.ready.anonymousMegabytes, false);
            printGrowth("anon after idle", baseline->idle.anonymousMegabytes,
                        last.idle.anonymousMegabytes, false);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_dictation_memory: %s\n", error.what());
        return 1;
    }
    return 0;
}
