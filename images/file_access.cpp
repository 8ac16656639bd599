#include "images/file_access.hpp"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "images/error.hpp"
#include "images/scratch_file.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <io.h>
#endif

namespace duoglance::detail {

namespace fs = std::filesystem;

// Opens path for reading only when it is a regular file. Opening a FIFO for reading would wait
// for a writer and a device may never end, so those are refused before anything is read; the
// check is made on the opened descriptor, so the file cannot be swapped in between.
File openRegularFile(const std::string& path) {
#ifdef _WIN32
    std::error_code ec;
    if (!fs::is_regular_file(fs::u8path(path), ec)) {
        return nullptr;
    }
    return File(std::fopen(path.c_str(), "rb"));
#else
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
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
#endif
}

namespace {

// The file a write to path lands in, as opening path for writing would find it: a link is
// followed to the file it names (which may not exist yet), so the link itself stays.
fs::path writtenFileOf(const std::string& path) {
    constexpr int kMostLinks = 40;  // as many as the system follows before calling it a loop
    fs::path target(path);
    std::error_code ec;
    for (int links = 0; fs::is_symlink(fs::symlink_status(target, ec)); ++links) {
        const fs::path named = fs::read_symlink(target, ec);
        if (ec || links == kMostLinks) {
            failWrite(path);
        }
        target = named.is_absolute() ? named : target.parent_path() / named;
    }
    return target;
}

// A file in the way is replaced only where this user could write into it, as opening it for
// writing would require: a file its owner made read-only stays as it is.
bool mayReplace(const fs::path& existing) {
#ifdef _WIN32
    return ::_waccess(existing.c_str(), 2) == 0;
#else
    return ::access(existing.c_str(), W_OK) == 0;
#endif
}

// The new file takes the old one's mode, and its owner where this user may give it (only root
// may give a file away), so that replacing a file does not make it readable to others.
bool takeModeOf(const fs::path& existing, std::FILE* replacement) {
#ifdef _WIN32
    (void)existing;
    (void)replacement;
    return true;
#else
    struct stat old {};
    if (::stat(existing.c_str(), &old) != 0) {
        return false;
    }
    const int fd = ::fileno(replacement);
    if (::geteuid() == 0) {
        (void)!::fchown(fd, old.st_uid, old.st_gid);  // best effort: the mode still follows
    }
    return ::fchmod(fd, old.st_mode & 0777) == 0;  // never a set-user or set-group bit
#endif
}

}  // namespace

void failWrite(const std::string& path) {
    throw IOError("Failed to write the image to " + path);
}

bool landsOnAnyOf(const std::string& path, const std::vector<std::string>& inputs) {
    for (const std::string& input : inputs) {
        std::error_code ec;
        if (fs::equivalent(path, input, ec) && !ec) {
            return true;
        }
    }
    return false;
}

void refuseReplacing(const std::string& path, const std::vector<std::string>& inputs) {
    if (landsOnAnyOf(path, inputs)) {
        throw IOError(kReplacesInputMessage + path);
    }
}

void writeReplacing(const std::string& path, const std::vector<std::uint8_t>& bytes,
                    const std::vector<std::string>& inputs) {
    if (path.empty() || fs::path(path).filename().empty()) {
        failWrite(path);
    }
    // Links are followed here, once, and the scratch file is renamed over what they led to, so
    // a link made or changed later cannot lead the write onto an input.
    const fs::path target = writtenFileOf(path);
    if (landsOnAnyOf(target.string(), inputs)) {
        throw IOError(kReplacesInputMessage + path);
    }
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(target, ec);
    const bool replacing = fs::exists(status);
    // Only a regular file is replaced; a directory, a device or a pipe stays as it is.
    if (replacing && (!fs::is_regular_file(status) || !mayReplace(target))) {
        failWrite(path);
    }

    removeAbandonedScratchFiles(target);
    const std::unique_ptr<ScratchFile> scratch = ScratchFile::createFor(target);
    if (!scratch) {
        failWrite(path);
    }
    std::FILE* file = scratch->stream();
    bool written = !replacing || takeModeOf(target, file);
    written = written && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    written = std::fflush(file) == 0 && written;
    // A full disk or a file-size limit may only show when the last buffer goes out on close.
    written = scratch->closeStream() && written;
    // A link between an input and the target may have been made while the file was written.
    if (written && landsOnAnyOf(target.string(), inputs)) {
        throw IOError(kReplacesInputMessage + path);
    }
    if (!written || !scratch->replace(target)) {
        failWrite(path);
    }
}

}  // namespace duoglance::detail
