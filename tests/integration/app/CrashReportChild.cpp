// Installs the crash reporter as the application does, says which fatal signals its handler
// now catches ("handler SIGSEGV 1", …), then fails on purpose: "segv" writes through a null
// pointer, "abort" aborts.
#include "app/CrashHandler.h"
#include "app/CrashReportFile.h"
#include "app/CrashReporter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Exported and never inlined, so that the report's stack names it.
extern "C" [[gnu::noinline]] void crashOnPurpose(const char* how) {
    if (std::strcmp(how, "abort") == 0)
        std::abort();
    // A null address the compiler cannot see ("segv" has four letters).
    volatile int* nowhere = reinterpret_cast<volatile int*>(std::strlen(how) - 4);
    *nowhere = 1;
}

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    parlino::CrashReporter::start();
    for (const int signal : parlino::crash::kFatalSignals)
        std::printf("handler %s %d\n", qPrintable(parlino::crash::signalName(signal)),
                    parlino::crash::isCrashHandlerInstalled(signal) ? 1 : 0);
    std::fflush(stdout);
    crashOnPurpose(argv[1]);
    return 0;
}
