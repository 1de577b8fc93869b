// What batch transcription costs beyond the recognizer itself, printed as ratios:
// - time: the engine's stop (sample preparation, recognition in chunks, the seams joined) against
//   one bare parakeet_full call on the same model and samples (goal: at most 5 % more), beside the
//   bare call on a state created for it (what the engine's recognizer spares by keeping its
//   compute buffers from call to call and only clearing the decoder state);
// - memory: the peak of a 20-minute recording transcribed in chunks (goal: at most 1.5 GB with the
//   q8_0 model) beside that of one 30 s chunk.
//
//   bench_batch_transcription MODEL [--speech WAV] [--runs N] [--cores N,N...]
//
// MODEL is a Parakeet v3 ggml file; bench/make-parakeet-model.sh writes a real-dimension one with
// random weights. Random weights emit a number of tokens that depends chaotically on the exact
// samples (hence the token columns: one pass, and the engine's chunks); generated with
// --blank-bias they emit almost none, which bounds the decoder's share from below. The recording
// is espeak-ng dictation said again and again (or WAV: 16 kHz). Each case runs in a fresh child
// process of this executable, pinned to the given numbers of cores (default 8 and 2; the engine
// sizes its threads by the cores it may use, the bare call gets as many; memory on the fewest);
// each figure is the median of N runs (default 3). ggml's threads wait for each other by
// spinning: on a busy machine the figures swing widely, so note the load averages printed.
#include "audio/WavFile.h"
#include "batch/BareParakeet.h"
#include "batch/BenchProcess.h"
#include "batch/EngineBatchDriver.h"
#include "batch/SpeechAudio.h"
#include "speech/batch/ChunkedTranscription.h"
#include "speech/batch/ParakeetSamples.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>

using namespace parlino;
using namespace parlino::bench;

namespace {

constexpr double kMaxTimeRatio = 1.05;
constexpr double kMaxPeakMegabytes = 1500;

struct Options {
    QString model;
    QString speech;
    int runs = 3;
    QList<int> cores;
    // Child only: the case to run and its recording's length.
    QString childCase;
    double seconds = 0;
};

// The median of the runs' ratios `numerator[i] / denominator[i]`: each run's figures were
// measured close together, under about the same load.
double medianRatio(const std::vector<double>& numerator, const std::vector<double>& denominator) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < std::min(numerator.size(), denominator.size()); ++i)
        ratios.push_back(numerator[i] / denominator[i]);
    return median(ratios);
}

// Child: bare calls, bare calls on a new state and engine stops on the same recording, taking
// turns (in a rotating order) so that a change of load on the machine meets all three alike; each
// warmed up first.
void runTimingCase(const Options& options) {
    const std::vector<float> recording =
        recordingOfLength(readWavFile(options.speech), options.seconds);
    // What the engine hands to the recognizer: the recording with its end padding (and gain).
    const std::vector<float> samples = prepareParakeetSamples(recording).samples;
    BareParakeet bare(options.model, usableCores());
    EngineBatchDriver engine(options.model);
    engine.loadModel();
    engine.transcribe(recording);
    // The decoder's work: random weights emit a number of tokens that depends on the exact
    // samples, so one pass and the engine's overlapping chunks may differ a lot.
    reportValue("tokens", bare.transcribe(samples));
    int chunkTokens = 0;
    for (const SampleRange& chunk : planChunks(std::int64_t(samples.size()))) {
        chunkTokens += bare.transcribe(
            std::span(samples).subspan(std::size_t(chunk.start), std::size_t(chunk.length())));
    }
    reportValue("chunk_tokens", chunkTokens);

    const auto timed = [](auto call) {
        const auto begin = std::chrono::steady_clock::now();
        call();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    };
    const std::function<void()> variants[] = {
        [&] { reportValue("bare", timed([&] { bare.transcribe(samples); })); },
        [&] { reportValue("fresh", timed([&] { bare.transcribeOnFreshState(samples); })); },
        [&] { reportValue("engine", engine.transcribe(recording).stopSeconds); },
    };
    for (int run = 0; run < options.runs; ++run) {
        for (int turn = 0; turn < 3; ++turn)
            variants[(run + turn) % 3]();
    }
}

// Child: one recording through the engine after the model load (with its warm-up run).
void runMemoryCase(const Options& options) {
    std::vector<float> recording = recordingOfLength(readWavFile(options.speech), options.seconds);
    EngineBatchDriver engine(options.model);
    engine.loadModel();
    const EngineBatchDriver::Outcome outcome = engine.transcribe(std::move(recording));
    reportValue("engine", outcome.stopSeconds);
    reportValue("peak_mb", peakResidentMegabytes());
}

QStringList childArguments(const Options& options, const QString& childCase, double seconds,
                           int cores, int runs) {
    return {QStringLiteral("--case"),
            childCase,
            QStringLiteral("--seconds"),
            QString::number(seconds),
            QStringLiteral("--cores"),
            QString::number(cores),
            QStringLiteral("--runs"),
            QString::number(runs),
            QStringLiteral("--speech"),
            options.speech,
            options.model};
}

void reportTiming(const Options& options) {
    std::printf(
        "\nTime: the engine's stop (prepare, recognise, join) against one bare parakeet_full "
        "call on the same recording;\n'alloc': the bare call on a state allocated for it, "
        "which the engine's recognizer spares (goal: engine/bare <= %.2f)\n",
        kMaxTimeRatio);
    std::printf("%5s %6s %7s %7s %8s %8s %8s %12s %11s\n", "cores", "audio", "tokens", "chunked",
                "bare s", "alloc s", "engine s", "engine/bare", "alloc/bare");
    for (const int cores : options.cores) {
        for (const double seconds : {10.0, 60.0}) {
            const CaseResult result = runCaseInChild(
                childArguments(options, QStringLiteral("timing"), seconds, cores, options.runs));
            const auto& bare = result.at(QStringLiteral("bare"));
            const auto& fresh = result.at(QStringLiteral("fresh"));
            const auto& engine = result.at(QStringLiteral("engine"));
            const double ratio = medianRatio(engine, bare);
            std::printf("%5d %5.0fs %7.0f %7.0f %8.3f %8.3f %8.3f %12.3f %11.3f%s\n", cores,
                        seconds, result.at(QStringLiteral("tokens")).front(),
                        result.at(QStringLiteral("chunk_tokens")).front(), median(bare),
                        median(fresh), median(engine), ratio, medianRatio(fresh, bare),
                        ratio <= kMaxTimeRatio ? "" : "  over the goal");
        }
    }
}

// Peak memory does not depend on the thread count; fewer threads suffer less from a busy machine.
void reportMemory(const Options& options) {
    const int cores = *std::min_element(options.cores.begin(), options.cores.end());
    std::printf("\nPeak memory: VmHWM of a fresh process (model load with its warm-up, then one "
                "recording through the engine), %d cores (goal: 20 min <= %.0f MB)\n",
                cores, kMaxPeakMegabytes);
    std::printf("%-17s %8s %12s %9s\n", "audio", "peak MB", "/ one chunk", "engine s");
    double oneChunkPeak = 0;
    for (const double seconds : {30.0, 1200.0}) {
        std::vector<double> peaks;
        std::vector<double> times;
        for (int run = 0; run < options.runs; ++run) {
            const CaseResult result = runCaseInChild(
                childArguments(options, QStringLiteral("memory"), seconds, cores, 1));
            peaks.push_back(result.at(QStringLiteral("peak_mb")).front());
            times.push_back(result.at(QStringLiteral("engine")).front());
        }
        const double peak = median(peaks);
        if (oneChunkPeak == 0)
            oneChunkPeak = peak;
        const bool oneChunk = seconds <= 30;
        std::printf("%-17s %8.0f %12.3f %9.2f%s\n",
                    oneChunk ? "30 s (one chunk)" : "20 min (chunked)", peak, peak / oneChunkPeak,
                    median(times), !oneChunk && peak > kMaxPeakMegabytes ? "  over the goal" : "");
    }
}

Options parseOptions(const QCoreApplication& app) {
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("model"), QStringLiteral("Parakeet v3 ggml file"));
    const QCommandLineOption speech(QStringLiteral("speech"),
                                    QStringLiteral("16 kHz WAV said again and again"),
                                    QStringLiteral("wav"));
    const QCommandLineOption runs(QStringLiteral("runs"), QStringLiteral("runs per figure"),
                                  QStringLiteral("n"), QStringLiteral("3"));
    const QCommandLineOption cores(QStringLiteral("cores"), QStringLiteral("core counts to run on"),
                                   QStringLiteral("n,n"), QStringLiteral("8,2"));
    const QCommandLineOption childCase(QStringLiteral("case"), QStringLiteral("(internal)"),
                                       QStringLiteral("timing|memory"));
    const QCommandLineOption seconds(QStringLiteral("seconds"), QStringLiteral("(internal)"),
                                     QStringLiteral("s"));
    parser.addOptions({speech, runs, cores, childCase, seconds});
    parser.process(app);
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(1);

    Options options;
    options.model = parser.positionalArguments().front();
    options.speech = parser.value(speech);
    options.runs = std::max(1, parser.value(runs).toInt());
    for (const QString& count : parser.value(cores).split(QLatin1Char(',')))
        options.cores.append(std::max(1, count.toInt()));
    options.childCase = parser.value(childCase);
    options.seconds = parser.value(seconds).toDouble();
    return options;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Options options = parseOptions(app);
    // Each row as soon as it is measured, also into a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    try {
        if (!options.childCase.isEmpty()) {
            endWithParent();
            restrictToCores(options.cores.front());
            if (options.childCase == QLatin1String("timing"))
                runTimingCase(options);
            else
                runMemoryCase(options);
            return 0;
        }

        QTemporaryDir scratch;
        QString speechLabel = options.speech;
        if (options.speech.isEmpty()) {
            options.speech = scratch.filePath(QStringLiteral("dictation.wav"));
            writeSpokenDictation(options.speech);
            speechLabel = QStringLiteral("espeak-ng dictation");
        }
        const double speechSeconds = double(readWavFile(options.speech).size()) / 16000;
        std::printf("Batch transcription with %s\n", qPrintable(options.model));
        std::printf("recording: %s (%.1f s) said again and again; median of %d runs\n",
                    qPrintable(speechLabel), speechSeconds, options.runs);
        std::printf("load average at the start: %s\n", qPrintable(loadAverages()));
        reportTiming(options);
        reportMemory(options);
        std::printf("\nload average at the end: %s\n", qPrintable(loadAverages()));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
