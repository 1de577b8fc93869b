#pragma once

#include "speech/models/ModelCatalogue.h"

#include <QString>

#include <vector>

namespace parlino {

// A recognition language offered in the settings: its code (empty = detect automatically) and
// its display name.
struct LanguageOption {
    QString code;
    QString name;

    friend bool operator==(const LanguageOption&, const LanguageOption&) = default;
};

namespace languages {

// The 51 languages offered for the Whisper models, "Auto-detect" first.
const std::vector<LanguageOption>& supportedLanguages();

// The 25 languages offered for the multilingual transducer model, "Auto-detect" first; the other
// 24 are the model's language hints.
const std::vector<LanguageOption>& parakeetV3Languages();

// The languages offered for `model`: the 25 of the multilingual transducer model, English alone
// for the English-only one, and the 51 of the Whisper models otherwise (also for a transducer entry
// without a generation).
std::vector<LanguageOption> languageOptions(const ModelInfo& model);

} // namespace languages
} // namespace parlino
