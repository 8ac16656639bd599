// A file's modification time on POSIX systems: the standard library reads stat's st_mtim, to the
// nanosecond where the file system keeps it.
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

}  // namespace duoglance
