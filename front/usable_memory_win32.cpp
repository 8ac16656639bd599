// The memory a process may use on Windows: the commit limit, physical memory plus page file.
#include <windows.h>

#include <cstdint>
#include <limits>

#include "front/memory_budget.hpp"

namespace duoglance {

std::uint64_t usableMemory() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return status.ullTotalPageFile;
}

// Windows sets a process no address-space limit such as RLIMIT_AS to count a thread against.
std::uint64_t threadAddressSpace() {
    return 0;
}

}  // namespace duoglance
