/*
 * Sizes recognizer threads to the usable CPUs, between 1 and kMaxRecognitionThreads.
 */
#include "speech/RecognitionThreads.h"

#include "common/CpuAffinity.h"

#include <algorithm>

namespace parlino {

int recognitionThreadCount(int usableCpus) {
    // 0 CPUs gives 1 thread, and 16 CPUs give 8.
    return std::clamp(usableCpus, 1, kMaxRecognitionThreads);
}

int recognitionThreadCount() {
    return recognitionThreadCount(usableCpuCount());
}

} // namespace parlino
