/*
 * Builds the final live text from the last streaming state, using the post-processor's pattern for
 * special tokens.
 */
#include "speech/live/LiveFinalText.h"

#include "speech/text/TranscriptionPostProcessor.h"

namespace parlino {

QString assembleFinalText(const WhisperStreamingState& state) {
    QStringList parts;
    for (const QStringList* segments : {&state.confirmedSegments, &state.unconfirmedSegments}) {
        const QString joined = segments->join(QLatin1Char(' '));
        if (!joined.isEmpty())
            parts.append(joined);
    }
    QString text = parts.join(QLatin1Char(' '));
    text.remove(whisperTokenPattern());
    // One pass without rescanning its output: three or four spaces become two.
    text.replace(QStringLiteral("  "), QStringLiteral(" "));
    return text.trimmed();
}

} // namespace parlino
