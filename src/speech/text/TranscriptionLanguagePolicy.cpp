/*
 * Supplies the language codes the multilingual Parakeet model accepts as hints, and picks a
 * default from a preference list: the first entry whose language part is one of those codes.
 */
#include "speech/text/TranscriptionLanguagePolicy.h"

#include <QLocale>

namespace parlino::TranscriptionLanguagePolicy {

const QSet<QString>& parakeetV3HintCodes() {
    static const QSet<QString> codes{
        QStringLiteral("en"), QStringLiteral("es"), QStringLiteral("it"), QStringLiteral("fr"),
        QStringLiteral("de"), QStringLiteral("ru"), QStringLiteral("nl"), QStringLiteral("pl"),
        QStringLiteral("uk"), QStringLiteral("sk"), QStringLiteral("cs"), QStringLiteral("bg"),
        QStringLiteral("hr"), QStringLiteral("ro"), QStringLiteral("fi"), QStringLiteral("hu"),
        QStringLiteral("sv"), QStringLiteral("et"), QStringLiteral("da"), QStringLiteral("lt"),
        QStringLiteral("el"), QStringLiteral("mt"), QStringLiteral("lv"), QStringLiteral("sl"),
    };
    return codes;
}

QString defaultPreferredCode(const QStringList& preferredLanguages) {
    // Each entry is a copy, so it can be edited: "de_AT" becomes "de-AT", splits to "de" and
    // matches. "pt-BR" gives "pt", which is not a code, so the next entry is tried.
    for (QString language : preferredLanguages) {
        language.replace(QLatin1Char('_'), QLatin1Char('-'));
        const QStringList parts = language.split(QLatin1Char('-'), Qt::SkipEmptyParts);
        if (parts.isEmpty())
            continue;
        const QString code = parts.first().toLower();
        if (parakeetV3HintCodes().contains(code))
            return code;
    }
    // Also the result for an empty list, or one whose entries are all empty or only separators.
    return QStringLiteral("en");
}

QStringList systemPreferredLanguages() {
    return QLocale::system().uiLanguages();
}

} // namespace parlino::TranscriptionLanguagePolicy
