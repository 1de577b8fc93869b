#include "cloud/ServerText.h"

namespace parlino {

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

} // namespace parlino
