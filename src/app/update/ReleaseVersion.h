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

} // namespace parlino::releaseversion
