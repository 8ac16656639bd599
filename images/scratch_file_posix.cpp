// Scratch files on POSIX systems: flock for the writer's hold, a table of paths in static
// storage for the signal handlers.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "images/scratch_file.hpp"

namespace duoglance {

namespace fs = std::filesystem;

namespace {

// The table the signal handlers read. A slot goes free -> filling (its path being written) ->
// armed -> free; a handler takes an armed slot for good before it reads the path, so that a
// slot is never rewritten while a handler on another thread reads it.
enum SlotState : int { kFree, kFilling, kArmed, kTaken };
// Writes under way at once (a folder comparison has one a job); more go without a slot.
constexpr int kSlots = 64;
constexpr std::size_t kPathMax = 4096;  // longer paths go without a slot

struct Slot {
    std::atomic<int> state;
    char path[kPathMax];
};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handlers need lock-free state");

Slot slots[kSlots];  // static storage: zero, that is free, before main

int keepPath(const std::string& path) noexcept {
    if (path.size() >= kPathMax) {
        return -1;
    }
    for (int k = 0; k < kSlots; ++k) {
        int expected = kFree;
        if (slots[k].state.compare_exchange_strong(expected, kFilling)) {
            std::memcpy(slots[k].path, path.c_str(), path.size() + 1);
            slots[k].state.store(kArmed);
            return k;
        }
    }
    return -1;
}

void forgetPath(int slot) noexcept {
    if (slot < 0) {
        return;
    }
    // Should a handler have taken the slot, the process is ending: the slot stays taken.
    int expected = kArmed;
    (void)slots[slot].state.compare_exchange_strong(expected, kFree);
}

// Async-signal-safe only: atomics, unlink and raise.
extern "C" void removeScratchAndEnd(int signal) {
    for (Slot& slot : slots) {
        int expected = kArmed;
        if (slot.state.compare_exchange_strong(expected, kTaken)) {
            (void)::unlink(slot.path);
        }
    }
    // SA_RESETHAND has put the default disposition back: the process ends by this signal once
    // the handler returns and the signal is no longer blocked.
    (void)::raise(signal);
}

// A 64-bit FNV-1a hash of the target's name: the tag that tells whose scratch files are whose.
std::string tagOf(const fs::path& target) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const unsigned char c : target.filename().string()) {
        hash = (hash ^ c) * 0x100000001b3ULL;
    }
    char tag[24];
    (void)std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(hash));
    return tag;
}

std::string prefixFor(const fs::path& target) {
    return ".duoglance-" + tagOf(target) + "-";
}
constexpr const char* kSuffix = ".part";

// A name no other writer picks at the same moment: the process id, a stamp for processes of
// the same id in other namespaces sharing the folder, and a count within the process. It is
// short whatever the target's name, so that a name near the system's limit still has room.
fs::path scratchNameFor(const fs::path& target) {
    static std::atomic<unsigned> counter{0};
    static const auto stamp = static_cast<unsigned>(
        std::chrono::steady_clock::now().time_since_epoch().count() & 0xFFFFFFFFu);
    char rest[64];
    // Three hexadecimal numbers fit the buffer whatever their values.
    (void)std::snprintf(rest, sizeof rest, "%x-%x-%x", static_cast<unsigned>(::getpid()), stamp,
                        counter++);
    return target.parent_path() / (prefixFor(target) + rest + kSuffix);
}

bool sameFile(const struct stat& a, const struct stat& b) noexcept {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when name still is the file open at fd: a writer gone between making a file and locking
// it cannot be told from one that is still there, so a remover may take a file just made; its
// maker sees that once it holds the lock, and makes another.
bool stillNamed(int fd, const fs::path& name) noexcept {
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && opened.st_nlink > 0 && ::lstat(name.c_str(), &named) == 0 &&
           sameFile(opened, named);
}

}  // namespace

void removeScratchFilesOnSignals() noexcept {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) {
            continue;  // ignored, or someone else's: left as it is
        }
        struct sigaction action {};
        action.sa_handler = removeScratchAndEnd;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        (void)::sigaction(signal, &action, nullptr);
    }
}

namespace detail {

std::unique_ptr<ScratchFile> ScratchFile::createFor(const fs::path& target, SystemReason* reason) {
    SystemReason unused;
    SystemReason& why = reason != nullptr ? *reason : unused;
    std::error_code ec;
    const fs::path absoluteTarget = fs::absolute(target, ec);
    if (ec) {
        why = cLibraryReason(ec.value());
        return nullptr;
    }
    for (unsigned attempt = 0; attempt < 16; ++attempt) {
        const fs::path name = scratchNameFor(absoluteTarget);
        // Kept before the file exists, so that no moment is left in which a signal could leave
        // it behind. The name is this process's own, so removing it before it exists is no loss.
        const int slot = keepPath(name.string());
        const int fd =
            ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) {
            const int error = errno;
            forgetPath(slot);
            if (error == EEXIST) {
                continue;
            }
            why = cLibraryReason(error);
            return nullptr;
        }
        // Not waiting for the lock: a file someone else holds is not this writer's any more.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !stillNamed(fd, name)) {
            ::close(fd);
            forgetPath(slot);
            continue;
        }
        // The stream has a descriptor of its own, so that closing it keeps the lock.
        const int streamFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        std::FILE* stream = streamFd >= 0 ? ::fdopen(streamFd, "wb") : nullptr;
        if (stream == nullptr) {
            why = lastSystemReason();
            if (streamFd >= 0) {
                ::close(streamFd);
            }
            (void)::unlink(name.c_str());
            ::close(fd);
            forgetPath(slot);
            return nullptr;
        }
        return std::unique_ptr<ScratchFile>(new ScratchFile(name, fd, stream, slot));
    }
    why = cLibraryReason(EEXIST);  // every name tried was taken
    return nullptr;
}

ScratchFile::~ScratchFile() {
    if (stream_ != nullptr) {
        (void)std::fclose(stream_);
    }
    if (!replaced_) {
        (void)::unlink(path_.c_str());
    }
    ::close(lock_);
    forgetPath(slot_);
}

bool ScratchFile::closeStream() noexcept {
    std::FILE* stream = stream_;
    stream_ = nullptr;
    if (stream == nullptr || std::fclose(stream) != 0) {
        failure_ = lastCLibraryReason();
        return false;
    }
    return true;
}

bool ScratchFile::replace(const fs::path& target) noexcept {
    if (stream_ != nullptr) {
        return false;
    }
    replaced_ = ::rename(path_.c_str(), target.c_str()) == 0;
    if (!replaced_) {
        failure_ = lastSystemReason();
    }
    return replaced_;
}

namespace {

// Removes the scratch file at path when nobody holds it.
void removeIfAbandoned(const fs::path& path) noexcept {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    struct stat info {};
    // Held by nobody, and still the file of that name: a writer that is gone left it.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        stillNamed(fd, path)) {
        (void)::unlink(path.c_str());
    }
    ::close(fd);
}

fs::path folderOf(const fs::path& target) {
    return target.parent_path().empty() ? fs::path(".") : target.parent_path();
}

}  // namespace

void removeAbandonedScratchFiles(const fs::path& target) noexcept {
    try {
        const std::string prefix = prefixFor(target);
        std::error_code ec;
        for (fs::directory_iterator it(folderOf(target), ec), end; !ec && it != end;
             it.increment(ec)) {
            const std::string leaf = it->path().filename().string();
            if (leaf.starts_with(prefix) && leaf.ends_with(kSuffix)) {
                removeIfAbandoned(it->path());
            }
        }
    } catch (...) {
        // Out of memory for a name: the leftovers stay for the next write.
    }
}

std::vector<fs::path> scratchFilesIn(const fs::path& folder) noexcept {
    std::vector<fs::path> found;
    try {
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string leaf = it->path().filename().string();
            if (leaf.starts_with(".duoglance-") && leaf.ends_with(kSuffix)) {
                found.push_back(it->path());
            }
        }
    } catch (...) {
        // Out of memory for a name: those found so far.
    }
    return found;
}

void removeAbandonedScratchFilesAmong(const fs::path& target,
                                      std::vector<fs::path>& found) noexcept {
    try {
        const std::string prefix = prefixFor(target);
        std::erase_if(found, [&](const fs::path& path) {
            if (!path.filename().string().starts_with(prefix)) {
                return false;
            }
            removeIfAbandoned(path);
            return true;
        });
    } catch (...) {
        // Out of memory for a name: the leftovers stay.
    }
}

}  // namespace detail

}  // namespace duoglance
