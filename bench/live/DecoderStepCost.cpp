/*
 * Times whisper.cpp's text decoder directly. It loads the model on the CPU and decodes the same
 * silence four times with greedy sampling and no context, timestamps or temperature fallback.
 * After each run it reads decode_ms from the context's timings, then returns the median of the
 * last three.
 */
#include "live/DecoderStepCost.h"

#include "common/Error.h"
#include "live/LiveFigures.h"
#include "speech/live/LiveStreamTranscriber.h"

#include <QFile>

#include <whisper.h>

#include <memory>
#include <vector>

namespace parlino::bench {

namespace {

// Lets the unique_ptr free the context on every exit, the throws below included.
struct ContextDeleter {
    void operator()(whisper_context* context) const { whisper_free(context); }
};

} // namespace

double decoderStepMilliseconds(const QString& path, int threadCount, double seconds) {
    whisper_context_params contextParams = whisper_context_default_params();
    contextParams.use_gpu = false;
    // With its default state: whisper.cpp keeps its timings there.
    std::unique_ptr<whisper_context, ContextDeleter> context(
        whisper_init_from_file_with_params(QFile::encodeName(path).constData(), contextParams));
    if (!context)
        throw Error(QStringLiteral("whisper.cpp could not load %1").arg(path));

    // At 16 kHz, 2.5 s gives 40000 samples.
    const std::vector<float> silence(std::size_t(seconds * 16000), 0.0f);
    whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    params.n_threads = threadCount;
    params.no_context = true;
    params.no_timestamps = true;
    params.temperature_inc = 0.0f;
    // Enough steps for a steady figure, few enough to stay quick on a busy machine.
    params.max_tokens = 48;
    params.language = "en";
    // The audio context comes from liveAudioContext for this length, as windowCosts also uses it.
    params.audio_ctx = liveAudioContext(silence.size());
    params.print_progress = false;
    params.print_realtime = false;
    params.print_timestamps = false;
    std::vector<double> steps;
    for (int run = 0; run < 4; ++run) {
        // Reset before each run so that decode_ms holds only that run's decoding.
        whisper_reset_timings(context.get());
        if (whisper_full(context.get(), params, silence.data(), int(silence.size())) != 0)
            throw Error(QStringLiteral("whisper.cpp could not decode"));
        std::unique_ptr<whisper_timings> timings(whisper_get_timings(context.get()));
        if (!timings)
            throw Error(QStringLiteral("whisper.cpp kept no timings"));
        // The first run warms up.
        if (run > 0)
            steps.push_back(timings->decode_ms);
    }
    return median(steps);
}

} // namespace parlino::bench
