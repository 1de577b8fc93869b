#include "control/TranscriptCleanup.h"

#include "speech/text/TranscriptionPostProcessor.h"

namespace parlino {

QString cleanTranscript(const QString& raw, bool removeFillers) {
    QString text = raw;
    text.remove(whisperTokenPattern());
    // QString::replace scans left to right without overlap: four spaces become two.
    text.replace(QStringLiteral("  "), QStringLiteral(" "));
    text = text.trimmed();
    if (removeFillers)
        text = TranscriptionPostProcessor::removeFillers(text);
    return TranscriptionPostProcessor::normalizeSpacing(text);
}

} // namespace parlino
