// A file's modification time on Windows, from the file's own FILETIME (100 ns since 1601): the
// standard library of mingw-w64 reads it through _wstat64, whole seconds only, which would miss a
// file rewritten within the second it was recorded in.
#include <windows.h>

#include "images/file_record.hpp"
#include "images/native_path.hpp"

namespace duoglance {

namespace {

// 1601-01-01 to 1970-01-01 in FILETIME's 100 ns.
constexpr std::int64_t kUnixEpochInFileTime = 116444736000000000LL;

}  // namespace

std::optional<std::int64_t> modifiedNs(const std::string& path) {
    // Opened for its attributes alone, a link followed; a folder needs backup semantics.
    const HANDLE file = ::CreateFileW(wideText(path).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    FILETIME written{};
    const BOOL read = ::GetFileTime(file, nullptr, nullptr, &written);
    ::CloseHandle(file);
    if (read == 0) {
        return std::nullopt;
    }
    const auto ticks = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime);
    return (ticks - kUnixEpochInFileTime) * 100;
}

}  // namespace duoglance
