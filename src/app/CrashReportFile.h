#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace parlino::crash {

// A crash report as the crash handler writes it: lines of "<key> <value>", then the line
// "stack" followed by one frame per line as backtrace_symbols_fd prints it
// ("<object>(<symbol>+<offset>) [<address>]"), innermost first. A report cut short by a second
// fault still parses when its header is whole.
namespace reportformat {
inline constexpr char kMagic[] = "parlino-crash-report 1\n";
inline constexpr char kEventId[] = "event_id ";
inline constexpr char kRelease[] = "release ";
inline constexpr char kTimestamp[] = "timestamp ";
inline constexpr char kSignal[] = "signal ";
inline constexpr char kCode[] = "code ";
inline constexpr char kAddress[] = "address ";
inline constexpr char kStack[] = "stack\n";
inline constexpr char kFileSuffix[] = ".crash";
} // namespace reportformat

struct StackFrame {
    QString object;             // the binary or library, "" when unknown
    QString function;           // the symbol, "" when unknown
    QString instructionAddress; // "0x…"
};

struct CrashReport {
    QByteArray eventId;
    QString release;
    qint64 timestampSeconds = 0; // Unix time of the crash
    int signal = 0;
    int code = 0; // si_code
    std::uint64_t faultAddress = 0;
    QList<StackFrame> frames; // innermost first
};

// Whether `id` is an event id as the crash handler writes it: 32 lower-case hex digits.
bool isEventId(QByteArrayView id);
// Whether `name` is one the crash handler gives a report: "<event id>.crash".
bool isReportFileName(const QString& name);

// Reads a report written by the crash handler; nullopt when the header is not whole or not
// valid.
std::optional<CrashReport> parseCrashReport(const QByteArray& text);

// Replaces the user's home folder at the start of each frame's object path by "~", so that a
// report does not carry the user's name in the paths of the binaries.
void hideHomeFolder(CrashReport& report, const QString& homePath);

// The signal's name ("SIGSEGV"), or "signal <n>" for one the handler does not catch.
QString signalName(int signal);

} // namespace parlino::crash
