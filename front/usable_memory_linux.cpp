// The memory a process may use on Linux: its resource limits, its control group's, the machine's.
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "front/memory_budget.hpp"

namespace duoglance {

namespace {

namespace fs = std::filesystem;
using Bytes = std::uint64_t;

constexpr Bytes kUnlimited = std::numeric_limits<Bytes>::max();
constexpr Bytes kMiB = Bytes{1} << 20;
// Room kept under an address-space limit for what the count leaves out: the stack of the second
// decoding thread and the malloc arena it opens take address space before they take memory.
constexpr Bytes kAddressSlack = 128 * kMiB;
// Room kept under a memory limit for the program's own small allocations.
constexpr Bytes kMemorySlack = 32 * kMiB;

Bytes roomUnder(Bytes limit, Bytes used, Bytes slack) {
    return limit > used + slack ? limit - used - slack : 0;
}

// A number from a file of one ("max" and unreadable files give nothing).
std::optional<Bytes> numberIn(const fs::path& file) {
    std::ifstream in(file);
    Bytes value = 0;
    if (in >> value) {
        return value;
    }
    return std::nullopt;
}

// A field of /proc/self/status in kB, as bytes.
std::optional<Bytes> statusField(const std::string& name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(name + ":")) {
            std::istringstream fields(line.substr(name.size() + 1));
            Bytes kilobytes = 0;
            if (fields >> kilobytes) {
                return kilobytes * 1024;
            }
        }
    }
    return std::nullopt;
}

Bytes roomUnderLimit(int resource, const std::string& usedField) {
    rlimit limit{};
    if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return kUnlimited;
    }
    return roomUnder(static_cast<Bytes>(limit.rlim_cur), statusField(usedField).value_or(0),
                     kAddressSlack);
}

struct Mount {
    fs::path point;
    fs::path root;  // the part of the hierarchy mounted there
};

// Where the hierarchy of the given file-system type is mounted (for cgroup v1, the one that
// carries the memory controller).
std::optional<Mount> cgroupMount(const std::string& type) {
    std::ifstream mounts("/proc/self/mountinfo");
    std::string line;
    while (std::getline(mounts, line)) {
        // id parent major:minor root point options [optional fields] - type source super-options
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        fields >> id >> parent >> device >> root >> point;
        const std::size_t dash = line.find(" - ");
        if (dash == std::string::npos) {
            continue;
        }
        std::istringstream tail(line.substr(dash + 3));
        std::string fsType, source, options;
        tail >> fsType >> source >> options;
        const bool memory = ("," + options + ",").find(",memory,") != std::string::npos;
        if (fsType == type && (type == "cgroup2" || memory)) {
            return Mount{point, root};
        }
    }
    return std::nullopt;
}

// This process's group in the hierarchy: v2 ("0::/path") or v1's memory controller.
std::optional<std::string> groupPath(bool v2) {
    std::ifstream groups("/proc/self/cgroup");
    std::string line;
    while (std::getline(groups, line)) {
        const std::size_t first = line.find(':');
        const std::size_t second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) {
            continue;
        }
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const bool wanted = v2 ? line.substr(0, first) == "0" && controllers.empty()
                               : ("," + controllers + ",").find(",memory,") != std::string::npos;
        if (wanted) {
            return line.substr(second + 1);
        }
    }
    return std::nullopt;
}

// The folders of this process's group and of its parents, up to the mounted root.
std::vector<fs::path> groupFolders(bool v2) {
    const std::optional<Mount> mount = cgroupMount(v2 ? "cgroup2" : "cgroup");
    const std::optional<std::string> path = groupPath(v2);
    if (!mount || !path) {
        return {};
    }
    std::string relative = *path;
    const std::string root = mount->root.string();
    if (root != "/" && relative.starts_with(root)) {
        relative = relative.substr(root.size());
    }
    std::vector<fs::path> folders;
    fs::path folder = mount->point / fs::path(relative).relative_path();
    for (;;) {
        folders.push_back(folder);
        if (folder == mount->point || !folder.has_relative_path()) {
            break;
        }
        folder = folder.parent_path();
    }
    return folders;
}

Bytes roomInGroups(Bytes swap) {
    Bytes room = kUnlimited;
    for (const fs::path& folder : groupFolders(true)) {
        const std::optional<Bytes> limit = numberIn(folder / "memory.max");
        if (!limit) {
            continue;  // "max", or no memory controller here
        }
        Bytes groupRoom =
            roomUnder(*limit, numberIn(folder / "memory.current").value_or(0), kMemorySlack);
        // Swap the group may still use, where it may use any.
        if (fs::exists(folder / "memory.swap.max")) {
            const Bytes swapLimit =
                std::min(numberIn(folder / "memory.swap.max").value_or(swap), swap);
            groupRoom +=
                roomUnder(swapLimit, numberIn(folder / "memory.swap.current").value_or(0), 0);
        }
        room = std::min(room, groupRoom);
    }
    for (const fs::path& folder : groupFolders(false)) {
        const std::optional<Bytes> limit = numberIn(folder / "memory.limit_in_bytes");
        // v1 writes "no limit" as the largest multiple of the page size.
        if (!limit || *limit >= (Bytes{1} << 62)) {
            continue;
        }
        room =
            std::min(room, roomUnder(*limit, numberIn(folder / "memory.usage_in_bytes").value_or(0),
                                     kMemorySlack));
    }
    return room;
}

}  // namespace

std::uint64_t usableMemory() {
    struct sysinfo machine {};
    Bytes physical = kUnlimited;
    Bytes swap = 0;
    if (::sysinfo(&machine) == 0) {
        physical = (static_cast<Bytes>(machine.totalram) + machine.totalswap) * machine.mem_unit;
        swap = static_cast<Bytes>(machine.totalswap) * machine.mem_unit;
    }
    try {
        return std::min({physical, roomUnderLimit(RLIMIT_AS, "VmSize"),
                         roomUnderLimit(RLIMIT_DATA, "VmData"), roomInGroups(swap)});
    } catch (...) {
        // No memory left to read a file with: whatever is asked for, it is not there.
        return 0;
    }
}

std::uint64_t threadAddressSpace() {
    rlimit space{};
    if (getrlimit(RLIMIT_AS, &space) != 0 || space.rlim_cur == RLIM_INFINITY) {
        return 0;
    }
    rlimit stack{};
    const Bytes stackBytes = getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY
                                 ? Bytes{stack.rlim_cur}
                                 : Bytes{8} << 20;
    return stackBytes + (Bytes{sizeof(void*)} << 23);  // glibc's largest arena: 64 MiB
}

}  // namespace duoglance
