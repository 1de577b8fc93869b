#pragma once

namespace parlino {

// The CPUs the calling thread may run on (its affinity mask, which threads inherit from the
// thread that starts them and processes from their parent: `taskset`, a container's cpuset),
// at least 1. Unlike std::thread::hardware_concurrency, which counts the machine's CPUs.
int usableCpuCount();

} // namespace parlino
