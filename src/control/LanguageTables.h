#pragma once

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

} // namespace languages
} // namespace parlino
