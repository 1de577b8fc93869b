/*
 * Maps a Whisper variant and repository pair to a catalogue id and builds two callables on that
 * lookup. The downloader runs a coroutine that downloads through a shared ModelStore. The finder
 * returns the file path of a model that is already installed. Both resolve the id the same way, by
 * scanning the catalogue.
 */
#include "speech/whispercpp/WhisperModelDownloader.h"

#include "common/Error.h"
#include "speech/models/ModelCatalogue.h"

namespace parlino {

namespace {

// A coroutine of its own, so that the store lives in its frame for the whole download.
QCoro::Task<QString> downloadWhisperModel(std::shared_ptr<ModelStore> store, QString variant,
                                          QString repository,
                                          std::function<void(double)> progress) {
    // Because this throw happens inside the coroutine, the error reaches the caller when the task
    // is awaited.
    const auto id = whisperCatalogueId(variant, repository);
    if (!id)
        throw Error(QStringLiteral("Unknown model"));
    co_return co_await store->download(*id, std::move(progress));
}

} // namespace

std::optional<QString> whisperCatalogueId(const QString& variant, const QString& repository) {
    // The first entry whose engine, variant and repository all match wins; entries of other
    // engines are skipped.
    for (const ModelInfo& info : catalogue::availableModels()) {
        if (info.engine == EngineType::whisper && info.variant == variant &&
            info.repo == repository)
            return info.id;
    }
    return std::nullopt;
}

WhisperModelDownloader makeWhisperModelDownloader(std::shared_ptr<ModelStore> store) {
    // The lambda shares ownership of the store, and each call hands a copy of that pointer to a
    // new coroutine frame.
    return [store = std::move(store)](QString variant, QString repository,
                                      std::function<void(double)> progress) {
        return downloadWhisperModel(store, std::move(variant), std::move(repository),
                                    std::move(progress));
    };
}

InstalledWhisperModelFinder makeInstalledWhisperModelFinder(ModelStore store) {
    // The finder holds its own copy of the store, taken by value.
    return [store = std::move(store)](const QString& variant,
                                      const QString& repository) -> std::optional<QString> {
        const auto id = whisperCatalogueId(variant, repository);
        // A pair the catalogue lists but whose model is not installed also gives nothing.
        if (!id || !store.isInstalled(*id))
            return std::nullopt;
        return store.filePath(*id);
    };
}

} // namespace parlino
