#pragma once

#include "e2e/harness/ParlinoHome.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>

namespace parlino::testing {

// The real `parlino` binary of the build (or an installed one), started on a ParlinoHome with its
// debug log merged into one output that the test reads. Every wait processes this process's events,
// so windows and an in-process server of the test stay responsive meanwhile. Ended (terminated,
// then killed) when the object goes.
//
// Each QML warning in the output (a line naming a place in a QML file of the application's
// resources, "qrc:/….qml:") is logged again as a warning of the test process as soon as it is
// read, which the test mains turn into a failure of the running test. The output is read at every
// wait and when the process is ended or the object goes.
class ParlinoProcess {
public:
    explicit ParlinoProcess(const ParlinoHome& home);
    ~ParlinoProcess();
    ParlinoProcess(const ParlinoProcess&) = delete;
    ParlinoProcess& operator=(const ParlinoProcess&) = delete;

    // Starts `program` (an installed one) in place of the build's binary.
    void setProgram(const QString& program) { m_program = program; }

    // Adds a variable to the environment of the next start.
    void setEnvironmentVariable(const QString& name, const QString& value);

    // Runs the next start on the first `count` CPUs this process may use. Parlino sizes its
    // recognition threads by the CPUs it may use: the tests' tiny models run fastest on one
    // thread, and the benchmark compares core counts.
    void restrictToCpus(int count) { m_cpuCount = count; }

    bool start();
    // Ends the process as a crash would (SIGKILL) and waits for it.
    void kill();
    // Asks the process to quit (SIGTERM) and waits for it; kills it after 30 s.
    void terminate();

    bool isRunning() const;
    qint64 pid() const;
    // Waits until the process has ended by itself; false when it still runs after `limit`.
    bool waitForExit(std::chrono::milliseconds limit = std::chrono::seconds(60));
    // After the process ended by itself: whether it exited (rather than crashed) with `code`.
    bool exitedWith(int code) const;

    // Everything the process wrote so far.
    QString output();
    // A position in the output; the waits below look only at what came after it.
    qsizetype mark();

    // Waits until a line containing `text` appears after `from`; false when `limit` passed, the
    // process ended, or a line containing `failure` (when given) appeared first.
    bool waitForLine(const QString& text, qsizetype from = 0, const QString& failure = {},
                     std::chrono::milliseconds limit = std::chrono::seconds(90));

    // The status lines Parlino showed after `from`, in order.
    QStringList statusLines(qsizetype from = 0);
    // The status line shown last, empty when none was shown yet.
    QString currentStatus();
    // Waits until the status line shown last is `status`.
    bool waitForStatus(const QString& status,
                       std::chrono::milliseconds limit = std::chrono::seconds(90));

    // The time, in seconds of the monotonic clock (see ParlinoHome::environment), at which the
    // first line containing `text` after `from` was logged; negative when there is none.
    double logTime(const QString& text, qsizetype from = 0);

private:
    void readOutput();
    // Reports the QML warnings among the complete lines read since the last call.
    void reportQmlWarnings();

    QProcess m_process;
    QString m_program; // empty: the build's binary
    QString m_output;
    qsizetype m_scanned = 0; // the output up to here has been looked at for QML warnings
    int m_cpuCount = 0;      // 0: every CPU
};

// The status line's log entry, as the application writes it.
inline constexpr const char* statusLinePrefix = "Status line: ";

} // namespace parlino::testing
