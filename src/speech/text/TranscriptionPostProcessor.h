#pragma once

#include <QRegularExpression>
#include <QSet>
#include <QString>

namespace parlino {

// The special tokens of Whisper models ("<|en|>", "<|0.00|>", "<|endoftext|>"): "<|", a run of
// characters other than "|", "|>". Created once on first use; used with an empty replacement.
const QRegularExpression& whisperTokenPattern();

} // namespace parlino

// The transcript clean-up: filler-word removal and spacing repair around punctuation and brackets.
// Pure functions.
namespace parlino::TranscriptionPostProcessor {

// The fillers, lower-case and without diacritics: ah, eh, em, erm, hm, hmm, mhm, mm, uh, um, aeh,
// aehm, ehm, euh, heu, mmm.
const QSet<QString>& fillerWords();

// Drops every word (a run of letters, combining marks included) that folds, case- and
// diacritic-insensitively, to a filler. Only the word goes; the spaces and punctuation around it
// stay for normalizeSpacing.
QString removeFillers(const QString& text);

// Collapses whitespace, removes stray punctuation and the spaces before punctuation, inside
// brackets and between repeated commas, and trims the ends.
QString normalizeSpacing(const QString& text);

} // namespace parlino::TranscriptionPostProcessor
