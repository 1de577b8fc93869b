/*
 * Speaks text into a WAV file by running espeak-ng into an intermediate file beside the target,
 * then sox to convert that file into the target.
 */
#include "shared/SpokenText.h"

#include "common/Error.h"

#include <QFile>
#include <QProcess>
#include <QStringList>

namespace parlino::bench {

namespace {

void run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // Fails when the program cannot start, takes more than 60 s, crashes or exits non-zero; its
    // standard error goes into the message.
    if (!process.waitForStarted() || !process.waitForFinished(60000) ||
        process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw Error(QStringLiteral("%1 failed: %2")
                        .arg(program, QString::fromLocal8Bit(process.readAllStandardError())));
}

} // namespace

void writeSpokenText(const QString& text, const QString& wavPath) {
    // The intermediate file's name comes from the target's, so runs writing different targets do
    // not share it.
    const QString spoken = wavPath + QStringLiteral(".espeak.wav");
    run(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), spoken, text});
    run(QStringLiteral("sox"),
        {QStringLiteral("-v"), QStringLiteral("0.8"), spoken, QStringLiteral("-r"),
         QStringLiteral("16000"), QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"),
         QStringLiteral("16"), QStringLiteral("-D"), wavPath});
    QFile::remove(spoken);
}

} // namespace parlino::bench
