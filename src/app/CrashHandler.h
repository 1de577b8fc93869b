#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <csignal>

namespace parlino::crash {

// The fatal signals the handler catches.
inline constexpr std::array kFatalSignals{SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

// What a crash report written by the handler says besides the crash itself; fixed when the
// handler is installed, because nothing may be computed once a fatal signal arrives.
struct ReportIdentity {
    QByteArray eventId; // 32 lower-case hex digits, the report's identity when it is sent
    QByteArray release; // the application's version
};

// Installs the crash handler for SIGSEGV, SIGABRT, SIGBUS, SIGFPE and SIGILL. On one of them it
// writes a report (event id, release, time, signal, code, fault address, the stack) into
// `<reportDir>/<eventId>.crash` (mode 0600) with open/write/close only, then restores the
// signal's default action and raises it again, so the process still dies of its signal. The
// handler runs on an alternate stack of the calling thread (a stack overflow is caught on that
// thread only). `reportDir` must exist. Main thread, before other threads start; a second call
// replaces the report's path and identity. Returns false when the handler could not be
// installed.
bool installCrashHandler(const QString& reportDir, const ReportIdentity& identity);

// Whether the handler is the action of `signal` (asks sigaction).
bool isCrashHandlerInstalled(int signal);

} // namespace parlino::crash
