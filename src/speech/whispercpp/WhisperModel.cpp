/*
 * Loads a Whisper model file through whisper.cpp and runs recognition on it. load validates the
 * file, routes whisper.cpp's logging and creates a context without decoder state, all inside
 * callRecognizer. transcribe first checks the language and the sample count. It then takes a kept
 * decoder state or makes one and runs whisper_full_with_state with fixed greedy settings and the
 * caller's cancellation token. Finally it turns the segments into a WhisperTranscript. A state is
 * handed back for reuse only after a call completes, and the destructor clears any kept state
 * before it frees the context.
 */
#include "speech/whispercpp/WhisperModel.h"

#include "speech/models/ModelFileValidator.h"
#include "speech/whispercpp/RecognizerCall.h"
#include "speech/whispercpp/WhisperCppLogging.h"

#include <QFile>
#include <QFileInfo>

#include <whisper.h>

#include <algorithm>
#include <climits>

namespace parlino {

namespace {

// Whisper's encoder positions for a full 30 s window.
constexpr int kFullAudioContext = 1500;

// params.language points into `language`'s buffer and abort_callback_user_data points at `token`,
// so both must outlive every use of the returned params; transcribe keeps both on its stack for
// the whole call.
whisper_full_params decodingParams(const QByteArray& language, const WhisperRunOptions& options,
                                   CancellationToken* token) {
    whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    params.n_threads = std::max(1, options.threadCount);
    params.translate = false;
    params.no_context = true;
    params.no_timestamps = false;
    params.single_segment = false;
    params.print_special = false;
    params.print_progress = false;
    params.print_realtime = false;
    params.print_timestamps = false;
    params.token_timestamps = false;
    // Out-of-range values are clamped rather than refused: 2000 becomes 1500 and -5 becomes 0,
    // which whisper.cpp takes as the full context.
    params.audio_ctx = std::clamp(options.audioContext, 0, kFullAudioContext);
    params.language = language.constData();
    // True would return after detecting the language, without transcribing.
    params.detect_language = false;
    params.suppress_blank = false;
    params.temperature = 0.0f;
    params.temperature_inc = 0.2f;
    params.entropy_thold = 2.4f;
    params.logprob_thold = -1.0f;
    params.no_speech_thold = 0.6f;
    params.greedy.best_of = 5;
    // whisper.cpp polls this callback with the token as user data, which is how cancellation stops
    // a running call.
    params.abort_callback = recognizerAbortRequested;
    params.abort_callback_user_data = token;
    return params;
}

} // namespace

std::shared_ptr<const WhisperModel> WhisperModel::load(const QString& path) {
    validateModelFile(path, ModelFamily::whisper);
    routeWhisperCppLogging();
    return callRecognizer("loading the model", [&] {
        whisper_context_params params = whisper_context_default_params();
        // The context runs on the CPU only.
        params.use_gpu = false;
        // The context is created without a decoder state; transcribe takes or creates a state for
        // each call.
        whisper_context* context = whisper_init_from_file_with_params_no_state(
            QFile::encodeName(path).constData(), params);
        if (!context)
            throw Error(QStringLiteral("The Whisper model %1 could not be loaded.")
                            .arg(QFileInfo(path).fileName()));
        // The constructor is private, so the object is built with new here rather than with
        // make_shared.
        return std::shared_ptr<const WhisperModel>(new WhisperModel(context));
    });
}

WhisperModel::WhisperModel(whisper_context* context)
    : m_context(context) {}

WhisperModel::~WhisperModel() {
    m_keptState.clear(); // before the context it belongs to
    whisper_free(m_context);
}

void WhisperModel::StateDeleter::operator()(whisper_state* state) const {
    whisper_free_state(state);
}

bool WhisperModel::isMultilingual() const {
    return whisper_is_multilingual(m_context) != 0;
}

bool WhisperModel::hasTextVocabulary() const {
    // The file lists the tokens from id 0 on; the text tokens end just before end-of-text.
    const whisper_token lastTextToken = whisper_token_eot(m_context) - 1;
    // Any std::exception raised while reading the token's text makes the model count as having no
    // text vocabulary.
    try {
        return lastTextToken >= 0 && !QByteArray(whisper_token_to_str(m_context, lastTextToken))
                                          .startsWith("[_extra_token_");
    } catch (const std::exception&) {
        return false;
    }
}

WhisperTranscript WhisperModel::transcribe(std::span<const float> samples,
                                           const WhisperRunOptions& options) const {
    // The code is trimmed and made Latin-1, so " en " becomes "en"; an empty code means detection.
    QByteArray language = options.language.trimmed().toLatin1();
    if (language.isEmpty())
        language = "auto";
    // The language is checked before the samples, so an unknown code throws even when there are no
    // samples.
    if (language != "auto" && whisper_lang_id(language.constData()) < 0)
        throw Error(
            QStringLiteral("Whisper does not know the language \"%1\".").arg(options.language));
    // No samples give a default transcript: no segments, an empty language and probability 0.
    if (samples.empty())
        return {};
    // whisper.cpp takes the sample count as an int, so longer input is refused rather than
    // truncated.
    if (samples.size() > std::size_t(INT_MAX))
        throw Error(QStringLiteral("The recording is too long to transcribe in one piece."));
    return callRecognizer("transcribing", [&] {
        // A kept state is reused if there is one, else the lambda makes a fresh one; a call that
        // throws before giveBack does not return its state for reuse.
        auto state = m_keptState.take([this] { return whisper_init_state(m_context); });
        if (!state)
            throw Error(QStringLiteral("The Whisper recognizer could not be prepared."));

        // A local copy, so the pointer given to the abort callback stays valid for the whole call.
        CancellationToken token = options.cancellation;
        const CancellableCallScope abortIsNoFault(token);
        // With "auto", the call detects the language on the window's own encoder output and
        // decodes from that same output: one decoder step more than a call given the code
        // (whisper.cpp as patched here; its detection cannot be cut short).
        const whisper_full_params params = decodingParams(language, options, &token);
        const int result = whisper_full_with_state(m_context, state.get(), params, samples.data(),
                                                   int(samples.size()));
        // Cancellation is checked before the result code, so a cancelled call always throws
        // RecognitionCancelledError, even when whisper.cpp also reported a failure.
        if (token.isCancelled())
            throw RecognitionCancelledError();
        if (result != 0)
            throw Error(QStringLiteral("Whisper recognition failed (code %1).").arg(result));

        WhisperTranscript transcript;
        // With "auto" the detected language id is mapped back to its code; otherwise the given
        // code is reported as it stands.
        transcript.language = QString::fromLatin1(
            language == "auto" ? whisper_lang_str(whisper_full_lang_id_from_state(state.get()))
                               : language.constData());
        transcript.languageProbability = whisper_full_lang_prob_from_state(state.get());
        const int count = whisper_full_n_segments_from_state(state.get());
        transcript.segments.reserve(std::size_t(count));
        for (int i = 0; i < count; ++i) {
            // Segment times come in 10 ms units, so a t0 of 123 becomes 1230 ms.
            transcript.segments.push_back(WhisperSegment{
                QString::fromUtf8(whisper_full_get_segment_text_from_state(state.get(), i)),
                whisper_full_get_segment_t0_from_state(state.get(), i) * 10,
                whisper_full_get_segment_t1_from_state(state.get(), i) * 10});
        }
        // Only a state whose call completed is used again.
        m_keptState.giveBack(std::move(state));
        return transcript;
    });
}

} // namespace parlino
