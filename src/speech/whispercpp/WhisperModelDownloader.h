#pragma once

#include "speech/live/WhisperRecognizer.h"
#include "speech/models/ModelStore.h"

#include <QString>

#include <memory>
#include <optional>

namespace parlino {

// The catalogue id of the Whisper model that the catalogue lists as `variant` of the model
// repository `repository`; nothing when it lists none.
std::optional<QString> whisperCatalogueId(const QString& variant, const QString& repository);

// The downloader of Whisper models into `store`: the catalogue model named by the variant and
// repository is downloaded unless it is installed already, and the path of its ggml file is
// returned (what the loader of speech/WhisperCppRecognizerLoader.h takes). Progress is the
// completed fraction. Throws Error "Unknown model" for a pair the catalogue does not list, and
// the store's ModelDownloadError.
WhisperModelDownloader makeWhisperModelDownloader(std::shared_ptr<ModelStore> store);

// Finds the catalogue model named by the variant and repository in `store` when its file is
// installed (ModelStore::isInstalled: a file placed by hand has no download record), and returns
// its path as the downloader would; nothing for a pair the catalogue does not list. Whether the
// file is a usable model is the loader's check.
InstalledWhisperModelFinder makeInstalledWhisperModelFinder(ModelStore store);

} // namespace parlino
