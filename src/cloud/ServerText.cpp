#include "cloud/ServerText.h"

#include <QStringView>

namespace parlino {
namespace {

bool isBidiControl(char32_t code) {
    return (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

// Code points that show nothing and take no room: format characters, and the rest of Unicode's
// default-ignorable code points (which fonts draw as nothing).
bool isInvisible(char32_t code) {
    if (QChar::category(code) == QChar::Other_Format)
        return true;
    return code == 0x034F ||                     // combining grapheme joiner
           code == 0x115F || code == 0x1160 ||   // Hangul choseong and jungseong fillers
           code == 0x17B4 || code == 0x17B5 ||   // Khmer inherent vowels
           (code >= 0x180B && code <= 0x180F) || // Mongolian variation selectors
           code == 0x3164 || code == 0xFFA0 ||   // Hangul fillers
           (code >= 0xFE00 && code <= 0xFE0F) || // variation selectors
           (code >= 0xFFF0 && code <= 0xFFF8) || // unassigned specials
           (code >= 0xE0000 && code <= 0xE0FFF); // tags and supplementary variation selectors
}

} // namespace

QString sanitizeServerText(const QString& text, qsizetype maxCharacters) {
    QString clean;
    clean.reserve(std::min(text.size(), maxCharacters * 2));
    qsizetype characters = 0;
    for (qsizetype i = 0; i < text.size() && characters < maxCharacters; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(c, text.at(i + 1));
            if (QChar::category(code) != QChar::Other_Format) {
                clean.append(c);
                clean.append(text.at(i + 1));
                ++characters;
            }
            ++i;
            continue;
        }
        if (c.isSurrogate())
            continue; // a lone half of a pair
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Other_Format)
            continue;
        clean.append(c);
        ++characters;
    }
    return clean;
}

std::optional<QString> deliverableServerText(const QString& text) {
    QString clean;
    clean.reserve(text.size());
    bool visible = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r')) {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            clean.append(QLatin1Char('\n'));
            continue;
        }
        char32_t code = c.unicode();
        qsizetype units = 1;
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, text.at(i + 1));
            units = 2;
        }
        const bool control =
            QChar::category(code) == QChar::Other_Control && code != U'\n' && code != U'\t';
        if (!control && !isBidiControl(code)) {
            clean.append(QStringView(text).mid(i, units));
            visible = visible || !(QChar::isSpace(code) || isInvisible(code));
        }
        i += units - 1;
    }
    if (!visible)
        return std::nullopt;
    return clean.trimmed();
}

} // namespace parlino
