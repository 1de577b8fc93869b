// The batch stop of TranscriptionEngine and the recovery of journaled recordings: the last samples
// of a recording, their preparation, recognition (with a second pass on the foreground-filtered
// audio) and the journal's fate.
#include "speech/TranscriptionEngine.h"

#include "audio/AdaptiveForegroundAudioFilter.h"
#include "common/Error.h"
#include "common/Logging.h"
#include "common/ParlinoError.h"
#include "speech/batch/ParakeetSamples.h"

#include <QTextBoundaryFinder>

#include <chrono>
#include <exception>
#include <utility>

namespace parlino {
namespace {

using namespace std::chrono_literals;

// Capture goes on this long after the stop is requested: the last word is often still being
// spoken when the shortcut is pressed.
constexpr auto kTailBeforeStop = 350ms;
// A recording whose peak stays below this is silence as far as the diagnostic goes.
constexpr float kSilencePeak = 0.001f;

QString decimal(float value, int decimals) {
    return QString::number(double(value), 'f', decimals);
}

// The text's length in user-perceived characters (grapheme clusters).
long characterCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    long count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

// A failure that says nothing about the recording itself: the recognizer was unloaded while the
// recovery waited for it. A later attempt may well succeed.
bool isTransient(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ParlinoError& parlinoError) {
        return parlinoError.code() == ParlinoError::Code::modelNotLoaded;
    } catch (...) {
        return false;
    }
}

QString describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& exception) {
        return describeError(exception);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

QCoro::Task<QString>
TranscriptionEngine::stopParakeetRecordingAndTranscribe(bool foregroundVoiceIsolation,
                                                        std::optional<QString> preferredLanguage) {
    return m_executor.run(
        [this, foregroundVoiceIsolation, preferredLanguage = std::move(preferredLanguage)] {
            return stopBatchOnExecutor(foregroundVoiceIsolation, preferredLanguage);
        });
}

QCoro::Task<std::optional<QString>>
TranscriptionEngine::recoverJournaledRecording(RecordingJournal::Recovery recovery,
                                               std::optional<QString> preferredLanguage) {
    return m_executor.run([this, recovery = std::move(recovery),
                           preferredLanguage = std::move(preferredLanguage)]() mutable {
        return recoverOnExecutor(std::move(recovery), preferredLanguage);
    });
}

QCoro::Task<QString>
TranscriptionEngine::stopBatchOnExecutor(bool foregroundVoiceIsolation,
                                         std::optional<QString> preferredLanguage) {
    const std::shared_ptr<BatchRecorder> recorder = m_audioRecorder.recorder;
    if (!recorder) {
        qCWarning(lcAudio, "Stop requested but no active recorder was found");
        throw ParlinoError(ParlinoError::Code::modelNotLoaded);
    }

    // The recorder keeps capturing meanwhile; a cancelled wait just ends the tail early.
    co_await m_clock.sleep(kTailBeforeStop);

    // The journal's last gap: afterwards it holds the whole recording.
    if (m_journalTask) {
        m_journalTask->cancel();
        m_journalTask.reset();
    }
    co_await flushJournal();
    // From here on the journal belongs to this stop: an unload while it waits for the recognizer
    // must not keep, for recovery at the next launch, a recording that this stop delivers.
    const std::shared_ptr<JournalWriter> journal = std::exchange(m_journal, nullptr);

    std::vector<float> raw = co_await onIoLane([recorder] { return recorder->harvestSamples(); });
    if (raw.empty()) {
        qCWarning(lcAudio, "No audio samples captured — buffer was empty");
        co_await closeJournal(journal, /*discard=*/true);
        co_return QString();
    }

    // In place: a long recording is held once (the second pass divides the gain out again).
    PreparedParakeetSamples prepared = prepareParakeetSamples(std::move(raw));
    if (prepared.samples.size() < kParakeetMinimumSamples) {
        qCWarning(lcAudio, "Recording too short for transcription: %ld samples (minimum %ld)",
                  long(prepared.samples.size()), long(kParakeetMinimumSamples));
        co_await closeJournal(journal, /*discard=*/true);
        co_return QString();
    }

    // Held for the length of the recognition: an unload meanwhile cannot free it.
    const std::shared_ptr<ParakeetRecognizer> recognizer = m_parakeetRecognizer;
    if (!recognizer) {
        qCWarning(lcAudio, "Transcription requested but the Parakeet recognizer is missing — "
                           "model not loaded");
        co_await closeJournal(journal, /*discard=*/false);
        throw ParlinoError(ParlinoError::Code::modelNotLoaded);
    }

    const std::optional<QString> hint = parakeetLanguageHint(preferredLanguage);
    const float peak = prepared.maxAmp;
    qCDebug(lcAudio,
            "Starting transcription with %ld samples (maxAmplitude=%s, gain=%sx, languageHint=%s)",
            long(prepared.samples.size()), qUtf8Printable(decimal(peak, 4)),
            qUtf8Printable(decimal(prepared.gain, 2)),
            qUtf8Printable(hint.value_or(QStringLiteral("auto"))));

    auto samples = std::make_shared<std::vector<float>>(std::move(prepared.samples));
    QString text;
    std::exception_ptr failure;
    try {
        text = co_await recognize(
            [recognizer, hint, samples] { return recognizer->transcribe(*samples, hint); });
    } catch (...) {
        failure = std::current_exception();
    }

    if (!failure && foregroundVoiceIsolation && text.trimmed().isEmpty()) {
        // On the captured samples, not the gained ones.
        prepared.samples = std::move(*samples);
        samples.reset();
        AdaptiveForegroundAudioFilter::Result filtered = AdaptiveForegroundAudioFilter::process(
            unprepareParakeetSamples(std::move(prepared)), kParakeetSampleRate);
        if (filtered.applied) {
            qCWarning(lcAudio,
                      "Untouched transcription was empty — retrying foreground-filtered audio "
                      "retained %s%%",
                      qUtf8Printable(decimal(filtered.retainedFraction * 100, 0)));
            auto second = std::make_shared<std::vector<float>>(
                prepareParakeetSamples(std::move(filtered.samples)).samples);
            if (second->size() >= kParakeetMinimumSamples) {
                try {
                    text = co_await recognize([recognizer, hint, second] {
                        return recognizer->transcribe(*second, hint);
                    });
                } catch (...) {
                    failure = std::current_exception();
                }
            }
        }
    }
    if (failure) {
        // Kept, so that the recording is transcribed at the next launch.
        co_await closeJournal(journal, /*discard=*/false);
        std::rethrow_exception(failure);
    }

    text = text.trimmed();
    qCDebug(lcAudio, "Transcription complete: %ld chars", characterCount(text));
    if (text.isEmpty() && peak < kSilencePeak) {
        qCWarning(lcAudio,
                  "Transcription empty — audio appears to be silence (maxAmplitude=%s). The "
                  "microphone may not be capturing.",
                  qUtf8Printable(decimal(peak, 4)));
    }
    co_await closeJournal(journal, /*discard=*/true);
    co_return text;
}

QCoro::Task<std::optional<QString>>
TranscriptionEngine::recoverOnExecutor(RecordingJournal::Recovery recovery,
                                       std::optional<QString> preferredLanguage) {
    // Held for the length of the recognition, whatever happens to the engine's fields meanwhile.
    const std::shared_ptr<ParakeetRecognizer> recognizer = m_parakeetRecognizer;
    if (!recognizer)
        co_return std::nullopt;

    std::vector<float> samples =
        prepareParakeetSamples(std::exchange(recovery.samples, {})).samples;
    const QString pcmPath = recovery.pcmPath;
    // Counted before recognition: a recording whose recognition never returns (a crash) is not
    // tried forever.
    co_await onIoLane([pcmPath] { RecordingJournal::markRecoveryAttempt(pcmPath); });

    const std::optional<QString> hint = parakeetLanguageHint(preferredLanguage);
    QString text;
    std::exception_ptr failure;
    try {
        text = co_await recognize([recognizer, hint, samples = std::move(samples)] {
            return recognizer->transcribe(samples, hint);
        });
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        qCWarning(lcAudio, "Recovery transcription failed: %s", qUtf8Printable(describe(failure)));
        if (!isTransient(failure))
            co_await onIoLane([pcmPath] { RecordingJournal::remove(pcmPath); });
        co_return std::nullopt;
    }

    text = text.trimmed();
    co_await onIoLane([pcmPath] { RecordingJournal::remove(pcmPath); });
    if (text.isEmpty())
        co_return std::nullopt;
    co_return text;
}

} // namespace parlino
