#include "common/CpuAffinity.h"

#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace parlino {

int usableCpuCount() {
    // A machine may have more CPUs than a cpu_set_t holds: retry with larger sets.
    for (int cpus = CPU_SETSIZE; cpus <= 64 * CPU_SETSIZE; cpus *= 4) {
        const std::size_t size = CPU_ALLOC_SIZE(cpus);
        const std::unique_ptr<cpu_set_t, void (*)(cpu_set_t*)> set(
            CPU_ALLOC(cpus), [](cpu_set_t* allocated) { CPU_FREE(allocated); });
        if (!set)
            return 1;
        CPU_ZERO_S(size, set.get());
        if (sched_getaffinity(0, size, set.get()) == 0)
            return std::max(1, CPU_COUNT_S(size, set.get()));
    }
    return 1;
}

} // namespace parlino
