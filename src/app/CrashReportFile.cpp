/*
 * Turns the text the crash handler writes back into a CrashReport: it checks the magic first line,
 * splits the header from the stack at the line "stack", reads the header's key and value lines,
 * then one frame per line. Each frame line is split into object, demangled function and
 * instruction address. Beside the parser are checks that a name is an event id or a report file
 * name, a rewrite of home-folder paths to "~/", and a name for each caught signal.
 */
#include "app/CrashReportFile.h"

#include <cxxabi.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <memory>

namespace parlino::crash {
namespace {

// __cxa_demangle returns a malloc'd buffer, which the unique_ptr frees; when it fails, as for a
// plain C name such as "main", the symbol is kept as it is.
QString demangled(const QByteArray& symbol) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(symbol.constData(), nullptr, nullptr, &status), &std::free);
    return status == 0 && name ? QString::fromUtf8(name.get()) : QString::fromUtf8(symbol);
}

// "<object>(<symbol>+<offset>) [<address>]", where every part but the address may be missing.
StackFrame parseFrame(const QByteArray& line) {
    // Example: "/usr/lib/libx.so(_ZN1a1bEv+0x1a) [0x7f00]" gives address "0x7f00", object
    // "/usr/lib/libx.so" and function "a::b()"; for "(+0x12) [0x10]" the object and function stay
    // empty.
    StackFrame frame;
    const qsizetype open = line.lastIndexOf('[');
    const qsizetype close = line.lastIndexOf(']');
    if (open >= 0 && close > open)
        frame.instructionAddress = QString::fromLatin1(line.mid(open + 1, close - open - 1));
    const QByteArray location = (open >= 0 ? line.left(open) : line).trimmed();
    const qsizetype parenthesis = location.indexOf('(');
    if (parenthesis < 0) {
        frame.object = QString::fromUtf8(location);
        return frame;
    }
    frame.object = QString::fromUtf8(location.left(parenthesis));
    QByteArray symbol = location.mid(parenthesis + 1);
    if (symbol.endsWith(')'))
        symbol.chop(1);
    if (const qsizetype plus = symbol.lastIndexOf('+'); plus >= 0)
        symbol.truncate(plus);
    if (!symbol.isEmpty())
        frame.function = demangled(symbol);
    return frame;
}

// nullopt unless the whole text is a valid number in `base`; empty text fails too.
std::optional<qint64> number(const QByteArray& text, int base) {
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, base);
    return ok ? std::optional(value) : std::nullopt;
}

} // namespace

bool isEventId(QByteArrayView id) {
    return id.size() == 32 && std::all_of(id.begin(), id.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

bool isReportFileName(const QString& name) {
    const QLatin1String suffix(reportformat::kFileSuffix);
    // toLatin1 turns any character outside Latin-1 into '?', which is not a hex digit, so such a
    // name is refused; ".crash" alone leaves an empty id and is refused too.
    return name.endsWith(suffix) && isEventId(name.chopped(suffix.size()).toLatin1());
}

std::optional<CrashReport> parseCrashReport(const QByteArray& text) {
    using namespace reportformat;
    if (!text.startsWith(kMagic))
        return std::nullopt;
    // The leading "\n" makes the marker a whole line, so a header line ending in, say, "mystack"
    // is not taken for it.
    const qsizetype stackAt = text.indexOf(QByteArray("\n") + kStack);
    if (stackAt < 0)
        return std::nullopt;
    CrashReport report;
    bool hasId = false, hasTime = false, hasSignal = false;
    // mid(1) drops the magic line, the first piece of the split.
    const QList<QByteArray> header = text.mid(0, stackAt).split('\n').mid(1);
    for (const QByteArray& line : header) {
        const qsizetype space = line.indexOf(' ');
        // The key keeps its trailing space, as the constants do; a line with no space gets an
        // empty key and matches none of them.
        const QByteArray key = line.left(space + 1);
        const QByteArray value = space < 0 ? QByteArray() : line.mid(space + 1);
        if (key == kEventId) {
            report.eventId = value;
            // A malformed event id leaves hasId false, so the report is rejected; a repeated key
            // overwrites the earlier value.
            hasId = isEventId(value);
        } else if (key == kRelease) {
            report.release = QString::fromUtf8(value);
        } else if (key == kTimestamp) {
            const auto seconds = number(value, 10);
            hasTime = seconds.has_value();
            report.timestampSeconds = seconds.value_or(0);
        } else if (key == kSignal) {
            const auto signal = number(value, 10);
            hasSignal = signal.has_value();
            report.signal = int(signal.value_or(0));
        } else if (key == kCode) {
            // Code and address are optional: unparsable text leaves 0.
            report.code = int(number(value, 10).value_or(0));
        } else if (key == kAddress) {
            bool ok = false;
            report.faultAddress = value.toULongLong(&ok, 16);
        }
    }
    if (!hasId || !hasTime || !hasSignal)
        return std::nullopt;
    const QList<QByteArray> frames =
        text.mid(stackAt + 1 + qsizetype(sizeof kStack) - 1).split('\n');
    for (const QByteArray& line : frames)
        if (!line.trimmed().isEmpty())
            report.frames.append(parseFrame(line));
    return report;
}

void hideHomeFolder(CrashReport& report, const QString& homePath) {
    // An empty home or "/" would match every absolute path, so nothing is rewritten.
    if (homePath.isEmpty() || homePath == QLatin1String("/"))
        return;
    // The trailing '/' keeps home "/home/al" from matching "/home/alice/x"; "/home/al/bin/p"
    // becomes "~/bin/p".
    const QString prefix = homePath.endsWith(QLatin1Char('/')) ? homePath : homePath + '/';
    for (StackFrame& frame : report.frames)
        if (frame.object.startsWith(prefix))
            frame.object = QStringLiteral("~/") + frame.object.mid(prefix.size());
}

QString signalName(int signal) {
    switch (signal) {
    case SIGSEGV:
        return QStringLiteral("SIGSEGV");
    case SIGABRT:
        return QStringLiteral("SIGABRT");
    case SIGBUS:
        return QStringLiteral("SIGBUS");
    case SIGFPE:
        return QStringLiteral("SIGFPE");
    case SIGILL:
        return QStringLiteral("SIGILL");
    default:
        return QStringLiteral("signal %1").arg(signal);
    }
}

} // namespace parlino::crash
