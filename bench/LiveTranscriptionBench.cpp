// Live transcription with Whisper large-v3-turbo q8_0 (random weights of the real dimensions):
// speech is played at the pace of real time into the production LiveStreamTranscriber with the
// production decoder, streaming settings and thread count, and the benchmark times from outside
// every decoding and every reported state. It prints every figure per run and as the minimum,
// median and maximum of the runs:
//   - each decoding's real-time factor (decoding time / window) and its time against the step
//     length (the audio that came meanwhile): at most 1 keeps up, the goal is 0.8;
//   - the lag of the live text behind the audio, and whether it rises over the recording;
//   - the time from the stop to the final text, against the goal of 1.5 s: the speech played to
//     its end (the stop comes after its last word), and, in runs of their own, cut in the middle
//     of a word (the speaker presses the shortcut while still speaking), so that the stop has
//     voice to decode up to its moment.
// Each figure for every language asked for (--language: codes, and "auto" for Auto-detect,
// which detects the language once per recording), the languages' runs interleaved, with the
// ratios of Auto-detect to the first code (goal: within 10 %) and the decodings per recording
// that detected the language (goal: one). Then where a decoding's time goes: windows of 2, 5 and 10
// s at the production thread count and at half of it, and the price of one decoder step.
//
// Random weights and the tokens they say: the plain random model says 220 tokens per window and
// fails every temperature fallback (six passes of up to five candidates: a minute and more per
// decoding), which measures nothing a speaker would see. The default model is the "speaking"
// variant (bench/speaking-whisper-decoder.py): every decoding says 3.5 words and a timestamp per
// second of its window, in segments of 2 s, so decodings cost a speaker's decoder steps and the
// transcriber confirms text and stops as with speech. The "terse" variant
// (bench/terse-whisper-decoder.py) says one token per window: a lower bound of the cost; with
// --estimate-speech the figures marked "with speech" add what a speaker's tokens (about 4 a second
// of window, in the decodings after the stop and in the one the stop let finish) would cost at
// the measured price per step.
//
// Make the models once with bench/make-live-bench-model.sh, then, pinned to as many cores as
// threads (the figures of the table are taken so):
//   taskset -c 4-7 build/bench/bench_live_transcription --threads 4 [--model PATH] [--runs N]
//       [--language en,auto] [--wav PATH] [--trace] [--estimate-speech] [--no-breakdown]
//       [--mid-speech-only | --no-mid-speech]
#include "audio/WavFile.h"
#include "common/Error.h"
#include "live/BenchSpeech.h"
#include "live/DecoderStepCost.h"
#include "live/DecodingBreakdown.h"
#include "live/LiveFigures.h"
#include "live/LiveRunLog.h"
#include "shared/FloatWav.h"
#include "speech/live/LiveStreamTranscriber.h"
#include "speech/whispercpp/WhisperCppRecognizer.h"
#include "speech/whispercpp/WhisperCppRecognizerLoader.h"
#include "speech/whispercpp/WhisperModel.h"
#include "speech/whispercpp/WhisperWindowDecoder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>

using namespace parlino;
using namespace parlino::bench;

namespace {

const char* const kDefaultModel = "/var/tmp/parlino-bench-live/whisper-turbo-q8_0-speaking.bin";
constexpr double kDecodePerStepGoal = 0.8;
constexpr double kStopToFinalGoalSeconds = 1.5;
// Auto-detect against a given language.
constexpr double kAutoDetectGoalRatio = 1.10;
// Text tokens and timestamps of ordinary speech (about 2.5 words a second).
constexpr double kSpeechTokensPerSecond = 4.0;

// The load averages of the machine (other work shares its cores).
QString loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

// A language setting of the runs: a code, or nullopt for Auto-detect.
struct Language {
    QString label;
    std::optional<QString> code;
};

struct Run {
    LiveRunFigures figures;
    std::vector<DecodingRecord> decodings;
    double stopAt = 0;
    QString loadBefore;
    QString loadAfter;
};

// Plays the speech into a fresh transcriber as the recognizer builds it, stops it as soon as the
// last sample was captured (the speaker stops right after the last word), and works out the
// figures.
Run runOnce(const std::shared_ptr<LiveWindowDecoder>& decoder, const QString& wavPath,
            const std::shared_ptr<const std::vector<float>>& speechSamples,
            const std::optional<QString>& language) {
    Run run;
    run.loadBefore = loadAverage();
    auto log = std::make_shared<LiveRunLog>(speechSamples);
    auto source = std::make_unique<PacedSpeechSource>(wavPath, log);
    PacedSpeechSource& speech = *source;
    LiveStreamingOptions options = WhisperCppRecognizer::streamingOptions();
    options.language = language;
    LiveStreamTranscriber transcriber(
        std::make_shared<TimedWindowDecoder>(decoder, log), std::move(source), options,
        [log](const WhisperStreamingState& state) { log->addState(state); });
    transcriber.start();
    speech.waitUntilDelivered();
    const double stopAt = log->now();
    transcriber.stop();
    const double finalAt = log->now();
    run.figures = liveRunFigures(*log, stopAt, finalAt);
    run.decodings = log->decodings();
    run.stopAt = stopAt;
    run.loadAfter = loadAverage();
    return run;
}

void printRow(const char* name, const std::vector<Run>& runs,
              const std::function<double(const LiveRunFigures&)>& figure, const char* goal = "",
              double goalValue = 0) {
    std::printf("%-50s", name);
    std::vector<double> values;
    for (const auto& run : runs) {
        values.push_back(figure(run.figures));
        std::printf(" %7.2f", values.back());
    }
    const double middle = median(values);
    std::printf(" | %7.2f %7.2f %7.2f", minimum(values), middle, maximum(values));
    if (goalValue > 0)
        std::printf("  %s: median %.2f x goal", goal, middle / goalValue);
    else
        std::printf("  %s", goal);
    std::printf("\n");
}

void printRuns(const std::vector<Run>& runs, const std::vector<Run>& midSpeech, double stepMs,
               bool estimateSpeech) {
    std::printf("\n%-50s", "figure (per run, then over the runs)");
    for (std::size_t i = 0; i < std::max(runs.size(), midSpeech.size()); ++i)
        std::printf("   run %zu", i + 1);
    std::printf(" |     min  median     max\n");
    using F = LiveRunFigures;
    const double speechSecondsPerWindowSecond = kSpeechTokensPerSecond * stepMs / 1000.0;
    if (!runs.empty()) {
        printRow("decodings while speaking", runs, [](const F& f) { return f.decodings; });
        printRow("  window length, median (s)", runs,
                 [](const F& f) { return f.medianWindowSeconds; });
        printRow("  window length, max (s)", runs, [](const F& f) { return f.maxWindowSeconds; });
        printRow("  audio_ctx, median", runs, [](const F& f) { return f.medianAudioContext; });
        printRow("  decoding time, median (s)", runs,
                 [](const F& f) { return f.medianDecodeSeconds; });
        printRow("  decoding time, max (s)", runs, [](const F& f) { return f.maxDecodeSeconds; });
        printRow("  real-time factor (decoding / window), median", runs,
                 [](const F& f) { return f.medianRealTimeFactor; });
        printRow("  real-time factor, max", runs, [](const F& f) { return f.maxRealTimeFactor; });
        if (estimateSpeech)
            printRow(
                "  real-time factor with speech, median", runs,
                [&](const F& f) { return f.medianRealTimeFactor + speechSecondsPerWindowSecond; },
                "(estimate)");
        printRow(
            "  decoding / step length, median", runs,
            [](const F& f) { return f.medianDecodePerStep; }, "goal 0.8", kDecodePerStepGoal);
        printRow("  decoding / step length, max", runs,
                 [](const F& f) { return f.maxDecodePerStep; });
        printRow(
            "  characters per second of window", runs,
            [](const F& f) { return f.charactersPerWindowSecond; }, "(speech: about 15)");
        printRow("lag of the live text, median (s of audio)", runs,
                 [](const F& f) { return f.medianLag; });
        printRow("lag of the live text, max (s)", runs, [](const F& f) { return f.maxLag; });
        printRow("lag when new text appears, median (s)", runs,
                 [](const F& f) { return f.medianLagAtNewText; });
        printRow("lag when new text appears, max (s)", runs,
                 [](const F& f) { return f.maxLagAtNewText; });
        printRow(
            "lag, last third / first third", runs, [](const F& f) { return f.lagTrend; },
            "about 1 keeps up; rising falls behind");
        printRow(
            "decodings that detected the language", runs,
            [](const F& f) { return f.languageDetections; }, "goal 1 with auto");
        printRow("decodings after the stop", runs, [](const F& f) { return f.finalDecodings; });
        printRow("  their windows (s)", runs, [](const F& f) { return f.finalWindowSeconds; });
        printRow("  their time (s)", runs, [](const F& f) { return f.finalDecodeSeconds; });
        printRow("decoding running at the stop: window (s)", runs,
                 [](const F& f) { return f.runningAtStopWindowSeconds; });
        printRow("  returned after the stop (s)", runs,
                 [](const F& f) { return f.runningAtStopRemainingSeconds; });
        printRow(
            "stop to final text (s)", runs, [](const F& f) { return f.stopToFinalSeconds; },
            "goal 1.5 s", kStopToFinalGoalSeconds);
        if (estimateSpeech)
            printRow(
                "stop to final text with speech (s, estimate)", runs,
                [&](const F& f) {
                    return f.stopToFinalSeconds +
                           (f.finalWindowSeconds + f.runningAtStopWindowSeconds) *
                               speechSecondsPerWindowSecond;
                },
                "goal 1.5 s", kStopToFinalGoalSeconds);
    }
    if (!midSpeech.empty()) {
        std::printf("stopped mid-speech (runs of their own, cut in a word):\n");
        printRow("  speech played until the stop (s)", midSpeech,
                 [](const F& f) { return f.speechSeconds; });
        printRow(
            "  decodings that detected the language", midSpeech,
            [](const F& f) { return f.languageDetections; }, "goal 1 with auto");
        printRow("  decodings after the stop", midSpeech,
                 [](const F& f) { return f.finalDecodings; });
        printRow("  their windows (s)", midSpeech, [](const F& f) { return f.finalWindowSeconds; });
        printRow("  decoding running at the stop: window (s)", midSpeech,
                 [](const F& f) { return f.runningAtStopWindowSeconds; });
        printRow(
            "  stop to final text (s)", midSpeech, [](const F& f) { return f.stopToFinalSeconds; },
            "goal 1.5 s", kStopToFinalGoalSeconds);
    }
    std::printf("\nload averages (1, 5, 15 min) before / after each run:");
    for (const auto& run : runs)
        std::printf("  [%s / %s]", qPrintable(run.loadBefore), qPrintable(run.loadAfter));
    for (const auto& run : midSpeech)
        std::printf("  [%s / %s]", qPrintable(run.loadBefore), qPrintable(run.loadAfter));
    std::printf("\n");
}

// Every decoding of a run, for a look at how the window moved.
void printTrace(const Run& run) {
    std::printf("  stop at %.2f s\n", run.stopAt);
    for (const auto& decoding : run.decodings)
        std::printf("  decoding at %6.2f s: window %5.2f s (audio_ctx %4d) up to %6.2f s of audio "
                    "(%6.2f s captured), %5.2f s%s, %d characters%s\n",
                    decoding.calledAt, decoding.windowSeconds, decoding.audioContext,
                    decoding.windowEnd, decoding.capturedAtCall,
                    decoding.returnedAt - decoding.calledAt,
                    decoding.failed ? " (failed or cancelled)" : "", decoding.characters,
                    decoding.detectedLanguage
                        ? qPrintable(QStringLiteral(", detected the language (p %1)")
                                         .arg(decoding.languageProbability, 0, 'f', 2))
                        : "");
}

// `speech` cut in the middle of the first clearly voiced 100 ms block at or after `fraction` of
// it (a block at least a third as loud as the loudest), so that the speaker is still speaking
// when the stop comes.
std::vector<float> cutInVoice(const std::vector<float>& speech, double fraction) {
    constexpr std::size_t kBlock = 1600;
    const auto level = [&](std::size_t start) {
        double sum = 0;
        const std::size_t end = std::min(speech.size(), start + kBlock);
        for (std::size_t i = start; i < end; ++i)
            sum += double(speech[i]) * speech[i];
        return end > start ? std::sqrt(sum / double(end - start)) : 0.0;
    };
    double loudest = 0;
    for (std::size_t start = 0; start < speech.size(); start += kBlock)
        loudest = std::max(loudest, level(start));
    std::size_t start = std::size_t(fraction * double(speech.size())) / kBlock * kBlock;
    while (start + kBlock < speech.size() && level(start) < loudest / 3)
        start += kBlock;
    return std::vector<float>(speech.begin(),
                              speech.begin() +
                                  std::ptrdiff_t(std::min(speech.size(), start + kBlock / 2)));
}

// One row of medians over the runs for each language, and the ratio of Auto-detect's to the
// first given code's.
void printLanguageRatios(const std::vector<Language>& languages,
                         const std::vector<std::vector<Run>>& runs,
                         const std::vector<std::vector<Run>>& midSpeech) {
    std::size_t automatic = languages.size();
    std::size_t given = languages.size();
    for (std::size_t i = 0; i < languages.size(); ++i) {
        if (!languages[i].code && automatic == languages.size())
            automatic = i;
        if (languages[i].code && given == languages.size())
            given = i;
    }
    if (automatic == languages.size() || given == languages.size())
        return;
    using F = LiveRunFigures;
    const auto valuesOf = [](const std::vector<Run>& of, auto figure) {
        std::vector<double> values;
        for (const auto& run : of)
            values.push_back(double(run.figures.*figure));
        return values;
    };
    std::printf(
        "\nAuto-detect against %s (medians over the runs, min-max in brackets; goal: at most "
        "%.2f x)\n",
        qPrintable(languages[given].label), kAutoDetectGoalRatio);
    const auto row = [&](const char* name, const std::vector<std::vector<Run>>& of, auto figure,
                         bool ratio = true) {
        if (of[automatic].empty() || of[given].empty())
            return;
        const auto automaticValues = valuesOf(of[automatic], figure);
        const auto givenValues = valuesOf(of[given], figure);
        const double automaticValue = median(automaticValues);
        const double givenValue = median(givenValues);
        std::printf("%-44s %6.2f [%5.2f-%5.2f] %6.2f [%5.2f-%5.2f]", name, automaticValue,
                    minimum(automaticValues), maximum(automaticValues), givenValue,
                    minimum(givenValues), maximum(givenValues));
        if (ratio) {
            const double value = givenValue > 0 ? automaticValue / givenValue : 0;
            std::printf("   %5.2f x%s", value,
                        value > kAutoDetectGoalRatio ? "  over the goal" : "");
        }
        std::printf("  (n %zu, %zu)\n", automaticValues.size(), givenValues.size());
    };
    std::printf("%-44s %21s %21s\n", "", "auto", qPrintable(languages[given].label));
    row("decoding time, median (s)", runs, &F::medianDecodeSeconds);
    row("decoding / step length, median", runs, &F::medianDecodePerStep);
    row("lag of the live text, median (s)", runs, &F::medianLag);
    row("lag of the live text, max (s)", runs, &F::maxLag);
    row("stop to final text, end of the speech (s)", runs, &F::stopToFinalSeconds);
    row("detecting decodings per recording", runs, &F::languageDetections, false);
    row("stop to final text, mid-speech (s)", midSpeech, &F::stopToFinalSeconds);
    row("detecting decodings per recording, mid-speech", midSpeech, &F::languageDetections, false);
}

void printBreakdown(const std::vector<WindowCost>& costs, const std::vector<StepCost>& steps) {
    std::printf("\nwhere a decoding's time goes (production decoder, median of 3; load %s)\n",
                qPrintable(loadAverage()));
    std::printf("%8s %9s %7s %10s %16s %30s\n", "window", "audio_ctx", "threads", "decoding",
                "real-time factor", "with speech (estimate): RTF");
    for (const auto& cost : costs) {
        double stepMs = 0;
        for (const auto& step : steps) {
            if (step.threadCount == cost.threadCount)
                stepMs = step.stepMilliseconds;
        }
        const double withSpeech =
            cost.decodeSeconds + cost.windowSeconds * kSpeechTokensPerSecond * stepMs / 1000.0;
        std::printf("%7.1fs %9d %7d %9.2fs %16.2f %22.2fs: %5.2f\n", cost.windowSeconds,
                    cost.audioContext, cost.threadCount, cost.decodeSeconds,
                    cost.decodeSeconds / cost.windowSeconds, withSpeech,
                    withSpeech / cost.windowSeconds);
    }
    for (const auto& step : steps)
        std::printf("one decoder step (one token, bare whisper.cpp) on %d threads: %.1f ms\n",
                    step.threadCount, step.stepMilliseconds);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Figures only: the transcriber's and whisper.cpp's log lines would interleave with them.
    QLoggingCategory::setFilterRules(QStringLiteral("com.parlino.app.*.debug=false\n"
                                                    "com.parlino.app.*.info=false"));

    QCommandLineParser parser;
    parser.addOption({"model", "Whisper model file.", "path", QString::fromUtf8(kDefaultModel)});
    parser.addOption({"runs", "Runs of the speech.", "n", "3"});
    parser.addOption({"threads", "Compute threads of each decoding (default: the application's).",
                      "n", QString::number(recognitionThreadCount())});
    parser.addOption({"language",
                      "Languages to run, comma-separated: codes, and auto for Auto-detect.",
                      "codes", "en,auto"});
    parser.addOption({"wav", "16 kHz speech to play instead of the generated one.", "path"});
    parser.addOption({"no-mid-speech", "Leave out the runs stopped in the middle of a word."});
    parser.addOption({"mid-speech-only", "Only the runs stopped in the middle of a word."});
    parser.addOption({"trace", "Print every decoding of every run."});
    parser.addOption(
        {"estimate-speech", "Add the estimated cost of a speaker's tokens (for the terse model)."});
    parser.addOption({"no-breakdown", "Leave out where a decoding's time goes."});
    parser.addHelpOption();
    parser.process(app);
    const QString modelPath = parser.value("model");
    const int runCount = std::max(1, parser.value("runs").toInt());
    const int threads = std::max(1, parser.value("threads").toInt());
    std::vector<Language> languages;
    for (const QString& value : parser.value("language").split(QLatin1Char(','))) {
        const QString code = value.trimmed();
        if (code == QLatin1String("auto"))
            languages.push_back({QStringLiteral("auto"), std::nullopt});
        else if (!code.isEmpty())
            languages.push_back({code, code});
    }
    if (languages.empty())
        languages.push_back({QStringLiteral("en"), QStringLiteral("en")});
    // The warm-up and the breakdown decode in the first given language.
    std::optional<QString> firstCode;
    for (const auto& language : languages) {
        if (language.code && !firstCode)
            firstCode = language.code;
    }

    if (!QFileInfo::exists(modelPath)) {
        std::fprintf(stderr, "no model at %s: make it with bench/make-live-bench-model.sh\n",
                     qPrintable(modelPath));
        return 1;
    }
    try {
        QTemporaryDir dir;
        QString wavPath = parser.value("wav");
        if (wavPath.isEmpty()) {
            wavPath = dir.filePath(QStringLiteral("speech.wav"));
            writeSpeechWav(wavPath);
        }

        LiveRunLog clock;
        const auto model = WhisperModel::load(modelPath);
        const double loadSeconds = clock.now();
        auto decoder = std::make_shared<WhisperWindowDecoder>(model, threads);
        // The first decoding after a load is slower; the application's loader warms up too.
        const std::vector<float> second(16000, 0.0f);
        const double warmUpBegin = clock.now();
        decoder->decode(second, liveAudioContext(second.size()),
                        firstCode.value_or(QStringLiteral("en")), {});
        const double warmUpSeconds = clock.now() - warmUpBegin;

        std::printf("live transcription: %s, %d threads, languages %s; load %s\n",
                    qPrintable(QFileInfo(modelPath).fileName()), threads,
                    qPrintable(parser.value("language")), qPrintable(loadAverage()));
        std::printf(
            "model load %.2f s, warm-up decoding of 1 s %.2f s; speech played at 1x in 20 ms "
            "deliveries, stopped at its last sample\n",
            loadSeconds, warmUpSeconds);
        std::fflush(stdout);

        const auto speech = std::make_shared<const std::vector<float>>(readWavFile(wavPath));
        const std::vector<int> threadCounts{threads, std::max(1, threads / 2)};
        const bool estimateSpeech = parser.isSet("estimate-speech");
        const bool breakdown = !parser.isSet("no-breakdown");
        std::vector<StepCost> steps;
        if (estimateSpeech || breakdown) {
            for (const int count : threadCounts)
                steps.push_back({count, decoderStepMilliseconds(modelPath, count, 10.0)});
        }
        const double stepMs = steps.empty() ? 0.0 : steps.front().stepMilliseconds;
        // The speech cut at a different place for each run, from a third to two thirds in.
        std::vector<QString> cuts;
        if (!parser.isSet("no-mid-speech")) {
            for (int i = 0; i < runCount; ++i) {
                cuts.push_back(dir.filePath(QStringLiteral("cut-%1.wav").arg(i)));
                writeFloatWav(cuts.back(), cutInVoice(*speech, 1.0 / 3.0 + i / (3.0 * runCount)));
            }
        }
        // Interleaved, so that the languages share the machine's ups and downs: each run plays
        // the whole speech and then its cut in every language, the languages' order turned
        // around from one run to the next.
        std::vector<std::vector<Run>> allRuns(languages.size());
        std::vector<std::vector<Run>> allMidSpeech(languages.size());
        const bool fullSpeech = !parser.isSet("mid-speech-only");
        const bool trace = parser.isSet("trace");
        const auto report = [&](const char* what, int run, const Language& language,
                                const Run& result) {
            std::printf("run %d %s, %s: %.1f s of speech, stop to final text %.2f s, %d detecting "
                        "decodings, load %s\n",
                        run, what, qPrintable(language.label), result.figures.speechSeconds,
                        result.figures.stopToFinalSeconds, result.figures.languageDetections,
                        qPrintable(result.loadAfter));
            if (trace)
                printTrace(result);
            std::fflush(stdout);
        };
        for (int i = 0; i < runCount; ++i) {
            std::vector<std::size_t> order(languages.size());
            for (std::size_t k = 0; k < order.size(); ++k)
                order[k] = i % 2 == 0 ? k : order.size() - 1 - k;
            for (const std::size_t k : order) {
                if (!fullSpeech)
                    continue;
                allRuns[k].push_back(runOnce(decoder, wavPath, speech, languages[k].code));
                report("(whole speech)", i + 1, languages[k], allRuns[k].back());
            }
            if (i >= int(cuts.size()))
                continue;
            for (const std::size_t k : order) {
                allMidSpeech[k].push_back(
                    runOnce(decoder, cuts[std::size_t(i)], speech, languages[k].code));
                report("stopped mid-speech", i + 1, languages[k], allMidSpeech[k].back());
            }
        }
        for (std::size_t k = 0; k < languages.size(); ++k) {
            std::printf("\n=== language %s ===\n", qPrintable(languages[k].label));
            printRuns(allRuns[k], allMidSpeech[k], stepMs, estimateSpeech);
        }
        printLanguageRatios(languages, allRuns, allMidSpeech);
        if (breakdown)
            printBreakdown(windowCosts(model, *speech, {2.0, 5.0, 10.0}, threadCounts, firstCode),
                           steps);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "benchmark failed: %s\n", qPrintable(describeError(error)));
        return 1;
    }
    return 0;
}
