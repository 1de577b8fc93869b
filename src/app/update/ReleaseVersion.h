#pragma once

#include <QList>
#include <QString>

namespace parlino::releaseversion {

// The runs of decimal digits in `version`, each as a number (0 for one too large for 64 bits):
// "1.10.2" -> 1, 10, 2; "2.0-beta3" -> 2, 0, 3; no digits -> empty.
QList<qint64> numericParts(const QString& version);

// Whether `candidate` is newer than `current`, comparing numeric parts position by position
// with missing parts as 0: 1.10 is newer than 1.9, 1.2 is not newer than 1.2.0.
bool isNewer(const QString& candidate, const QString& current);

// `version` without the characters "v" and "V" at either end.
QString trimmed(const QString& version);

// The longest version a manifest may name.
inline constexpr qsizetype maxVersionLength = 64;

// Whether a manifest's `version` names a release: at most maxVersionLength characters, and once
// trimmed, decimal digits in groups separated by single dots ("1.4.0", "v1.4.0", "12"). Anything
// else ("-5.0", "2.0-beta3", control or bidirectional characters, other scripts' digits) is
// none: it would be shown, logged and compared as a number it is not.
bool isReleaseVersion(const QString& version);

} // namespace parlino::releaseversion
