/*
 * Drives one launched Parlino through QProcess with stdout and stderr merged, and collects
 * everything it printed in m_output. Every query first tops up m_output through readOutput.
 * Positions in m_output, taken with mark(), let the waits and the status and log-time lookups look
 * only at text written after a given point. readOutput also passes each newly completed line to
 * reportQmlWarnings, whose m_scanned marker makes sure each line is checked once, even when the
 * line arrived in pieces. start() clears the output and the marker, so positions from an earlier
 * run do not carry over.
 */
#include "e2e/harness/ParlinoProcess.h"

#include "support/WaitFor.h"

#include <QRegularExpression>

#include <csignal>
#include <sched.h>

namespace parlino::testing {

ParlinoProcess::ParlinoProcess(const ParlinoHome& home) {
    m_process.setProcessEnvironment(home.environment());
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

ParlinoProcess::~ParlinoProcess() {
    terminate();
    readOutput();
}

void ParlinoProcess::setEnvironmentVariable(const QString& name, const QString& value) {
    QProcessEnvironment env = m_process.processEnvironment();
    env.insert(name, value);
    m_process.setProcessEnvironment(env);
}

bool ParlinoProcess::start() {
    // PARLINO_BINARY_DIR is read from the test's own environment at each start; when it is unset,
    // the path becomes "/src/app/parlino".
    const QString binary = m_program.isEmpty() ? qEnvironmentVariable("PARLINO_BINARY_DIR") +
                                                     QStringLiteral("/src/app/parlino")
                                               : m_program;
    // Drains the previous run's remaining lines first, so that their QML warnings are still
    // reported before the buffer is cleared.
    readOutput(); // the previous run's last lines
    m_output.clear();
    m_scanned = 0;
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // Takes the first m_cpuCount CPUs of this process's allowed set, which may have gaps. For
    // example, with allowed CPUs {2,3,5} and a count of 2, it takes {2,3}. A count of 0 or a
    // failed query leaves the set empty.
    if (m_cpuCount > 0 && sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < m_cpuCount; ++cpu) {
            if (CPU_ISSET(cpu, &allowed)) {
                CPU_SET(cpu, &chosen);
                ++taken;
            }
        }
    }
    // Runs in the child between fork and exec: a system call only.
    m_process.setChildProcessModifier([chosen] {
        // An empty set means no restriction, so the child keeps the parent's affinity.
        if (CPU_COUNT(&chosen) > 0)
            sched_setaffinity(0, sizeof chosen, &chosen);
    });
    m_process.start(binary, {});
    return m_process.waitForStarted();
}

void ParlinoProcess::kill() {
    if (!isRunning())
        return;
    ::kill(pid_t(m_process.processId()), SIGKILL);
    // The wait reaps the killed child, so isRunning() is false afterwards and the final output can
    // be drained.
    m_process.waitForFinished();
    readOutput();
}

void ParlinoProcess::terminate() {
    if (!isRunning())
        return;
    // Sends SIGTERM first so Parlino can shut down by itself; it is killed only if it is still
    // running after 30 s.
    m_process.terminate();
    // Generous: a sanitizer build on a loaded machine takes seconds to wind down.
    if (!m_process.waitForFinished(30000))
        m_process.kill();
    // Waits again after a kill so the child is reaped before the output is drained.
    m_process.waitForFinished();
    readOutput();
}

bool ParlinoProcess::isRunning() const {
    return m_process.state() == QProcess::Running;
}

qint64 ParlinoProcess::pid() const {
    return m_process.processId();
}

bool ParlinoProcess::waitForExit(std::chrono::milliseconds limit) {
    // waitUntil polls the predicate. The output is drained afterwards, so lines written just
    // before the exit end up in m_output.
    const bool ended = waitUntil([&] { return !isRunning(); }, limit);
    readOutput();
    return ended;
}

bool ParlinoProcess::exitedWith(int code) const {
    // A crash gives CrashExit, so a crashed process never counts as exiting with any code, 0
    // included; a running one never counts either.
    return m_process.state() == QProcess::NotRunning &&
           m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == code;
}

void ParlinoProcess::readOutput() {
    if (!m_process.isOpen()) // never started
        return;
    m_output += QString::fromUtf8(m_process.readAll());
    reportQmlWarnings();
}

void ParlinoProcess::reportQmlWarnings() {
    static const QRegularExpression qmlLocation(QStringLiteral("qrc:/\\S*\\.qml:"));
    // Only complete lines are scanned, because end lies just past the last newline. For example,
    // with m_scanned at 10 and "abc\ndef" at positions 10 to 16, end is 14, and "def" waits for
    // its newline.
    const qsizetype end = m_output.lastIndexOf(QLatin1Char('\n')) + 1;
    if (end <= m_scanned)
        return;
    // The slice ends in '\n', so the split yields a final empty string, which cannot match.
    const QStringList lines = m_output.mid(m_scanned, end - m_scanned).split(QLatin1Char('\n'));
    m_scanned = end;
    for (const QString& line : lines)
        if (qmlLocation.match(line).hasMatch())
            qWarning().noquote() << "Parlino logged a QML warning:" << line;
}

QString ParlinoProcess::output() {
    readOutput();
    return m_output;
}

qsizetype ParlinoProcess::mark() {
    readOutput();
    return m_output.size();
}

bool ParlinoProcess::waitForLine(const QString& text, qsizetype from, const QString& failure,
                                 std::chrono::milliseconds limit) {
    bool failed = false;
    const bool found = waitUntil(
        [&] {
            readOutput();
            const QStringView after = QStringView(m_output).mid(from);
            if (after.contains(text))
                return true;
            // The text is checked before the failure conditions, so a process that logged the text
            // and then exited still counts as found. An exit or the failure text ends the wait
            // early.
            failed = !isRunning() || (!failure.isEmpty() && after.contains(failure));
            return failed;
        },
        limit);
    // found alone is also true when the wait stopped for a failure, because the predicate returned
    // true then.
    return found && !failed;
}

QStringList ParlinoProcess::statusLines(qsizetype from) {
    readOutput();
    QStringList lines;
    const QString prefix = QLatin1String(statusLinePrefix);
    // The prefix may sit anywhere in a line, after the timestamp and category that the message
    // pattern adds, so only the text after it is kept.
    for (const QString& line : m_output.mid(from).split(QLatin1Char('\n'))) {
        const qsizetype at = line.indexOf(prefix);
        if (at >= 0)
            lines.append(line.mid(at + prefix.size()));
    }
    return lines;
}

QString ParlinoProcess::currentStatus() {
    // Scans the whole output from position 0 each time, so the last status of the current run
    // wins.
    const QStringList lines = statusLines();
    return lines.isEmpty() ? QString() : lines.last();
}

bool ParlinoProcess::waitForStatus(const QString& status, std::chrono::milliseconds limit) {
    // The wait also stops when Parlino ends; the second comparison then tells a reached status
    // apart from an exit.
    return waitUntil([&] { return currentStatus() == status || !isRunning(); }, limit) &&
           currentStatus() == status;
}

double ParlinoProcess::logTime(const QString& text, qsizetype from) {
    readOutput();
    // Lines start with "[seconds.milliseconds]" (ParlinoHome's message pattern).
    static const QRegularExpression stamp(QStringLiteral("^\\[\\s*(\\d+\\.\\d+)\\]"));
    for (const QString& line : m_output.mid(from).split(QLatin1Char('\n'))) {
        if (!line.contains(text))
            continue;
        const QRegularExpressionMatch match = stamp.match(line);
        // Only the first line containing the text counts; if that line has no timestamp, the
        // result is -1 without looking further.
        return match.hasMatch() ? match.captured(1).toDouble() : -1.0;
    }
    return -1.0;
}

} // namespace parlino::testing
