#pragma once

#include <QString>

#include <optional>

namespace parlino {

// Crash reports for the application. The address (DSN) is the build option
// PARLINO_CRASH_REPORT_DSN; the environment variable PARLINO_CRASH_REPORT_DSN, when set (even
// empty), replaces it. Without an address nothing is installed, written or sent.
class CrashReporter {
public:
    // The address to use, or nullopt when there is none: `value` absent, empty, or holding a
    // build-variable reference that was never expanded ("$(" or "${"). Otherwise the value
    // unchanged.
    static std::optional<QString> usableDsn(const std::optional<QString>& value);
    // The configured address after the rules above.
    static std::optional<QString> dsn();

    // Installs the fatal-signal handler that writes a report into paths::crashReportsDir(), when
    // dsn() names an address; does nothing otherwise. Main thread, before other threads start
    // (the QApplication too, so that a crash in its set-up is reported). Calling it again is
    // harmless. Returns whether the handler is installed.
    static bool start();

    // Starts sending the reports that earlier runs left, when dsn() names a usable address.
    // Main thread, with the event loop about to run; the sending lives as long as the
    // application object.
    static void sendPendingReports();
};

} // namespace parlino
