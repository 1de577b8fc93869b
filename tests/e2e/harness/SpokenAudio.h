#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace parlino::testing {

// Speech written by espeak-ng and "spoken" into the virtual microphone: whatever is played into
// the test sound server's sink `vmic_sink` is what its default source `vmic` records.
class SpokenAudio {
public:
    // Writes `words` as speech, padded with silence or cut to `seconds` when that is positive.
    // Check isValid().
    explicit SpokenAudio(const QString& words, double seconds = 0.0);
    ~SpokenAudio();

    bool isValid() const { return m_valid; }
    QString wavPath() const { return m_dir.filePath(QStringLiteral("speech.wav")); }
    // The clip's length in seconds.
    double seconds() const { return m_seconds; }

    // Starts playing into the virtual microphone, from the start (again) when it plays already,
    // and returns at once.
    bool startPlaying();
    bool isPlaying() const { return m_player.state() != QProcess::NotRunning; }
    // Waits until the clip has been played; false when the player failed.
    bool waitPlayed();

private:
    void stopPlaying();

    QTemporaryDir m_dir;
    QProcess m_player;
    bool m_valid = false;
    double m_seconds = 0.0;
};

class ParlinoProcess;

// Plays `speech` into the microphone until `parlino` logs after `from` that a recording's capture
// runs ("Capture running"), again whenever it ended before: the recorder's start checks that the
// microphone delivers sound, not only that it opens, and on a loaded machine the start takes
// longer than the speech. Then plays it once more from its start, all of it into the running
// capture. False when the capture did not start. `speech` must not end in silence, which the
// check would take for a dead microphone.
bool speakIntoStartingRecording(SpokenAudio& speech, ParlinoProcess& parlino, qsizetype from);

// The sound server module that provides the virtual microphone, unloaded for a while and loaded
// again with the same arguments at the latest when the object goes.
class RemovedMicrophone {
public:
    RemovedMicrophone();
    ~RemovedMicrophone() { restore(); }
    RemovedMicrophone(const RemovedMicrophone&) = delete;
    RemovedMicrophone& operator=(const RemovedMicrophone&) = delete;

    bool isRemoved() const { return m_removed; }
    bool restore();

private:
    QString m_arguments;
    bool m_removed = false;
};

// Runs `program` to its end; false on a start failure, a non-zero exit or after 90 s.
bool runQuietly(const QString& program, const QStringList& arguments, QString* output = nullptr);

} // namespace parlino::testing
