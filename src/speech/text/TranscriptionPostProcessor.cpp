#include "speech/text/TranscriptionPostProcessor.h"

#include <QChar>
#include <QTextBoundaryFinder>

#include <vector>

namespace parlino {

const QRegularExpression& whisperTokenPattern() {
    static const QRegularExpression pattern(QStringLiteral(R"(<\|[^|]*\|>)"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

} // namespace parlino

namespace parlino::TranscriptionPostProcessor {

namespace {

// A character (grapheme cluster) is a letter when each of its code points is a letter or a
// combining mark, so "é" written as "e" + U+0301 is one letter.
bool isLetter(QStringView character) {
    if (character.isEmpty())
        return false;
    for (const char32_t codePoint : character.toUcs4()) {
        if (!QChar::isLetter(codePoint) && !QChar::isMark(codePoint))
            return false;
    }
    return true;
}

// Case- and diacritic-insensitive folding, then lower case: canonical decomposition, the
// non-spacing marks dropped, case folding.
QString fold(const QString& word) {
    QList<uint> codePoints = word.normalized(QString::NormalizationForm_D).toUcs4();
    codePoints.removeIf([](uint codePoint) {
        return QChar::category(char32_t(codePoint)) == QChar::Mark_NonSpacing;
    });
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(codePoints.constData()),
                             codePoints.size())
        .toCaseFolded()
        .toLower();
}

void flushWord(QString& word, QString& output) {
    if (word.isEmpty())
        return;
    if (!fillerWords().contains(fold(word)))
        output += word;
    word.clear();
}

struct Replacement {
    QRegularExpression pattern;
    QString replacement;
};

QRegularExpression unicodePattern(const char* pattern) {
    return QRegularExpression(QString::fromUtf8(pattern),
                              QRegularExpression::UseUnicodePropertiesOption);
}

// Applied in this order, each to every match.
const std::vector<Replacement>& spacingReplacements() {
    static const std::vector<Replacement> replacements{
        // Collapse whitespace runs.
        {unicodePattern(R"(\s+)"), QStringLiteral(" ")},
        // Punctuation at the very start.
        {unicodePattern(R"(^[,.;:!?]+\s*)"), QString()},
        // No space before punctuation.
        {unicodePattern(R"(\s+([,.;:!?]))"), QStringLiteral("\\1")},
        // No space after an opening bracket.
        {unicodePattern(R"(([([{])\s+)"), QStringLiteral("\\1")},
        // No space before a closing bracket.
        {unicodePattern(R"(\s+([\]\)}]))"), QStringLiteral("\\1")},
        // Punctuation standing alone after a space, an opening bracket or the start, with the
        // whitespace after it.
        {unicodePattern(R"((^|[\s([{])[,.;:!?]+(\s+|$))"), QStringLiteral("\\1")},
        // Repeated commas.
        {unicodePattern(R"(,\s*,+)"), QStringLiteral(",")},
        // Collapse whitespace again.
        {unicodePattern(R"(\s+)"), QStringLiteral(" ")},
    };
    return replacements;
}

} // namespace

const QSet<QString>& fillerWords() {
    static const QSet<QString> words{
        QStringLiteral("ah"),  QStringLiteral("eh"),  QStringLiteral("em"),  QStringLiteral("erm"),
        QStringLiteral("hm"),  QStringLiteral("hmm"), QStringLiteral("mhm"), QStringLiteral("mm"),
        QStringLiteral("uh"),  QStringLiteral("um"),  QStringLiteral("aeh"), QStringLiteral("aehm"),
        QStringLiteral("ehm"), QStringLiteral("euh"), QStringLiteral("heu"), QStringLiteral("mmm"),
    };
    return words;
}

QString removeFillers(const QString& text) {
    QString output;
    output.reserve(text.size());
    QString word;
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = boundaries.toNextBoundary(); end != -1;
         end = boundaries.toNextBoundary()) {
        const QStringView character = QStringView(text).mid(start, end - start);
        start = end;
        if (isLetter(character)) {
            word += character;
            continue;
        }
        flushWord(word, output);
        output += character;
    }
    flushWord(word, output);
    return output;
}

QString normalizeSpacing(const QString& text) {
    QString result = text;
    for (const Replacement& step : spacingReplacements())
        result.replace(step.pattern, step.replacement);
    return result.trimmed();
}

} // namespace parlino::TranscriptionPostProcessor
