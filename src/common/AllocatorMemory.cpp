#include "common/AllocatorMemory.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>

namespace parlino {

// glibc gives each thread that allocates an arena of its own while fewer than eight per CPU exist,
// and an arena keeps what is freed into it. whisper.cpp's buffers, allocated and freed on the
// recognizer's worker (a pool thread, replaced after 30 s without work), and the capture, I/O and
// interface threads' buffers spread over many arenas whose free holes add up: the application
// grew with every dictation (252 MB after 30 dictations, 291 MB after 200, still rising by 45-90
// kB a dictation), and with two arenas stayed flat at about 205 MB. Two rather than one: the
// threads share two arena locks instead of waiting for one. The engine alone over 500 short
// dictations (bench_engine_memory, Parakeet v3 q8_0): resident memory after the 500th minus after
// the 30th +38.5 MB with glibc's arenas (834 MB in all), +10.3 MB with two (767 MB), -0.6 MB with
// two and releaseFreedMemory after each dictation (737 MB), the stop no slower.
void limitAllocatorArenas() {
    if (std::getenv("MALLOC_ARENA_MAX"))
        return;
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    if (tunables && std::strstr(tunables, "glibc.malloc.arena_max"))
        return;
    mallopt(M_ARENA_MAX, kMaxAllocatorArenas);
}

// 3-7 ms with a Parakeet v3 model loaded.
void releaseFreedMemory() {
    malloc_trim(0);
}

} // namespace parlino
