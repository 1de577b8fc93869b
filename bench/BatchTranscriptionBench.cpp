// What batch transcription costs beyond the recognizer itself, and against whisper.cpp's own
// transducer command-line tool, each side in a fresh process of its own (so that none shares
// caches, allocator state or a second model with another), warmed up at every length:
// - bare, whole:  one parakeet_full call over the whole prepared recording;
// - bare, chunks: parakeet_full calls over the very chunks the engine decodes (planChunks: cut at
//                 pauses, or overlapping), one after the other;
// - engine:       the engine's stop as the user waits for it: the 0.35 s capture tail (a fixed
//                 wait, added to the measured time, which the driver's manual clock skips),
//                 sample preparation, recognition in chunks, the words joined; also printed
//                 without the tail; with a recording of the same length as the stop before it,
//                 and, interleaved with those, with a recording of a new length each time (centred
//                 on its length), as real recordings differ (goal: at most 1.05 x the same length's
//                 time, and at most 2,000 page faults a stop: the encoder's memory serves any
//                 length), with the page faults of each stop (a count that load on the machine does
//                 not change);
// - CLI:          whisper.cpp's parakeet-cli (bench target parlino-parakeet-cli, built from the
//                 same source and flags) on the same prepared recording as a float WAV file, one
//                 process transcribing it again and again, each time read from its own timing log;
// every figure as min / median / max over the runs, and the engine against the bare whole call
// (goal: at most 1.03 without the tail) and the CLI. Also the audio the engine decodes against the
// recording's length (chunk overlaps and pause padding), and the peak memory of a 20-minute
// recording transcribed in chunks with the application's default settings (goal: at most 1.0 GB
// with the q8_0 model) beside one chunk's, with the resident memory idle after the model load (and
// its warm-up) and after the recording.
//
//   bench_batch_transcription MODEL [--speech WAV] [--runs N] [--cores N,N...] [--no-timing]
//                             [--no-memory]
//
// MODEL is a Parakeet v3 ggml file; bench/make-parakeet-model.sh writes a real-dimension one with
// random weights. Random weights emit a number of tokens that depends chaotically on the exact
// samples (hence the token columns: one pass, and the engine's chunks); generated with
// --blank-bias they emit almost none, which bounds the decoder's share from below; generated with
// --speaking about as many as speech, which keeps the decoder's work alike from one length to the
// next: the model for the new-length ratio. The recording is espeak-ng dictation said again and
// again (or WAV: 16 kHz). Each process is pinned to the first N of the cores this one may use
// (default 8, then 4; the engine sizes its threads by them, the bare call and the CLI get as
// many); N runs per figure (default 5). ggml's threads wait for each other by spinning: pin the
// benchmark to cores nothing else uses (taskset) and note the load averages printed.
#include "audio/WavFile.h"
#include "batch/BareParakeet.h"
#include "batch/BenchProcess.h"
#include "batch/EngineBatchDriver.h"
#include "batch/SpeechAudio.h"
#include "common/AllocatorMemory.h"
#include "shared/FloatWav.h"
#include "speech/batch/ChunkedTranscription.h"
#include "speech/batch/ParakeetSamples.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>

using namespace parlino;
using namespace parlino::bench;

namespace {

constexpr double kTailSeconds = 0.35;
constexpr double kMaxPeakMegabytes = 1000;
constexpr double kMaxEngineOverBare = 1.03;
constexpr double kMaxNewLengthOverSameLength = 1.05;
constexpr double kMaxFaultsAtANewLength = 2000;
// Recording lengths of the timing figures, in seconds: dictations in one piece, and one in chunks.
constexpr double kTimedSeconds[] = {2, 5, 10, 20, 60};
// The step between the lengths of the varying-length runs (37 ms: a new length for the encoder
// every time).
constexpr double kLengthStepSeconds = 0.037;
constexpr double kMaxDecodedAudioRatio = 1.02;

struct Options {
    QString model;
    QString speech;
    int runs = 5;
    QList<int> cores;
    // Child only: the case to run and its recording's length.
    QString childCase;
    double seconds = 0;
    bool timing = true;
    bool memory = true;
};

double secondsOf(const std::function<void()>& call) {
    const auto begin = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

// The recording of `options.seconds` and what the engine hands to the recognizer for it: the
// recording with its end padding (and gain).
std::vector<float> recordingFor(const Options& options) {
    return recordingOfLength(readWavFile(options.speech), options.seconds);
}

// Child: the bare calls, over the whole recording and over the engine's chunks.
void runBareCase(const Options& options) {
    const std::vector<float> samples = prepareParakeetSamples(recordingFor(options)).samples;
    const std::vector<SampleRange> chunks = planChunks(samples);
    BareParakeet bare(options.model, usableCores());
    int chunkTokens = 0;
    // The chunks exactly as the engine's recognizer hands them over (copies with padding where a
    // chunk ends in a pause); the words are the engine's business.
    const ChunkRecognizer recognizeChunk = [&](std::span<const float> chunk) {
        chunkTokens += bare.transcribe(chunk);
        return std::vector<TimedWord>();
    };
    const auto wholeCall = [&] { bare.transcribe(samples); };
    const auto chunkedCalls = [&] {
        chunkTokens = 0;
        recognizeInChunks(samples, chunks, recognizeChunk);
    };
    reportValue("tokens", bare.transcribe(samples));
    chunkedCalls();
    reportValue("chunk_tokens", chunkTokens);
    reportValue("samples", double(samples.size()));
    reportValue("decoded_samples", double(decodedSamples(chunks)));
    reportValue("chunks", double(chunks.size()));
    // Each series on its own after a warm-up call of its kind, so that the state's buffers are
    // sized for it (calls of other lengths in between would resize them, which neither the
    // engine's calls of one recording nor the command-line tool's pay).
    wholeCall();
    for (int run = 0; run < options.runs; ++run)
        reportValue("bare_whole", secondsOf(wholeCall));
    chunkedCalls();
    for (int run = 0; run < options.runs; ++run)
        reportValue("bare_chunks", secondsOf(chunkedCalls));
}

// The varying-length run `run` (from 1) is this much longer than the recording: +1, -1, +2, -2 ...
// steps, so that every run has a length not seen before while the lengths stay centred on the
// recording's (runs that only grew would compare more audio: +7 % at 2 s over 7 runs).
double varyingOffsetSeconds(int run) {
    const int steps = (run + 1) / 2;
    return (run % 2 == 1 ? steps : -steps) * kLengthStepSeconds;
}

// Child: engine stops after the model load (with its own warm-up), of the recording and of one of
// a new length each time (centred on the recording's), taking turns so that a change of load on the
// machine falls on both. Each timed stop at the recording's length follows an untimed one at that
// length, which gives a whisper.cpp that sizes its buffers for each new length the length it then
// keeps.
void runEngineCase(const Options& options) {
    const std::vector<float> speech = readWavFile(options.speech);
    const std::vector<float> recording = recordingFor(options);
    EngineBatchDriver engine(options.model);
    engine.loadModel();
    for (int run = 1; run <= options.runs; ++run) {
        engine.transcribe(recording);
        const EngineBatchDriver::Outcome same = engine.transcribe(recording);
        reportValue("engine", same.stopSeconds + kTailSeconds);
        reportValue("engine_faults", double(same.minorFaults));
        const EngineBatchDriver::Outcome varying = engine.transcribe(
            recordingOfLength(speech, options.seconds + varyingOffsetSeconds(run)));
        reportValue("engine_varying", varying.stopSeconds + kTailSeconds);
        reportValue("engine_varying_faults", double(varying.minorFaults));
    }
}

// Child: whisper.cpp's parakeet-cli on this process's cores, given the prepared recording runs +
// 1 times in one process; each run's time is the growth of the "total time" its timing log
// prints after each file (the first, with the model load, is the warm-up).
void runCliCase(const Options& options) {
    const QString cli =
        QCoreApplication::applicationDirPath() + QStringLiteral("/parlino-parakeet-cli");
    if (!QFileInfo(cli).isExecutable())
        return; // not built: the parent prints no CLI row
    QTemporaryDir scratch;
    const QString wav = scratch.filePath(QStringLiteral("recording.wav"));
    writeFloatWav(wav, prepareParakeetSamples(recordingFor(options)).samples);
    QStringList arguments{QStringLiteral("-t"), QString::number(usableCores()),
                          QStringLiteral("-m"), options.model};
    for (int run = 0; run <= options.runs; ++run)
        arguments.append(wav);
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(cli, arguments);
    if (!process.waitForStarted() || !process.waitForFinished(-1) || process.exitCode() != 0)
        throw std::runtime_error("parakeet-cli failed: " + process.readAll().toStdString());
    static const QRegularExpression total(QStringLiteral("total time =\\s+([0-9.]+) ms"));
    double previousMs = -1;
    auto matches = total.globalMatch(QString::fromUtf8(process.readAll()));
    while (matches.hasNext()) {
        const double totalMs = matches.next().captured(1).toDouble();
        if (previousMs >= 0)
            reportValue("cli", (totalMs - previousMs) / 1000);
        previousMs = totalMs;
    }
}

// Child: one recording through the engine with the application's default settings, after the
// model load (with its warm-up); the recording is captured piece by piece, as from a microphone.
void runMemoryCase(const Options& options) {
    const std::vector<float> speech = readWavFile(options.speech);
    RepeatedSpeech recording(speech, options.seconds);
    EngineBatchDriver engine(options.model, EngineBatchDriver::kApplicationDefaults);
    engine.loadModel();
    reportValue("idle_mb", residentMegabytes());
    const EngineBatchDriver::Outcome outcome =
        engine.transcribe([&](std::span<float> into) { return recording.read(into); });
    reportValue("engine", outcome.stopSeconds);
    reportValue("peak_mb", peakResidentMegabytes());
    reportValue("after_mb", residentMegabytes());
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

struct Spread {
    double min = -1;
    double median = -1;
    double max = -1;
};

Spread spreadOf(const CaseResult& result, const QString& key) {
    const auto found = result.find(key);
    if (found == result.end() || found->second.empty())
        return {};
    const std::vector<double>& values = found->second;
    return {*std::min_element(values.begin(), values.end()), median(values),
            *std::max_element(values.begin(), values.end())};
}

void printSpread(const char* name, const Spread& spread) {
    if (spread.median < 0)
        std::printf("    %-30s %8s\n", name, "n/a");
    else
        std::printf("    %-30s %8.3f %8.3f %8.3f\n", name, spread.min, spread.median, spread.max);
}

void printRatio(const char* name, double numerator, double denominator, const char* goal = "") {
    if (numerator < 0 || denominator <= 0)
        std::printf("    %-50s %8s\n", name, "n/a");
    else
        std::printf("    %-50s %8.3f%s\n", name, numerator / denominator, goal);
}

void reportTiming(const Options& options) {
    std::printf("\nTime in seconds, each side in its own process, warmed up at each length (min, "
                "median, max of %d runs)\n",
                options.runs);
    for (const int cores : options.cores) {
        for (const double seconds : kTimedSeconds) {
            const CaseResult bare = runCaseInChild(
                childArguments(options, QStringLiteral("bare"), seconds, cores, options.runs));
            const CaseResult engine = runCaseInChild(
                childArguments(options, QStringLiteral("engine"), seconds, cores, options.runs));
            const CaseResult cli = runCaseInChild(
                childArguments(options, QStringLiteral("cli"), seconds, cores, options.runs));
            const double samples = bare.at(QStringLiteral("samples")).front();
            const double decoded = bare.at(QStringLiteral("decoded_samples")).front();
            std::printf("\n  %d cores, %.0f s recording (%.0f samples prepared), load %s\n", cores,
                        seconds, samples, qPrintable(loadAverages()));
            std::printf("    tokens: %.0f in one pass, %.0f in the engine's %.0f chunks; audio "
                        "decoded: %.4f x the recording%s\n",
                        bare.at(QStringLiteral("tokens")).front(),
                        bare.at(QStringLiteral("chunk_tokens")).front(),
                        bare.at(QStringLiteral("chunks")).front(), decoded / samples,
                        decoded / samples <= kMaxDecodedAudioRatio ? "" : "  over the goal");
            std::printf("    %-30s %8s %8s %8s\n", "", "min", "median", "max");
            const Spread bareWhole = spreadOf(bare, QStringLiteral("bare_whole"));
            const Spread bareChunks = spreadOf(bare, QStringLiteral("bare_chunks"));
            Spread withTail = spreadOf(engine, QStringLiteral("engine"));
            const Spread withoutTail{withTail.min - kTailSeconds, withTail.median - kTailSeconds,
                                     withTail.max - kTailSeconds};
            const Spread cliRuns = spreadOf(cli, QStringLiteral("cli"));
            const Spread varying = spreadOf(engine, QStringLiteral("engine_varying"));
            const Spread varyingWithoutTail{varying.min - kTailSeconds,
                                            varying.median - kTailSeconds,
                                            varying.max - kTailSeconds};
            printSpread("bare call, whole", bareWhole);
            printSpread("bare calls, engine's chunks", bareChunks);
            printSpread("engine stop with 0.35 s tail", withTail);
            printSpread("engine stop without tail", withoutTail);
            printSpread("  the same, new length each run", varyingWithoutTail);
            printSpread("whisper.cpp parakeet-cli", cliRuns);
            const Spread sameFaults = spreadOf(engine, QStringLiteral("engine_faults"));
            const Spread newFaults = spreadOf(engine, QStringLiteral("engine_varying_faults"));
            std::printf("    page faults per engine stop, median (min ... max): %.0f (%.0f ... "
                        "%.0f) at the same length, %.0f (%.0f ... %.0f) at a new length each "
                        "run%s\n",
                        sameFaults.median, sameFaults.min, sameFaults.max, newFaults.median,
                        newFaults.min, newFaults.max,
                        newFaults.max <= kMaxFaultsAtANewLength ? "" : "  over 2000");
            std::printf("    ratios of the medians:\n");
            printRatio("engine without tail, new length / same length", varyingWithoutTail.median,
                       withoutTail.median,
                       varyingWithoutTail.median <= kMaxNewLengthOverSameLength * withoutTail.median
                           ? ""
                           : "  over 1.05");
            printRatio("engine with tail / bare calls over its chunks", withTail.median,
                       bareChunks.median);
            printRatio("engine without tail / bare calls over its chunks", withoutTail.median,
                       bareChunks.median);
            printRatio("bare calls over the chunks / bare whole call", bareChunks.median,
                       bareWhole.median);
            printRatio(
                "engine without tail / bare whole call", withoutTail.median, bareWhole.median,
                withoutTail.median <= kMaxEngineOverBare * bareWhole.median ? "" : "  over 1.03");
            printRatio(
                "  the same, new length each run", varyingWithoutTail.median, bareWhole.median,
                varyingWithoutTail.median <= kMaxEngineOverBare * bareWhole.median ? ""
                                                                                   : "  over 1.03");
            printRatio("engine with tail / parakeet-cli", withTail.median, cliRuns.median);
            printRatio("engine without tail / parakeet-cli", withoutTail.median, cliRuns.median);
            printRatio("bare whole call / parakeet-cli", bareWhole.median, cliRuns.median);
        }
    }
}

// Peak memory does not depend on the thread count; fewer threads suffer less from a busy machine.
void reportMemory(const Options& options) {
    const int cores = *std::min_element(options.cores.begin(), options.cores.end());
    std::printf("\nPeak memory: VmHWM of a fresh process (model load with its warm-up, then one "
                "recording captured and transcribed by the engine with the application's "
                "defaults: skip silence and foreground voice isolation on), %d cores (goal: 20 "
                "min <= %.0f MB)\n",
                cores, kMaxPeakMegabytes);
    std::printf("%-17s %8s %12s %9s %9s %9s   (peak MB: min ... max of %d)\n", "audio", "peak MB",
                "/ one chunk", "engine s", "idle MB", "after MB", options.runs);
    double oneChunkPeak = 0;
    for (const double seconds : {30.0, 1200.0}) {
        std::vector<double> peaks;
        std::vector<double> times;
        std::vector<double> idle;
        std::vector<double> after;
        for (int run = 0; run < options.runs; ++run) {
            const CaseResult result = runCaseInChild(
                childArguments(options, QStringLiteral("memory"), seconds, cores, 1));
            peaks.push_back(result.at(QStringLiteral("peak_mb")).front());
            times.push_back(result.at(QStringLiteral("engine")).front());
            idle.push_back(result.at(QStringLiteral("idle_mb")).front());
            after.push_back(result.at(QStringLiteral("after_mb")).front());
        }
        const double peak = median(peaks);
        if (oneChunkPeak == 0)
            oneChunkPeak = peak;
        const bool oneChunk = seconds <= 30;
        std::printf("%-17s %8.0f %12.3f %9.2f %9.0f %9.0f   (%.0f ... %.0f)%s\n",
                    oneChunk ? "30 s (one chunk)" : "20 min (chunked)", peak, peak / oneChunkPeak,
                    median(times), median(idle), median(after),
                    *std::min_element(peaks.begin(), peaks.end()),
                    *std::max_element(peaks.begin(), peaks.end()),
                    !oneChunk && peak > kMaxPeakMegabytes ? "  over the goal" : "");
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
                                  QStringLiteral("n"), QStringLiteral("5"));
    const QCommandLineOption cores(QStringLiteral("cores"), QStringLiteral("core counts to run on"),
                                   QStringLiteral("n,n"), QStringLiteral("8,4"));
    const QCommandLineOption memory(QStringLiteral("no-memory"),
                                    QStringLiteral("skip the peak memory figures"));
    const QCommandLineOption timing(QStringLiteral("no-timing"),
                                    QStringLiteral("skip the time figures"));
    const QCommandLineOption childCase(QStringLiteral("case"), QStringLiteral("(internal)"),
                                       QStringLiteral("bare|engine|cli|memory"));
    const QCommandLineOption seconds(QStringLiteral("seconds"), QStringLiteral("(internal)"),
                                     QStringLiteral("s"));
    parser.addOptions({speech, runs, cores, timing, memory, childCase, seconds});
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
    options.timing = !parser.isSet(timing);
    options.memory = !parser.isSet(memory);
    return options;
}

} // namespace

int main(int argc, char** argv) {
    // As the application does: the peak memory is the one its allocator settings give.
    limitAllocatorArenas();
    QCoreApplication app(argc, argv);
    Options options = parseOptions(app);
    // Each row as soon as it is measured, also into a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    try {
        if (!options.childCase.isEmpty()) {
            endWithParent();
            restrictToCores(options.cores.front());
            if (options.childCase == QLatin1String("bare"))
                runBareCase(options);
            else if (options.childCase == QLatin1String("engine"))
                runEngineCase(options);
            else if (options.childCase == QLatin1String("cli"))
                runCliCase(options);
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
        if (options.timing)
            reportTiming(options);
        if (options.memory)
            reportMemory(options);
        std::printf("\nload average at the end: %s\n", qPrintable(loadAverages()));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
