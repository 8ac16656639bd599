// A file's modification time on POSIX systems: the standard library reads stat's st_mtim, to the
// nanosecond where the file system keeps it. Its stamp: stat's own fields.
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <system_error>

#include "images/file_record.hpp"
#include "images/native_path.hpp"

namespace duoglance {

std::optional<std::int64_t> modifiedNs(const std::string& path) {
    std::error_code error;
    const auto time = std::filesystem::last_write_time(nativePath(path), error);
    if (error) {
        return std::nullopt;
    }
    const auto system = std::chrono::file_clock::to_sys(time);
    return std::chrono::duration_cast<std::chrono::nanoseconds>(system.time_since_epoch()).count();
}

namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;

std::int64_t nanoseconds(const struct timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * kNsPerSecond + time.tv_nsec;
}

}  // namespace

std::optional<FileStamp> stampOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return FileStamp{static_cast<std::uint64_t>(info.st_dev),
                     static_cast<std::uint64_t>(info.st_ino),
                     static_cast<std::uint64_t>(info.st_size), nanoseconds(info.st_mtim),
                     nanoseconds(info.st_ctim)};
}

}  // namespace duoglance
