/*
 * Runs external command-line tools for the end-to-end tests. runQuietly runs one tool to its end,
 * and RemovedMicrophone unloads and reloads the virtual microphone's sound server module through
 * pactl. SpokenAudio makes a speech clip with espeak-ng, shapes and measures it with sox and soxi,
 * and plays it with paplay into vmic_sink. speakIntoStartingRecording watches a ParlinoProcess's
 * log while restarting the clip, so that sound keeps flowing while a recording starts.
 */
#include "e2e/harness/SpokenAudio.h"

#include "e2e/harness/ParlinoProcess.h"
#include "support/WaitFor.h"

namespace parlino::testing {

bool runQuietly(const QString& program, const QStringList& arguments, QString* output) {
    QProcess process;
    process.start(program, arguments);
    // The conditions short-circuit, so a program that failed to start is not waited for; the
    // output is still read even when ok is false.
    const bool ok = process.waitForStarted() && process.waitForFinished(90000) &&
                    process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput());
    return ok;
}

RemovedMicrophone::RemovedMicrophone() {
    QString modules;
    runQuietly(QStringLiteral("pactl"),
               {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")},
               &modules);
    // "pactl list short modules" gives one tab-separated line per module: index, name, arguments.
    // The arguments are kept for the reload; each matching module is unloaded, and m_removed
    // reflects the last unload.
    for (const QString& line : modules.split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() >= 3 && fields[1] == QLatin1String("module-remap-source") &&
            fields[2].contains(QLatin1String("source_name=vmic"))) {
            m_arguments = fields[2];
            m_removed =
                runQuietly(QStringLiteral("pactl"), {QStringLiteral("unload-module"), fields[0]});
        }
    }
}

bool RemovedMicrophone::restore() {
    if (!m_removed)
        return true;
    // Cleared before the reload, so a later call or the destructor does not load the module a
    // second time.
    m_removed = false;
    return runQuietly(QStringLiteral("pactl"),
                      {QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                       m_arguments}) &&
           runQuietly(QStringLiteral("pactl"),
                      {QStringLiteral("set-default-source"), QStringLiteral("vmic")});
}

SpokenAudio::SpokenAudio(const QString& words, double seconds) {
    const QString raw = m_dir.filePath(QStringLiteral("raw.wav"));
    // A failed synthesis leaves m_valid false and m_seconds at 0.
    if (!runQuietly(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), raw, words}))
        return;
    QStringList shape = {raw, wavPath()};
    // For example, with seconds at 3 and a 1.2 s clip, pad appends 3 s of silence and trim keeps
    // the first 3 s, so the result is exactly 3 s long; a longer clip is cut to 3 s.
    if (seconds > 0) // pad with silence, then cut to the length
        shape += {QStringLiteral("pad"),  QStringLiteral("0"), QString::number(seconds),
                  QStringLiteral("trim"), QStringLiteral("0"), QString::number(seconds)};
    QString length;
    m_valid = runQuietly(QStringLiteral("sox"), shape) &&
              runQuietly(QStringLiteral("soxi"), {QStringLiteral("-D"), wavPath()}, &length);
    // The length comes from soxi on the final file, not from `seconds`; it is 0 when soxi failed.
    m_seconds = length.trimmed().toDouble();
}

SpokenAudio::~SpokenAudio() {
    stopPlaying();
}

void SpokenAudio::stopPlaying() {
    if (m_player.state() != QProcess::NotRunning) {
        // kill rather than a polite stop, so a replay can start at once; the wait reaps the player
        // so that state() becomes NotRunning.
        m_player.kill();
        m_player.waitForFinished();
    }
}

bool SpokenAudio::startPlaying() {
    stopPlaying();
    m_player.start(QStringLiteral("paplay"), {QStringLiteral("--device=vmic_sink"), wavPath()});
    return m_player.waitForStarted();
}

bool SpokenAudio::waitPlayed() {
    // The limit is the clip's length plus one minute; for example, a 2.5 s clip gives 62500 ms.
    const bool ended = waitUntil([&] { return m_player.state() == QProcess::NotRunning; },
                                 std::chrono::milliseconds(int(m_seconds * 1000) + 60000));
    return ended && m_player.exitStatus() == QProcess::NormalExit && m_player.exitCode() == 0;
}

bool speakIntoStartingRecording(SpokenAudio& speech, ParlinoProcess& parlino, qsizetype from) {
    // A clip that is already playing is left running rather than restarted.
    if (!speech.isPlaying() && !speech.startPlaying())
        return false;
    bool captureRuns = false;
    bool playerFailed = false;
    waitUntil([&] {
        captureRuns = parlino.output().mid(from).contains(QLatin1String("Capture running"));
        // A clip that ended before the capture started is restarted, so the recorder's start check
        // keeps hearing sound.
        if (!captureRuns && !speech.isPlaying())
            playerFailed = !speech.startPlaying();
        return captureRuns || playerFailed || !parlino.isRunning();
    });
    // captureRuns is false when Parlino ended, the player failed to restart or waitUntil's limit
    // passed, and each of these gives false.
    return captureRuns && speech.startPlaying();
}

} // namespace parlino::testing
