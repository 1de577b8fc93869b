#pragma once

// The fixed catalogue of recognition models: the one table of model ids and display names. The
// recognition library maps these ids to its model files; the controller and the views list them.

#include <QString>

#include <optional>
#include <vector>

namespace parlino {

// Which recognizer runs a model. Never stored or sent.
enum class EngineType {
    whisper,  // Whisper models, live transcription
    parakeet, // transducer models, batch transcription
};

// The generation of a transducer model; raw values "v2" and "v3".
enum class ParakeetModelVersion {
    v2, // English only
    v3, // multilingual
};

inline QString rawValue(ParakeetModelVersion version) {
    return version == ParakeetModelVersion::v2 ? QStringLiteral("v2") : QStringLiteral("v3");
}

// One catalogue entry, identified by `id` (the value stored as the selected model).
struct ModelInfo {
    QString id;
    QString name; // display name
    EngineType engine;
    std::optional<QString> repo;            // model repository of a Whisper model
    std::optional<QString> variant;         // the Whisper model's name within that repository
    std::optional<QString> legacyLocalPath; // an earlier copy to reuse; unset in every entry
    std::optional<ParakeetModelVersion> parakeetVersion; // transducer models only

    friend bool operator==(const ModelInfo&, const ModelInfo&) = default;
};

namespace catalogue {

// The public model-hub repository that publishes the Whisper models in ggml form.
inline const QString whisperModelRepository = QStringLiteral("ggerganov/whisper.cpp");

// The catalogue in the order the settings window lists it.
inline const std::vector<ModelInfo>& availableModels() {
    static const std::vector<ModelInfo> models = {
        {QStringLiteral("parakeet-tdt-v3"), QStringLiteral("Parakeet v3 - Multilingual"),
         EngineType::parakeet, std::nullopt, std::nullopt, std::nullopt, ParakeetModelVersion::v3},
        {QStringLiteral("parakeet-tdt-v2"), QStringLiteral("Parakeet v2 - English"),
         EngineType::parakeet, std::nullopt, std::nullopt, std::nullopt, ParakeetModelVersion::v2},
        {QStringLiteral("whisper-large-v3-turbo"), QStringLiteral("Whisper Large v3 Turbo - Live"),
         EngineType::whisper, whisperModelRepository,
         QStringLiteral("openai_whisper-large-v3_turbo"), std::nullopt, std::nullopt},
        {QStringLiteral("whisper-large-v3"), QStringLiteral("Whisper Large v3 - Live"),
         EngineType::whisper, whisperModelRepository, QStringLiteral("openai_whisper-large-v3"),
         std::nullopt, std::nullopt},
    };
    return models;
}

// The first entry whose id equals `id` exactly (case-sensitive); nothing when there is none.
inline std::optional<ModelInfo> modelInfo(const QString& id) {
    for (const ModelInfo& info : availableModels()) {
        if (info.id == id)
            return info;
    }
    return std::nullopt;
}

} // namespace catalogue
} // namespace parlino
