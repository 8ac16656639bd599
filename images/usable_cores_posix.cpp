// The cores this process may run on, on Linux: its CPU set (taskset, a container's cpuset).
#include <sched.h>

#include <algorithm>
#include <thread>

#include "images/helper_threads.hpp"

namespace duoglance {

int usableCores() noexcept {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        return std::max(CPU_COUNT(&set), 1);
    }
    return static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u));
}

}  // namespace duoglance
