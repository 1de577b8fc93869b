/*
 * Helpers for benchmark processes. runCaseInChild runs this executable again and collects the
 * "<key> <number>" lines the child prints through reportValue. The status readers turn /proc lines
 * into megabytes, and restrictToCores pins the process to its first allowed CPUs; it must run
 * before any thread starts.
 */
#include "batch/BenchProcess.h"

#include "common/CpuAffinity.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <sched.h>
#include <sys/prctl.h>

#include <csignal>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace parlino::bench {

CaseResult runCaseInChild(const QStringList& arguments) {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), arguments);
    // waitForFinished(-1) waits without limit. A crash, a signal or any nonzero exit code ends in
    // the exception, which carries the joined arguments and all the child wrote to standard error.
    if (!child.waitForStarted() || !child.waitForFinished(-1) ||
        child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        throw std::runtime_error(QStringLiteral("case \"%1\" failed: %2")
                                     .arg(arguments.join(QLatin1Char(' ')),
                                          QString::fromLocal8Bit(child.readAllStandardError()))
                                     .toStdString());
    }
    CaseResult result;
    // Only lines that have exactly two fields after simplified() and a second field that converts
    // to a double are kept. For example, "rss 12.5" adds 12.5 under "rss", while "warm-up done"
    // and empty lines are skipped; a key printed twice keeps both values in order.
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        bool isNumber = false;
        const double value = fields.size() == 2 ? fields[1].toDouble(&isNumber) : 0;
        if (isNumber)
            result[QString::fromLatin1(fields[0])].push_back(value);
    }
    return result;
}

void reportValue(const char* key, double value) {
    // stdout is fully buffered on a pipe, so the flush puts each line into the pipe as it is
    // reported.
    std::printf("%s %.6f\n", key, value);
    std::fflush(stdout);
}

namespace {

// The value of `field` (a line "<field>: <n> kB") of /proc/PID/status (`pid` 0: this process), in
// MB; -1 when there is no such process or line.
double statusMegabytes(const QString& field, qint64 pid = 0) {
    QFile status(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid)
                         : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression line(QStringLiteral("^%1:\\s+(\\d+) kB").arg(field),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(QString::fromLatin1(status.readAll()));
    // A kB is 1024 bytes and an MB is 10^6 bytes, so "VmRSS: 1000 kB" gives 1.024.
    return match.hasMatch() ? match.captured(1).toDouble() * 1024 / 1e6 : -1;
}

} // namespace

double peakResidentMegabytes() {
    return statusMegabytes(QStringLiteral("VmHWM"));
}

double residentMegabytes() {
    return statusMegabytes(QStringLiteral("VmRSS"));
}

ResidentMemory residentMemory(qint64 pid) {
    return {.totalMegabytes = statusMegabytes(QStringLiteral("VmRSS"), pid),
            .anonymousMegabytes = statusMegabytes(QStringLiteral("RssAnon"), pid)};
}

void endWithParent() {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
}

int restrictToCores(int cores) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return usableCores();
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    int count = 0;
    // Takes the lowest-numbered allowed CPUs: allowed {2, 3, 5, 7} with cores 2 chooses {2, 3}. A
    // cores value of 0 or less chooses none and leaves the affinity unchanged.
    for (int cpu = 0; cpu < CPU_SETSIZE && count < cores; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &chosen);
            ++count;
        }
    }
    if (count > 0)
        sched_setaffinity(0, sizeof chosen, &chosen);
    return usableCores();
}

int usableCores() {
    return usableCpuCount();
}

QString loadAverages() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    const QList<QByteArray> fields = file.readAll().split(' ');
    // A line such as "0.52 0.58 0.59 1/467 12345" yields its first three fields.
    return QString::fromLatin1(fields.mid(0, 3).join(' '));
}

double median(std::vector<double> values) {
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    // {3, 1, 2} gives 2 and {4, 1, 3, 2} gives 2.5; empty input gives -1.
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace parlino::bench
