// Windows: handles from CreateFileW, checked for what they opened; final names for links;
// attributes instead of modes.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "images/file_system.hpp"
#include "images/native_path.hpp"

namespace duoglance::detail {

namespace fs = std::filesystem;

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A disk file, not a folder: devices (NUL, CON, COM1, also as nul.png in any folder), pipes
// and folders open as handles too, and are told apart only on the handle.
bool isDiskFile(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The handle as a C stream that owns it from then on; null (and the handle closed) on failure.
std::FILE* streamOf(HANDLE handle, int flags, const char* mode) {
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), flags | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, mode);
    if (file == nullptr) {
        _close(fd);
    }
    return file;
}

// A final name comes as \\?\C:\... or \\?\UNC\server\...; the C runtime's calls (stat, remove)
// take no such name, so one that fits the plain form gets it back.
std::wstring withoutLongPrefix(const std::wstring& name) {
    const std::wstring unc = L"\\\\?\\UNC\\";
    const std::wstring local = L"\\\\?\\";
    std::wstring plain = name;
    if (name.starts_with(unc)) {
        plain = L"\\\\" + name.substr(unc.size());
    } else if (name.starts_with(local) && name.size() > local.size() + 1 &&
               name[local.size() + 1] == L':') {
        plain = name.substr(local.size());
    }
    return plain.size() < MAX_PATH ? plain : name;
}

bool isMissing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace

// The check is made on the opened handle, so the file cannot be swapped in between.
File openRegularFile(const std::string& path, bool followLink) {
    if (path.empty()) {
        return nullptr;
    }
    // Opened as the link itself where links are not followed, and then refused as a link.
    HANDLE handle = CreateFileW(
        wideText(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
        FILE_FLAG_SEQUENTIAL_SCAN | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!isDiskFile(handle) ||
        (!followLink && (!GetFileInformationByHandle(handle, &info) ||
                         (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0))) {
        CloseHandle(handle);
        return nullptr;
    }
    return File(streamOf(handle, _O_RDONLY, "rb"));
}

// The file path names, found by opening it (which follows symbolic links and junctions, Wine's
// view of POSIX links too) and asking the handle for its final name. A link to nothing (or to a
// loop) cannot be resolved so, and replacing it would put a file where the link was: refused.
fs::path writtenFileOf(const std::string& path) {
    const std::wstring wide = wideText(path);
    HANDLE handle = CreateFileW(wide.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD attributes = GetFileAttributesW(wide.c_str());  // of the link itself
        if (attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            failWrite(path);
        }
        return {wide};  // nothing there yet
    }
    // A device or a folder has no such name that matters: whatIsAt() refuses it by its path.
    std::wstring name;
    if (isDiskFile(handle)) {
        name.resize(MAX_PATH);
        for (;;) {
            const DWORD length =
                GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()),
                                          FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
            if (length < name.size()) {
                name.resize(length);
                break;
            }
            name.resize(length);  // too small: the length asked for, with its terminator
        }
    }
    CloseHandle(handle);
    return {name.empty() ? wide : withoutLongPrefix(name)};
}

InTheWay whatIsAt(const fs::path& target, SystemReason& reason) {
    // Reading the attributes only needs no share rights, so a file open elsewhere is seen too.
    HANDLE handle = CreateFileW(target.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        reason = {SystemReason::From::system, error};
        return isMissing(error) ? InTheWay::nothing : InTheWay::refused;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(handle, &info) != 0;
    const bool disk = isDiskFile(handle) && known;
    CloseHandle(handle);
    // The words POSIX gives for the same: a folder, anything else than a file, a read-only file
    // (which stays, as opening it for writing would require).
    if (known && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        reason = cLibraryReason(EISDIR);
        return InTheWay::refused;
    }
    if (!disk) {
        reason = cLibraryReason(EEXIST);
        return InTheWay::refused;
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
        reason = cLibraryReason(EACCES);
        return InTheWay::refused;
    }
    return InTheWay::replaceable;
}

// The same volume and the same file number. Opened for nothing but this, so that any file open
// elsewhere can be asked too; the names may be in any form, \\?\ ones included.
bool isSameFile(const fs::path& a, const fs::path& b) {
    BY_HANDLE_FILE_INFORMATION info[2]{};
    const fs::path* names[2] = {&a, &b};
    for (int k = 0; k < 2; ++k) {
        HANDLE handle = CreateFileW(names[k]->c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            return false;
        }
        const bool known = GetFileInformationByHandle(handle, &info[k]) != 0;
        CloseHandle(handle);
        if (!known) {
            return false;
        }
    }
    return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
           info[0].nFileIndexHigh == info[1].nFileIndexHigh &&
           info[0].nFileIndexLow == info[1].nFileIndexLow;
}

// ReplaceFileW also keeps the old file's attributes, access rights and creation time, but only
// where the system implements it fully (Wine keeps none of them): the attributes a user sets
// (hidden, system, archive, not indexed) are given to the new file here already.
bool takeOverAttributes(const fs::path& existing, std::FILE* replacement) {
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const DWORD attributes = GetFileAttributesW(existing.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return false;
    }
    FILE_BASIC_INFO info{};
    // Zero times stay as they are; at least one attribute must be set, or none would change.
    info.FileAttributes = (attributes & kKept) != 0 ? attributes & kKept : FILE_ATTRIBUTE_NORMAL;
    // The C runtime hands out the handle as an integer.
    auto handle = reinterpret_cast<HANDLE>(  // NOLINT(performance-no-int-to-ptr)
        _get_osfhandle(_fileno(replacement)));
    return SetFileInformationByHandle(handle, FileBasicInfo, &info, sizeof info) != 0;
}

}  // namespace duoglance::detail
