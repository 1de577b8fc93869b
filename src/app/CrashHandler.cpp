#include "app/CrashHandler.h"

#include "app/CrashReportFile.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace parlino::crash {
namespace {

// Everything the handler needs, prepared by installCrashHandler: a signal handler may only use
// memory that exists already and async-signal-safe calls.
constexpr std::size_t kMaxPath = 4096;
constexpr std::size_t kMaxHeader = 512;
constexpr int kMaxFrames = 128;
constexpr std::size_t kAlternateStackBytes = 256 * 1024; // room for the unwinder, also under ASan

char g_reportPath[kMaxPath];
char g_header[kMaxHeader];
std::size_t g_headerLength = 0;
alignas(16) char g_alternateStack[kAlternateStackBytes];
std::atomic_bool g_handling{false};

void writeAll(int fd, const char* data, std::size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        data += written;
        length -= static_cast<std::size_t>(written);
    }
}

void writeText(int fd, const char* text) {
    writeAll(fd, text, std::strlen(text));
}

// "<key><value in base 10 or 16>\n" without the C library's formatting.
void writeNumberLine(int fd, const char* key, std::uint64_t value, bool negative, unsigned base) {
    char digits[32];
    std::size_t length = 0;
    do {
        digits[length++] = "0123456789abcdef"[value % base];
        value /= base;
    } while (value > 0 && length < sizeof digits);
    char line[48];
    std::size_t at = 0;
    if (negative)
        line[at++] = '-';
    while (length > 0)
        line[at++] = digits[--length];
    line[at++] = '\n';
    writeText(fd, key);
    writeAll(fd, line, at);
}

void writeSignedLine(int fd, const char* key, std::int64_t value) {
    const bool negative = value < 0;
    const std::uint64_t magnitude =
        negative ? std::uint64_t(0) - static_cast<std::uint64_t>(value) : std::uint64_t(value);
    writeNumberLine(fd, key, magnitude, negative, 10);
}

// Not inlined: the stack it records starts two frames up, past itself and the handler.
[[gnu::noinline]] void writeReport(int signal, const siginfo_t* info) {
    const int fd =
        ::open(g_reportPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    writeAll(fd, g_header, g_headerLength);
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    writeSignedLine(fd, reportformat::kTimestamp, now.tv_sec);
    writeSignedLine(fd, reportformat::kSignal, signal);
    writeSignedLine(fd, reportformat::kCode, info ? info->si_code : 0);
    // The fault address means something only for a signal the kernel raised (si_code > 0); a
    // signal sent by kill() carries the sender there.
    const auto address =
        info && info->si_code > 0 ? reinterpret_cast<std::uintptr_t>(info->si_addr) : 0;
    writeNumberLine(fd, reportformat::kAddress, address, false, 16);
    writeText(fd, reportformat::kStack);
    void* frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    // Past this function and the handler, the stack starts at the signal frame, followed by the
    // code that failed.
    constexpr int kHandlerFrames = 2;
    if (count > kHandlerFrames)
        ::backtrace_symbols_fd(frames + kHandlerFrames, count - kHandlerFrames, fd);
    ::close(fd);
}

void onFatalSignal(int signal, siginfo_t* info, void* /*context*/) {
    // A second thread that fails while the first writes waits for the first to end the process.
    if (g_handling.exchange(true)) {
        for (;;)
            ::pause();
    }
    const int savedErrno = errno;
    writeReport(signal, info);
    errno = savedErrno;
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    ::sigaction(signal, &defaultAction, nullptr);
    // Blocked while this handler runs: delivered, with the default action, when it returns. A
    // fault's instruction also runs again and fails again, now with the default action.
    ::raise(signal);
}

bool appendHeader(std::size_t& at, const char* text, std::size_t length) {
    if (at + length > kMaxHeader)
        return false;
    std::memcpy(g_header + at, text, length);
    at += length;
    return true;
}

// A header value stays on its line.
QByteArray oneLine(QByteArray value) {
    for (char& c : value)
        if (static_cast<unsigned char>(c) < 0x20)
            c = ' ';
    return value;
}

} // namespace

bool installCrashHandler(const QString& reportDir, const ReportIdentity& identity) {
    const QByteArray path =
        QFile::encodeName(reportDir + QLatin1Char('/') + QString::fromLatin1(identity.eventId) +
                          QLatin1String(reportformat::kFileSuffix));
    if (path.size() + 1 > qsizetype(kMaxPath))
        return false;
    const QByteArray header = reportformat::kMagic + QByteArray(reportformat::kEventId) +
                              oneLine(identity.eventId) + '\n' + reportformat::kRelease +
                              oneLine(identity.release) + '\n';
    std::size_t headerLength = 0;
    if (!appendHeader(headerLength, header.constData(), std::size_t(header.size())))
        return false;
    std::memcpy(g_reportPath, path.constData(), std::size_t(path.size()) + 1);
    g_headerLength = headerLength;

    // backtrace() loads the unwinder on its first call, which allocates: do that now.
    void* primer[4];
    ::backtrace(primer, 4);

    stack_t alternate{};
    alternate.ss_sp = g_alternateStack;
    alternate.ss_size = sizeof g_alternateStack;
    if (::sigaltstack(&alternate, nullptr) != 0)
        return false;

    struct sigaction action {};
    action.sa_sigaction = &onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int signal : kFatalSignals)
        if (::sigaction(signal, &action, nullptr) != 0)
            return false;
    return true;
}

bool isCrashHandlerInstalled(int signal) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) != 0)
        return false;
    return (current.sa_flags & SA_SIGINFO) && current.sa_sigaction == &onFatalSignal;
}

} // namespace parlino::crash
