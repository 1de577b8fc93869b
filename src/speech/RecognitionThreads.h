#pragma once

namespace parlino {

// More compute threads per recognizer call gained nothing measurable.
inline constexpr int kMaxRecognitionThreads = 8;

// Compute threads of one recognizer call in a process that may run on `usableCpus` CPUs: one
// per CPU, at least 1, at most kMaxRecognitionThreads. ggml's threads wait for each other by
// spinning, so more threads than usable CPUs makes every call many times slower.
int recognitionThreadCount(int usableCpus);

// The same for the calling thread's CPU affinity (usableCpuCount), read at each call.
int recognitionThreadCount();

} // namespace parlino
