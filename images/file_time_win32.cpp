// A file's modification time on Windows, from the file's own FILETIME (100 ns since 1601): the
// standard library of mingw-w64 reads it through _wstat64, whole seconds only, which would miss a
// file rewritten within the second it was recorded in. Its stamp: the handle's file information,
// and the change time of its basic information, which a write or a rename sets and no program
// sets back through the usual calls.
#include <windows.h>

#include "images/file_record.hpp"
#include "images/native_path.hpp"

namespace duoglance {

namespace {

// 1601-01-01 to 1970-01-01 in FILETIME's 100 ns.
constexpr std::int64_t kUnixEpochInFileTime = 116444736000000000LL;

std::uint64_t joined(DWORD high, DWORD low) {
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

std::int64_t unixNs(std::int64_t ticks) {
    return (ticks - kUnixEpochInFileTime) * 100;
}

std::int64_t unixNs(const FILETIME& time) {
    return unixNs(static_cast<std::int64_t>(joined(time.dwHighDateTime, time.dwLowDateTime)));
}

// Opened for its attributes alone, a link followed; a folder needs backup semantics.
HANDLE openForAttributes(const std::string& path) {
    return ::CreateFileW(wideText(path).c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

std::optional<std::int64_t> modifiedNs(const std::string& path) {
    const HANDLE file = openForAttributes(path);
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    FILETIME written{};
    const BOOL read = ::GetFileTime(file, nullptr, nullptr, &written);
    ::CloseHandle(file);
    if (read == 0) {
        return std::nullopt;
    }
    return unixNs(written);
}

std::optional<FileStamp> stampOf(const std::string& path) {
    const HANDLE file = openForAttributes(path);
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO basic{};
    const bool read =
        ::GetFileInformationByHandle(file, &info) != 0 &&
        ::GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) != 0;
    ::CloseHandle(file);
    if (!read) {
        return std::nullopt;
    }
    return FileStamp{info.dwVolumeSerialNumber, joined(info.nFileIndexHigh, info.nFileIndexLow),
                     joined(info.nFileSizeHigh, info.nFileSizeLow), unixNs(info.ftLastWriteTime),
                     unixNs(basic.ChangeTime.QuadPart)};
}

}  // namespace duoglance
