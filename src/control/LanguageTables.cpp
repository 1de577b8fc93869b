/*
 * Supplies the recognition languages the settings offer: two fixed tables, each built once on
 * first use and handed out by reference, and a chooser that picks the list for a given model. C++
 * initializes each function-local static once, even under concurrent first calls, and keeps it
 * until exit, so a caller may hold the returned references. languageOptions returns by value
 * instead, because one of its cases builds a fresh one-entry vector rather than naming a table.
 */
#include "control/LanguageTables.h"

namespace parlino::languages {

const std::vector<LanguageOption>& supportedLanguages() {
    // Entries keep this written order, not an alphabetical one. The empty code stands for
    // automatic detection and comes first, so a default or first-row selection means auto-detect.
    static const std::vector<LanguageOption> table = {
        {QStringLiteral(""), QStringLiteral("Auto-detect")},
        {QStringLiteral("sq"), QStringLiteral("Albanian")},
        {QStringLiteral("en"), QStringLiteral("English")},
        {QStringLiteral("zh"), QStringLiteral("Chinese")},
        {QStringLiteral("de"), QStringLiteral("German")},
        {QStringLiteral("es"), QStringLiteral("Spanish")},
        {QStringLiteral("ru"), QStringLiteral("Russian")},
        {QStringLiteral("ko"), QStringLiteral("Korean")},
        {QStringLiteral("fr"), QStringLiteral("French")},
        {QStringLiteral("ja"), QStringLiteral("Japanese")},
        {QStringLiteral("pt"), QStringLiteral("Portuguese")},
        {QStringLiteral("tr"), QStringLiteral("Turkish")},
        {QStringLiteral("pl"), QStringLiteral("Polish")},
        {QStringLiteral("ca"), QStringLiteral("Catalan")},
        {QStringLiteral("nl"), QStringLiteral("Dutch")},
        {QStringLiteral("ar"), QStringLiteral("Arabic")},
        {QStringLiteral("sv"), QStringLiteral("Swedish")},
        {QStringLiteral("it"), QStringLiteral("Italian")},
        {QStringLiteral("id"), QStringLiteral("Indonesian")},
        {QStringLiteral("hi"), QStringLiteral("Hindi")},
        {QStringLiteral("fi"), QStringLiteral("Finnish")},
        {QStringLiteral("vi"), QStringLiteral("Vietnamese")},
        {QStringLiteral("he"), QStringLiteral("Hebrew")},
        {QStringLiteral("uk"), QStringLiteral("Ukrainian")},
        {QStringLiteral("el"), QStringLiteral("Greek")},
        {QStringLiteral("ms"), QStringLiteral("Malay")},
        {QStringLiteral("cs"), QStringLiteral("Czech")},
        {QStringLiteral("ro"), QStringLiteral("Romanian")},
        {QStringLiteral("da"), QStringLiteral("Danish")},
        {QStringLiteral("hu"), QStringLiteral("Hungarian")},
        {QStringLiteral("ta"), QStringLiteral("Tamil")},
        {QStringLiteral("no"), QStringLiteral("Norwegian")},
        {QStringLiteral("th"), QStringLiteral("Thai")},
        {QStringLiteral("ur"), QStringLiteral("Urdu")},
        {QStringLiteral("hr"), QStringLiteral("Croatian")},
        {QStringLiteral("bg"), QStringLiteral("Bulgarian")},
        {QStringLiteral("lt"), QStringLiteral("Lithuanian")},
        {QStringLiteral("sk"), QStringLiteral("Slovak")},
        {QStringLiteral("fa"), QStringLiteral("Persian")},
        {QStringLiteral("lv"), QStringLiteral("Latvian")},
        {QStringLiteral("bn"), QStringLiteral("Bengali")},
        {QStringLiteral("az"), QStringLiteral("Azerbaijani")},
        {QStringLiteral("sl"), QStringLiteral("Slovenian")},
        {QStringLiteral("et"), QStringLiteral("Estonian")},
        {QStringLiteral("mk"), QStringLiteral("Macedonian")},
        {QStringLiteral("is"), QStringLiteral("Icelandic")},
        {QStringLiteral("hy"), QStringLiteral("Armenian")},
        {QStringLiteral("ka"), QStringLiteral("Georgian")},
        {QStringLiteral("af"), QStringLiteral("Afrikaans")},
        {QStringLiteral("sw"), QStringLiteral("Swahili")},
        {QStringLiteral("gl"), QStringLiteral("Galician")},
    };
    // A reference to the static itself: it stays valid for the program's lifetime, and no copy is
    // made here.
    return table;
}

// Every code here except "mt" (Maltese) also appears in supportedLanguages(). A saved Maltese
// choice therefore has no entry once the model changes to one that uses the larger list.
const std::vector<LanguageOption>& parakeetV3Languages() {
    static const std::vector<LanguageOption> table = {
        {QStringLiteral(""), QStringLiteral("Auto-detect")},
        {QStringLiteral("en"), QStringLiteral("English")},
        {QStringLiteral("es"), QStringLiteral("Spanish")},
        {QStringLiteral("it"), QStringLiteral("Italian")},
        {QStringLiteral("fr"), QStringLiteral("French")},
        {QStringLiteral("de"), QStringLiteral("German")},
        {QStringLiteral("ru"), QStringLiteral("Russian")},
        {QStringLiteral("nl"), QStringLiteral("Dutch")},
        {QStringLiteral("pl"), QStringLiteral("Polish")},
        {QStringLiteral("uk"), QStringLiteral("Ukrainian")},
        {QStringLiteral("sk"), QStringLiteral("Slovak")},
        {QStringLiteral("cs"), QStringLiteral("Czech")},
        {QStringLiteral("bg"), QStringLiteral("Bulgarian")},
        {QStringLiteral("hr"), QStringLiteral("Croatian")},
        {QStringLiteral("ro"), QStringLiteral("Romanian")},
        {QStringLiteral("fi"), QStringLiteral("Finnish")},
        {QStringLiteral("hu"), QStringLiteral("Hungarian")},
        {QStringLiteral("sv"), QStringLiteral("Swedish")},
        {QStringLiteral("et"), QStringLiteral("Estonian")},
        {QStringLiteral("da"), QStringLiteral("Danish")},
        {QStringLiteral("lt"), QStringLiteral("Lithuanian")},
        {QStringLiteral("el"), QStringLiteral("Greek")},
        {QStringLiteral("mt"), QStringLiteral("Maltese")},
        {QStringLiteral("lv"), QStringLiteral("Latvian")},
        {QStringLiteral("sl"), QStringLiteral("Slovenian")},
    };
    // A reference to the static, like supportedLanguages().
    return table;
}

} // namespace parlino::languages

namespace parlino::languages {

std::vector<LanguageOption> languageOptions(const ModelInfo& model) {
    // Both tests must pass: a transducer entry whose version is empty fails here and falls through
    // to the full list below.
    if (model.engine == EngineType::parakeet && model.parakeetVersion) {
        // For v3 the whole 25-entry table, Auto-detect included, is copied into the returned
        // vector.
        if (*model.parakeetVersion == ParakeetModelVersion::v3)
            return parakeetV3Languages();
        // Any other transducer version gets English alone, with no Auto-detect entry, so automatic
        // detection cannot be chosen for it.
        return {{QStringLiteral("en"), QStringLiteral("English")}};
    }
    // Every other engine, and a transducer entry without a version, gets the 51-entry list,
    // copied.
    return supportedLanguages();
}

} // namespace parlino::languages
