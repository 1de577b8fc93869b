/*
 * Serves Parakeet generations from the model store. Each generation maps to a catalogue id, and
 * that id's store file is queried, downloaded with progress logged, verified and loaded. A loaded
 * model is wrapped in a private ParakeetModelSet subclass. initialize accepts only sets of that
 * subclass, so every recognizer it makes runs on a ParakeetModel this class loaded, with the
 * optional thread count overriding the configuration's.
 */
#include "speech/whispercpp/WhisperCppParakeetModels.h"

#include "common/Error.h"
#include "speech/SpeechLogging.h"
#include "speech/whispercpp/ParakeetModel.h"
#include "speech/whispercpp/WhisperCppParakeetRecognizer.h"

#include <algorithm>
#include <cmath>

namespace parlino {

namespace {

// The catalogue id of the generation's model.
QString catalogueId(ParakeetModelVersion version) {
    for (const ModelInfo& info : catalogue::availableModels()) {
        if (info.parakeetVersion == version)
            return info.id;
    }
    return {};
}

class LoadedParakeetModel final : public ParakeetModelSet {
public:
    explicit LoadedParakeetModel(std::shared_ptr<const ParakeetModel> model)
        : model(std::move(model)) {}

    const std::shared_ptr<const ParakeetModel> model;
};

} // namespace

WhisperCppParakeetModels::WhisperCppParakeetModels(ModelStore store, std::optional<int> threadCount)
    : m_store(std::move(store))
    , m_threadCount(threadCount) {}

QString WhisperCppParakeetModels::modelLocation(ParakeetModelVersion version) const {
    return m_store.filePath(catalogueId(version));
}

bool WhisperCppParakeetModels::hasCompleteModel(ParakeetModelVersion version) const {
    return m_store.isInstalled(catalogueId(version));
}

bool WhisperCppParakeetModels::hasPartialModel(ParakeetModelVersion version) const {
    return m_store.hasPartialDownload(catalogueId(version));
}

QCoro::Task<QString> WhisperCppParakeetModels::download(ParakeetModelVersion version) {
    const QString id = catalogueId(version);
    // Called on the downloading thread only.
    auto loggedTenths = std::make_shared<int>(0);
    auto logProgress = [id, loggedTenths](double fraction) {
        const int tenths = int(std::floor(std::clamp(fraction, 0.0, 1.0) * 10));
        if (tenths <= *loggedTenths)
            return;
        *loggedTenths = tenths;
        qCInfo(lcModelStore, "Model %s: %d%% downloaded", qUtf8Printable(id), tenths * 10);
    };
    co_return co_await m_store.download(id, logProgress);
}

std::shared_ptr<const ParakeetModelSet>
WhisperCppParakeetModels::load(const QString& location, ParakeetModelVersion version) {
    const QString id = catalogueId(version);
    // Only the store's own path for this generation is accepted, because loading goes through the
    // store's verification of that file.
    if (location != m_store.filePath(id))
        throw Error(QStringLiteral("The Parakeet model is expected at %1, not at %2.")
                        .arg(m_store.filePath(id), location));
    return std::make_shared<LoadedParakeetModel>(ParakeetModel::load(m_store.verifiedPath(id)));
}

std::shared_ptr<ParakeetRecognizer>
WhisperCppParakeetModels::initialize(const ParakeetRecognizerConfig& config,
                                     std::shared_ptr<const ParakeetModelSet> models) {
    // A set made by another provider casts to null, since it carries no ParakeetModel this class
    // can use.
    const auto* loaded = dynamic_cast<const LoadedParakeetModel*>(models.get());
    if (!loaded)
        throw Error(QStringLiteral("The Parakeet model was not loaded by this component."));
    ParakeetRecognizerConfig effective = config;
    if (m_threadCount)
        effective.threadCount = *m_threadCount;
    return std::make_shared<WhisperCppParakeetRecognizer>(loaded->model, effective);
}

} // namespace parlino
