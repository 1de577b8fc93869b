#pragma once

#include "speech/batch/ParakeetModelProvider.h"
#include "speech/models/ModelStore.h"

#include <optional>

namespace parlino {

// The transducer models of the batch path as whisper.cpp runs them: each generation is one 8-bit
// ggml file of the model store, downloaded (resumably, verified) when missing, checked again
// against its download record and its structure before every load, and loaded with
// ParakeetModel::load. Recognizers are WhisperCppParakeetRecognizer.
//
// The store keeps no state beyond its folder and hub address, so the queries may come from any
// thread; download() needs a thread that runs a Qt event loop.
class WhisperCppParakeetModels final : public ParakeetModelProvider {
public:
    // `threadCount`, when given, replaces the configuration's thread count in every recognizer
    // (tests run the tiny model on one thread: spread over several, its minute graphs spend far
    // more time in the threads' barriers than in computing).
    explicit WhisperCppParakeetModels(ModelStore store,
                                      std::optional<int> threadCount = std::nullopt);

    // The generation's model file.
    QString modelLocation(ParakeetModelVersion version) const override;
    bool hasCompleteModel(ParakeetModelVersion version) const override;
    // A download of the generation's file began and did not finish (it resumes from there).
    bool hasPartialModel(ParakeetModelVersion version) const override;
    // Logs the download's progress in tenths.
    QCoro::Task<QString> download(ParakeetModelVersion version) override;
    // Throws ModelFileError when the file no longer matches its download record or fails the
    // structure check.
    std::shared_ptr<const ParakeetModelSet> load(const QString& location,
                                                 ParakeetModelVersion version) override;
    std::shared_ptr<ParakeetRecognizer>
    initialize(const ParakeetRecognizerConfig& config,
               std::shared_ptr<const ParakeetModelSet> models) override;

private:
    ModelStore m_store;
    std::optional<int> m_threadCount;
};

} // namespace parlino
