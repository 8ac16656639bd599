// POSIX: descriptors, fstat on what was opened, modes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "images/file_system.hpp"

namespace duoglance::detail {

namespace fs = std::filesystem;

// Opening a FIFO for reading would wait for a writer and a device may never end, so those are
// refused before anything is read; the check is made on the opened descriptor, so the file
// cannot be swapped in between.
File openRegularFile(const std::string& path, bool followLink) {
    const int fd = ::open(
        path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (followLink ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        return nullptr;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr) {
        ::close(fd);
    }
    return File(file);
}

fs::path writtenFileOf(const std::string& path) {
    constexpr int kMostLinks = 40;  // as many as the system follows before calling it a loop
    fs::path target(path);
    std::error_code ec;
    for (int links = 0; fs::is_symlink(fs::symlink_status(target, ec)); ++links) {
        const fs::path named = fs::read_symlink(target, ec);
        if (ec || links == kMostLinks) {
            failWrite(path, cLibraryReason(ec ? ec.value() : ELOOP));
        }
        target = named.is_absolute() ? named : target.parent_path() / named;
    }
    return target;
}

InTheWay whatIsAt(const fs::path& target, SystemReason& reason) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(target, ec);
    if (!fs::exists(status)) {
        return InTheWay::nothing;
    }
    if (fs::is_directory(status)) {
        reason = cLibraryReason(EISDIR);
        return InTheWay::refused;
    }
    // Something else than a file: a device, a pipe, a socket.
    if (!fs::is_regular_file(status)) {
        reason = cLibraryReason(EEXIST);
        return InTheWay::refused;
    }
    // A file its owner made read-only stays, as opening it for writing would require.
    if (::access(target.c_str(), W_OK) != 0) {
        reason = lastSystemReason();
        return InTheWay::refused;
    }
    return InTheWay::replaceable;
}

bool isSameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

// Only root may give a file away; the mode follows in any case, and never with a set-user or
// set-group bit, so that replacing a file does not make it readable to others.
bool takeOverAttributes(const fs::path& existing, std::FILE* replacement) {
    struct stat old {};
    if (::stat(existing.c_str(), &old) != 0) {
        return false;
    }
    const int fd = ::fileno(replacement);
    if (::geteuid() == 0) {
        (void)!::fchown(fd, old.st_uid, old.st_gid);  // best effort: the mode still follows
    }
    return ::fchmod(fd, old.st_mode & 0777) == 0;
}

}  // namespace duoglance::detail
