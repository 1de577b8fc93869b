#pragma once

namespace parlino {

// How many malloc arenas the process may use (glibc's default is eight per CPU).
inline constexpr int kMaxAllocatorArenas = 2;

// Bounds glibc's malloc arenas to kMaxAllocatorArenas, unless the user chose a limit
// (MALLOC_ARENA_MAX, or glibc.malloc.arena_max in GLIBC_TUNABLES). Call it first in main, before
// any thread starts: a thread that allocated before it keeps the arena it got. Not thread-safe.
void limitAllocatorArenas();

// Hands the free memory of every malloc arena back to the system (malloc_trim(0): the free pages
// inside each arena, not only at its top). Blocks for milliseconds and takes each arena's lock in
// turn, which stalls other threads' allocations meanwhile: call it on a worker thread while
// nothing waits for the process.
void releaseFreedMemory();

} // namespace parlino
