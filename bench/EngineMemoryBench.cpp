// The resident memory of the transcription engine over hundreds of short dictations, for the
// allocator settings the application chooses against glibc's defaults: the production engine
// with a real-dimension Parakeet v3 model (EngineBatchDriver, the application's default settings),
// each recording handed through the batch start and stop as the controller does, the text cleaned
// and kept in a five-entry history as the controller keeps it. The recordings are espeak-ng
// dictation cut at 1.2 s to 2.0 s, a different length each time. Each variant runs in a fresh
// process of its own, all at the same time (so that they share the machine's load), each on its
// own cores:
//   glibc defaults   the allocator as glibc sets it up (eight arenas per CPU)
//   arena limit      limitAllocatorArenas() first in main, as the application does
//   application      the arena limit, and releaseFreedMemory() on a worker after each dictation,
//                    as the application does once it has been idle for a few seconds
// Every 50 dictations (and after the 1st and the 30th) each prints its resident memory (VmRSS)
// and the median stop time over the dictations since its last line. Goal: after the last
// dictation at most 10 MB above the 30th (the first ones fill the allocator's caches and
// whisper.cpp's buffers).
//
//   bench_engine_memory MODEL [--dictations N] [--cores-per-variant N]
//
// N defaults to 500 dictations and 2 cores. ggml's threads wait for each other by spinning: pin
// the benchmark to cores nothing else uses (taskset) and note the load printed.
#include "audio/WavFile.h"
#include "batch/BenchProcess.h"
#include "batch/EngineBatchDriver.h"
#include "batch/SpeechAudio.h"
#include "common/AllocatorMemory.h"
#include "control/TranscriptCleanup.h"
#include "shared/SoakPlan.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>

#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

using namespace parlino;
using namespace parlino::bench;
using namespace parlino::bench::soak;

namespace {

constexpr int kHistoryLimit = 5;

struct Variant {
    const char* name;
    bool arenaLimit;
    bool release;
};
constexpr Variant kVariants[] = {
    {"glibc defaults", false, false},
    {"arena limit", true, false},
    {"application", true, true},
};

// Child: `dictations` dictations with the allocator set up as `variant` says; one line
// "<dictation> <RSS MB> <median stop s>" at each checkpoint.
int runVariant(const Variant& variant, const QString& model, const QString& speechPath,
               int dictations) {
    const std::vector<float> speech = readWavFile(speechPath);
    EngineBatchDriver engine(model, EngineBatchDriver::kApplicationDefaults);
    engine.loadModel();
    QStringList history;
    std::vector<double> stopSeconds;
    for (int i = 1; i <= dictations; ++i) {
        const EngineBatchDriver::Outcome outcome =
            engine.transcribe(recordingOfLength(speech, clipSeconds(i)));
        stopSeconds.push_back(outcome.stopSeconds);
        history.prepend(cleanTranscript(outcome.text, true));
        if (history.size() > kHistoryLimit)
            history.resize(kHistoryLimit);
        if (variant.release) {
            QThreadPool::globalInstance()->start([] { releaseFreedMemory(); });
            QThreadPool::globalInstance()->waitForDone();
        }
        if (isCheckpoint(i, dictations)) {
            const double rss = residentMemory(getpid()).totalMegabytes;
            std::printf("%d %.1f %.3f\n", i, rss, median(stopSeconds));
            std::fflush(stdout);
            // Progress, as it happens (the parent's table comes at the end).
            std::fprintf(stderr, "  %s: dictation %d, RSS %.1f MB, load %s\n", variant.name, i, rss,
                         qPrintable(loadAverages()));
            stopSeconds.clear();
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Before anything starts a thread: the child's allocator set-up is the case measured.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--variant") == 0 && kVariants[std::atoi(argv[i + 1])].arenaLimit)
            limitAllocatorArenas();
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("MODEL"), QStringLiteral("Parakeet v3 ggml file"));
    const QCommandLineOption dictationsOption(QStringLiteral("dictations"),
                                              QStringLiteral("dictations per variant"),
                                              QStringLiteral("N"), QStringLiteral("500"));
    const QCommandLineOption coresOption(QStringLiteral("cores-per-variant"),
                                         QStringLiteral("cores of each variant"),
                                         QStringLiteral("N"), QStringLiteral("2"));
    const QCommandLineOption variantOption(QStringLiteral("variant"), QStringLiteral("(internal)"),
                                           QStringLiteral("INDEX"));
    const QCommandLineOption speechOption(QStringLiteral("speech"), QStringLiteral("(internal)"),
                                          QStringLiteral("WAV"));
    parser.addOptions({dictationsOption, coresOption, variantOption, speechOption});
    parser.addHelpOption();
    parser.process(app);
    const int dictations = parser.value(dictationsOption).toInt();
    if (parser.positionalArguments().size() != 1 || dictations < 1) {
        std::fprintf(stderr, "usage: bench_engine_memory MODEL [--dictations N] "
                             "[--cores-per-variant N]\n");
        return 2;
    }
    const QString model = parser.positionalArguments().first();
    try {
        if (parser.isSet(variantOption)) {
            endWithParent();
            return runVariant(kVariants[parser.value(variantOption).toInt()], model,
                              parser.value(speechOption), dictations);
        }

        QTemporaryDir folder;
        const QString speechPath = folder.filePath(QStringLiteral("speech.wav"));
        writeSpokenDictation(speechPath);
        const int coresEach = std::max(1, parser.value(coresOption).toInt());
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        sched_getaffinity(0, sizeof allowed, &allowed);
        std::vector<int> cpus;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &allowed))
                cpus.push_back(cpu);
        if (int(cpus.size()) < coresEach * int(std::size(kVariants)))
            throw std::runtime_error("too few cores for the variants side by side");

        std::printf("The engine's resident memory over %d dictations of 1.2 s to 2.0 s, Parakeet "
                    "v3 (%s), %d cores each, load %s\n",
                    dictations, qPrintable(model), coresEach, qPrintable(loadAverages()));
        std::vector<std::unique_ptr<QProcess>> children;
        for (std::size_t v = 0; v < std::size(kVariants); ++v) {
            cpu_set_t chosen;
            CPU_ZERO(&chosen);
            for (int c = 0; c < coresEach; ++c)
                CPU_SET(cpus[v * std::size_t(coresEach) + std::size_t(c)], &chosen);
            auto child = std::make_unique<QProcess>();
            child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child->setChildProcessModifier(
                [chosen] { sched_setaffinity(0, sizeof chosen, &chosen); });
            child->start(QCoreApplication::applicationFilePath(),
                         {model, QStringLiteral("--variant"), QString::number(v),
                          QStringLiteral("--speech"), speechPath, QStringLiteral("--dictations"),
                          QString::number(dictations)});
            children.push_back(std::move(child));
        }
        // dictation -> the variants' "RSS median-stop" columns
        std::map<int, std::vector<std::pair<double, double>>> table;
        for (std::size_t v = 0; v < children.size(); ++v) {
            QProcess& child = *children[v];
            if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit ||
                child.exitCode() != 0)
                throw std::runtime_error(
                    QStringLiteral("variant \"%1\" failed: %2")
                        .arg(QLatin1String(kVariants[v].name),
                             QString::fromLocal8Bit(child.readAllStandardError().right(3000)))
                        .toStdString());
            for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
                const QList<QByteArray> fields = line.simplified().split(' ');
                if (fields.size() != 3)
                    continue;
                auto& row = table[fields[0].toInt()];
                row.resize(std::size(kVariants), {-1, -1});
                row[v] = {fields[1].toDouble(), fields[2].toDouble()};
            }
        }
        std::printf("  %9s", "dictation");
        for (const Variant& variant : kVariants)
            std::printf("  %-26s", variant.name);
        std::printf("\n  %9s", "");
        for (std::size_t v = 0; v < std::size(kVariants); ++v)
            std::printf("  %9s %16s", "RSS MB", "median stop s");
        std::printf("\n");
        for (const auto& [dictation, row] : table) {
            std::printf("  %9d", dictation);
            for (const auto& [rss, stop] : row)
                std::printf("  %9.1f %16.3f", rss, stop);
            std::printf("\n");
        }
        const auto baseline = table.find(kBaselineDictation);
        if (baseline != table.end() && baseline->first != table.rbegin()->first) {
            std::printf("  growth from dictation %d to %d (goal <= %.0f MB):\n", kBaselineDictation,
                        table.rbegin()->first, kGoalGrowthMegabytes);
            for (std::size_t v = 0; v < std::size(kVariants); ++v) {
                const double growth = table.rbegin()->second[v].first - baseline->second[v].first;
                std::printf("    %-16s %+7.1f MB  %s\n", kVariants[v].name, growth,
                            growth <= kGoalGrowthMegabytes ? "met" : "MISSED");
            }
        }
        std::printf("  load %s\n", qPrintable(loadAverages()));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_engine_memory: %s\n", error.what());
        return 1;
    }
    return 0;
}
