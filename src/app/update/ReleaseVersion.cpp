/*
 * Reads version strings as their runs of decimal digits, compares them position by position, and
 * validates a manifest's version as dot-separated digit groups.
 */
#include "app/update/ReleaseVersion.h"

namespace parlino::releaseversion {

QList<qint64> numericParts(const QString& version) {
    QList<qint64> parts;
    QString run;
    // Ends a run of digits; an empty run, from two non-digits in a row, adds no part.
    auto flush = [&] {
        if (run.isEmpty())
            return;
        bool ok = false;
        const qint64 value = run.toLongLong(&ok);
        parts.append(ok ? value : 0);
        run.clear();
    };
    for (const QChar c : version) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            run.append(c);
        else
            flush();
    }
    flush();
    return parts;
}

bool isNewer(const QString& candidate, const QString& current) {
    const QList<qint64> a = numericParts(candidate);
    const QList<qint64> b = numericParts(current);
    // Example: "1.2" against "1.2.0": index 2 gives 0 and 0, so no difference and the result is
    // false.
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const qint64 left = a.value(i, 0);
        const qint64 right = b.value(i, 0);
        if (left != right)
            return left > right;
    }
    return false;
}

QString trimmed(const QString& version) {
    // Any number of them is removed: "vV1.0v" becomes "1.0".
    auto isV = [](QChar c) { return c == QLatin1Char('v') || c == QLatin1Char('V'); };
    qsizetype begin = 0;
    qsizetype end = version.size();
    while (begin < end && isV(version.at(begin)))
        ++begin;
    while (end > begin && isV(version.at(end - 1)))
        --end;
    return version.mid(begin, end - begin);
}

bool isReleaseVersion(const QString& version) {
    if (version.size() > maxVersionLength)
        return false;
    const QString number = trimmed(version);
    bool expectDigit = true; // at the start and after each dot
    for (const QChar c : number) {
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        // Example: in "1..2" the second dot comes while a digit is expected and fails; "1." ends
        // expecting one, and an empty string fails too.
        if (!digit && (c != QLatin1Char('.') || expectDigit))
            return false;
        expectDigit = !digit;
    }
    return !expectDigit;
}

} // namespace parlino::releaseversion
