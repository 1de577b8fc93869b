#include "speech/whispercpp/ParakeetModel.h"

#include "speech/models/ModelFileValidator.h"
#include "speech/whispercpp/RecognizerCall.h"
#include "speech/whispercpp/Transcript.h"
#include "speech/whispercpp/WhisperCppLogging.h"

#include <QFile>
#include <QFileInfo>

#include <parakeet.h>

#include <algorithm>
#include <climits>
#include <string>

namespace parlino {

namespace {

// Token times count mel frames of PARAKEET_HOP_LENGTH samples (10 ms).
constexpr std::int64_t kSamplesPerTimeUnit = PARAKEET_HOP_LENGTH;

// The mel frames whisper.cpp computes for `samples` samples (centred windows).
int melFrames(std::size_t samples) {
    return int(samples / PARAKEET_HOP_LENGTH) + 1;
}

// What a token adds to the text: its SentencePiece piece without the word-start mark; "" for a
// control token.
QString tokenText(const char* piece) {
    if (!piece)
        return {};
    const int size = parakeet_token_to_text(piece, /*is_first=*/true, nullptr, 0);
    if (size <= 0)
        return {};
    std::string text(std::size_t(size) + 1, '\0');
    parakeet_token_to_text(piece, /*is_first=*/true, text.data(), size + 1);
    text.resize(std::size_t(size));
    return QString::fromStdString(text);
}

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
        return std::shared_ptr<const ParakeetModel>(new ParakeetModel(context));
    });
}

ParakeetModel::ParakeetModel(parakeet_context* context)
    : m_context(context) {}

ParakeetModel::~ParakeetModel() {
    m_keptState.clear(); // before the context it belongs to
    parakeet_free(m_context);
}

void ParakeetModel::StateDeleter::operator()(parakeet_state* state) const {
    parakeet_free_state(state);
}

void ParakeetModel::run(std::span<const float> samples, const ParakeetRunOptions& options,
                        const std::function<void(parakeet_state*)>& read) const {
    if (samples.size() > std::size_t(INT_MAX))
        throw Error(QStringLiteral("The recording is too long to transcribe in one piece."));
    callRecognizer("transcribing", [&] {
        auto state = m_keptState.take([this] { return parakeet_init_state(m_context); });
        if (!state)
            throw Error(QStringLiteral("The Parakeet recognizer could not be prepared."));
        // Returns at once when the state is sized for this length already.
        if (options.longestCallSamples > 0 &&
            parakeet_state_reserve_encoder(
                m_context, state.get(),
                melFrames(std::min<std::size_t>(options.longestCallSamples, INT_MAX))) != 0)
            throw Error(QStringLiteral("The Parakeet recognizer's memory could not be reserved."));

        parakeet_full_params params = parakeet_full_default_params(PARAKEET_SAMPLING_GREEDY);
        params.n_threads = std::max(1, options.threadCount);
        // Clears the decoder's memory and tokens before the call: the fresh decoder state.
        params.no_context = true;
        CancellationToken token = options.cancellation;
        params.abort_callback = recognizerAbortRequested;
        params.abort_callback_user_data = &token;

        const CancellableCallScope abortIsNoFault(token);
        const int result = parakeet_full_with_state(m_context, state.get(), params, samples.data(),
                                                    int(samples.size()));
        if (token.isCancelled()) {
            // A call cut short leaves the state as fit for the next call as a completed one
            // (which clears the results and the decoder's memory, and builds its graphs anew in
            // the same buffers), and keeping it keeps its encoder sized: a warm-up that a
            // dictation cut short has still made that dictation's memory ready.
            m_keptState.giveBack(std::move(state));
            throw RecognitionCancelledError();
        }
        if (result != 0)
            throw Error(QStringLiteral("Parakeet recognition failed (code %1).").arg(result));
        read(state.get());
        // A state whose call failed is not used again.
        m_keptState.giveBack(std::move(state));
    });
}

QString ParakeetModel::transcribe(std::span<const float> samples,
                                  const ParakeetRunOptions& options) const {
    if (samples.empty())
        return {};
    QStringList texts;
    run(samples, options, [&](parakeet_state* state) {
        const int segments = parakeet_full_n_segments_from_state(state);
        for (int i = 0; i < segments; ++i)
            texts.append(QString::fromUtf8(parakeet_full_get_segment_text_from_state(state, i)));
    });
    return joinSegmentTexts(texts);
}

std::vector<TimedWord> ParakeetModel::recognizeWords(std::span<const float> samples,
                                                     const ParakeetRunOptions& options) const {
    std::vector<TimedWord> words;
    if (samples.empty())
        return words;
    run(samples, options, [&](parakeet_state* state) {
        // A word begins with a token that carries SentencePiece's word-start mark and takes in
        // the tokens up to the next such one (the rest of the word, and punctuation after it).
        bool wordStartPending = false;
        const int segments = parakeet_full_n_segments_from_state(state);
        for (int segment = 0; segment < segments; ++segment) {
            const int tokens = parakeet_full_n_tokens_from_state(state, segment);
            for (int token = 0; token < tokens; ++token) {
                const parakeet_token_data data =
                    parakeet_full_get_token_data_from_state(state, segment, token);
                const QString text = tokenText(
                    parakeet_full_get_token_text_from_state(m_context, state, segment, token));
                if (text.isEmpty()) {
                    // A control token adds nothing; a bare word-start mark starts the next word.
                    wordStartPending = wordStartPending || data.is_word_start;
                    continue;
                }
                const std::int64_t start = data.t0 * kSamplesPerTimeUnit;
                const std::int64_t end = std::max(data.t1, data.t0) * kSamplesPerTimeUnit;
                if (words.empty() || data.is_word_start || wordStartPending) {
                    words.push_back({text, start, end});
                } else {
                    words.back().text += text;
                    words.back().endSample = std::max(words.back().endSample, end);
                }
                wordStartPending = false;
            }
        }
    });
    return words;
}

} // namespace parlino
