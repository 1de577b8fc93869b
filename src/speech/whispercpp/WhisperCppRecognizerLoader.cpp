/*
 * Builds the loader that turns a model location into a ready WhisperCppRecognizer. The loader
 * resolves a catalogue file's path through the store's verification and loads the model. When the
 * model has its vocabulary, it decodes one second of silence before logging the elapsed time and
 * wrapping the model. The store, audio factory and thread count are captured by value.
 */
#include "speech/whispercpp/WhisperCppRecognizerLoader.h"

#include "speech/RecognitionThreads.h"
#include "speech/SpeechLogging.h"
#include "speech/models/ModelCatalogue.h"
#include "speech/whispercpp/WhisperCppRecognizer.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace parlino {

namespace {

// The store's check when the path is where it keeps a catalogue model, else the path as given
// (a model placed by hand elsewhere; WhisperModel::load still checks its structure).
QString checkedModelPath(const ModelStore& store, const QString& location) {
    const QFileInfo given(location);
    for (const ModelInfo& info : catalogue::availableModels()) {
        // Comparing QFileInfo objects matches the same file under a different path spelling, and
        // only Whisper entries of the catalogue are tried.
        if (info.engine == EngineType::whisper && given == QFileInfo(store.filePath(info.id)))
            return store.verifiedPath(info.id);
    }
    return location;
}

void warmUp(const WhisperModel& model, int threadCount) {
    // One second of zeros at the model's rate (kSampleRate samples), decoded in English with the
    // live audio context for that length.
    const std::vector<float> silence(WhisperModel::kSampleRate, 0.0f);
    model.transcribe(silence, {.language = QStringLiteral("en"),
                               .audioContext = liveAudioContext(silence.size()),
                               .threadCount = threadCount});
}

} // namespace

WhisperRecognizerLoader makeWhisperRecognizerLoader(ModelStore store,
                                                    LiveAudioSourceFactory makeAudioSource,
                                                    int threadCount) {
    // A thread count below 1 is raised to 1, so 0 or -2 both give 1.
    threadCount = std::max(1, threadCount);
    return [store = std::move(store), makeAudioSource = std::move(makeAudioSource),
            threadCount](const QString& location) -> std::shared_ptr<WhisperRecognizer> {
        QElapsedTimer timer;
        timer.start();
        const QString path = checkedModelPath(store, location);
        const auto model = WhisperModel::load(path);
        if (model->hasTextVocabulary())
            warmUp(*model, threadCount);
        qCInfo(lcRecognizer, "Whisper model %s ready in %lld ms (%d threads)",
               qUtf8Printable(QFileInfo(path).fileName()), timer.elapsed(), threadCount);
        return std::make_shared<WhisperCppRecognizer>(model, makeAudioSource, threadCount);
    };
}

} // namespace parlino
