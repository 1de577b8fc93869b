#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// Which language hints the multilingual (v3) Parakeet model accepts, and the default preferred
// language taken from the user's language list.
namespace parlino::TranscriptionLanguagePolicy {

// The 24 two-letter codes: en, es, it, fr, de, ru, nl, pl, uk, sk, cs, bg, hr, ro, fi, hu, sv, et,
// da, lt, el, mt, lv, sl.
const QSet<QString>& parakeetV3HintCodes();

// The first entry of `preferredLanguages` (BCP 47 or POSIX style: "de-AT", "de_AT") whose language
// part, lower-cased, is a hint code; "en" when none is. Pure.
QString defaultPreferredCode(const QStringList& preferredLanguages);

// The system's preferred languages, most preferred first (QLocale::system().uiLanguages()).
QStringList systemPreferredLanguages();

} // namespace parlino::TranscriptionLanguagePolicy
