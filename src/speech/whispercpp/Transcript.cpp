/*
 * Builds one text from segment strings, e.g. " Hello ", "", "world" gives "Hello world".
 */
#include "speech/whispercpp/Transcript.h"

namespace parlino {

QString joinSegmentTexts(const QStringList& segments) {
    QStringList parts;
    for (const QString& segment : segments) {
        const QString trimmed = segment.trimmed();
        if (!trimmed.isEmpty())
            parts.append(trimmed);
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace parlino
