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

} // namespace parlino
