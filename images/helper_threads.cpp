/*
 * Counts the cores open to the process, and keeps a per-thread flag that NoHelperThreads clears
 * and puts back.
 */
#include "images/helper_threads.hpp"

#include <algorithm>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace duoglance {

namespace {

thread_local bool allowed = true;

}  // namespace

int usableCores() noexcept {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        return std::max(CPU_COUNT(&set), 1);
    }
#endif
    // Also reached on Linux when the affinity call fails; hardware_concurrency() may return 0 for
    // unknown.
    return static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u));
}

bool helperThreadsAllowed() noexcept {
    return allowed;
}

NoHelperThreads::NoHelperThreads() noexcept : allowedBefore_(allowed) {
    allowed = false;
}

NoHelperThreads::~NoHelperThreads() {
    // Not simply true: when two are nested, the inner one must leave false behind.
    allowed = allowedBefore_;
}

}  // namespace duoglance
