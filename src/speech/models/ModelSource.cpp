/*
 * Maps catalogue ids to the hub repository and file name of their ggml models, and builds a file's
 * download address. A lookup table built on first use serves modelSource. modelHubBaseUrl chooses
 * the hub from the environment or falls back to the public one. modelFileUrl joins that base with
 * a source's repository and file name.
 */
#include "speech/models/ModelSource.h"

#include "speech/SpeechLogging.h"

#include <QHash>

namespace parlino {

namespace {

const char* const kBaseUrlVariable = "PARLINO_MODEL_BASE_URL";
const char* const kDefaultHubUrl = "https://huggingface.co";

const QString kParakeetRepository = QStringLiteral("ggml-org/parakeet-GGUF");
const QString kWhisperRepository = QStringLiteral("ggerganov/whisper.cpp");

// The 8-bit Parakeet models, and the quantised Whisper models other whisper.cpp-based tools
// publish under these names. Keyed by the catalogue's ids.
const QHash<QString, ModelSource>& sources() {
    // Built once, on the first call, by C++'s thread-safe static initialisation. No entry pins a
    // size or SHA-256, so downloads are checked against the values the hub reports.
    static const QHash<QString, ModelSource> table = {
        {QStringLiteral("parakeet-tdt-v3"),
         {kParakeetRepository,
          QStringLiteral("ggml-parakeet-tdt-0.6b-v3-q8_0.bin"),
          ModelFamily::parakeet,
          std::nullopt,
          {}}},
        {QStringLiteral("parakeet-tdt-v2"),
         {kParakeetRepository,
          QStringLiteral("ggml-parakeet-tdt-0.6b-v2-q8_0.bin"),
          ModelFamily::parakeet,
          std::nullopt,
          {}}},
        {QStringLiteral("whisper-large-v3-turbo"),
         {kWhisperRepository,
          QStringLiteral("ggml-large-v3-turbo-q8_0.bin"),
          ModelFamily::whisper,
          std::nullopt,
          {}}},
        {QStringLiteral("whisper-large-v3"),
         {kWhisperRepository,
          QStringLiteral("ggml-large-v3-q5_0.bin"),
          ModelFamily::whisper,
          std::nullopt,
          {}}},
    };
    return table;
}

} // namespace

std::optional<ModelSource> modelSource(const QString& catalogueId) {
    const auto found = sources().constFind(catalogueId);
    if (found == sources().constEnd())
        return std::nullopt;
    return *found;
}

QUrl modelHubBaseUrl() {
    const QString configured = qEnvironmentVariable(kBaseUrlVariable);
    if (!configured.isEmpty()) {
        const QUrl url(configured, QUrl::StrictMode);
        if (url.isValid() && !url.host().isEmpty() &&
            (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")))
            return url;
        qCWarning(lcModelStore) << kBaseUrlVariable
                                << "is not an http(s) URL; using the public hub";
    }
    return QUrl(QString::fromLatin1(kDefaultHubUrl));
}

QUrl modelFileUrl(const QUrl& base, const ModelSource& source) {
    QUrl url = base;
    QString path = url.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    url.setPath(path + source.repository + QStringLiteral("/resolve/main/") + source.fileName);
    return url;
}

} // namespace parlino
