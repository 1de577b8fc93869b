/*
 * Loads a Parakeet model file into a context that runs on the CPU, and runs greedy recognition on
 * float samples with it. The context stays as loaded; each transcribe call builds its own state on
 * it, runs it with the caller's thread count and cancellation token, and joins the segment texts
 * into one result.
 */
#include "speech/ParakeetModel.h"

#include "speech/ModelFileValidator.h"
#include "speech/RecognizerCall.h"
#include "speech/Transcript.h"
#include "speech/WhisperCppLogging.h"

#include <QFile>
#include <QFileInfo>

#include <parakeet.h>

#include <algorithm>
#include <climits>

namespace parlino {

namespace {

struct StateDeleter {
    void operator()(parakeet_state* state) const { parakeet_free_state(state); }
};

} // namespace

std::shared_ptr<const ParakeetModel> ParakeetModel::load(const QString& path) {
    validateModelFile(path, ModelFamily::parakeet);
    routeWhisperCppLogging();
    return callRecognizer("loading the model", [&] {
        parakeet_context_params params = parakeet_context_default_params();
        params.use_gpu = false;
        parakeet_context* context = parakeet_init_from_file_with_params_no_state(
            QFile::encodeName(path).constData(), params);
        if (!context)
            throw Error(QStringLiteral("The Parakeet model %1 could not be loaded.")
                            .arg(QFileInfo(path).fileName()));
        // From here the model object owns the context, and its destructor frees it.
        return std::shared_ptr<const ParakeetModel>(new ParakeetModel(context));
    });
}

ParakeetModel::ParakeetModel(parakeet_context* context)
    : m_context(context) {}

ParakeetModel::~ParakeetModel() {
    parakeet_free(m_context);
}

QString ParakeetModel::transcribe(std::span<const float> samples,
                                  const ParakeetRunOptions& options) const {
    if (samples.empty())
        return {};
    // The sample count is handed to the library as an int, so larger recordings are refused before
    // any work.
    if (samples.size() > std::size_t(INT_MAX))
        throw Error(QStringLiteral("The recording is too long to transcribe in one piece."));
    return callRecognizer("transcribing", [&] {
        // A fresh state for each call, freed when the lambda returns or throws.
        std::unique_ptr<parakeet_state, StateDeleter> state(parakeet_init_state(m_context));
        if (!state)
            throw Error(QStringLiteral("The Parakeet recognizer could not be prepared."));

        parakeet_full_params params = parakeet_full_default_params(PARAKEET_SAMPLING_GREEDY);
        // A thread count of 0 or less becomes 1.
        params.n_threads = std::max(1, options.threadCount);
        params.no_context = true;
        // A local token whose address the abort callback receives; it lives until the recognition
        // call below has returned.
        CancellationToken token = options.cancellation;
        params.abort_callback = recognizerAbortRequested;
        params.abort_callback_user_data = &token;

        const int result = parakeet_full_with_state(m_context, state.get(), params, samples.data(),
                                                    int(samples.size()));
        // Checked before the result code, so a cancelled run throws the cancellation error even
        // when the library also reports a failure.
        if (token.isCancelled())
            throw RecognitionCancelledError();
        if (result != 0)
            throw Error(QStringLiteral("Parakeet recognition failed (code %1).").arg(result));

        QStringList texts;
        const int segments = parakeet_full_n_segments_from_state(state.get());
        for (int i = 0; i < segments; ++i)
            texts.append(
                QString::fromUtf8(parakeet_full_get_segment_text_from_state(state.get(), i)));
        return joinSegmentTexts(texts);
    });
}

} // namespace parlino
