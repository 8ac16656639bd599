// Scratch files on Windows. The writer's hold is its handle, opened without sharing: while it is
// open nobody else can open, rename or delete the file, so removeAbandonedScratchFiles takes
// only files whose writer is gone. The file is also marked for deletion from the moment it
// exists until its last byte is written, and Windows deletes a file so marked when its last
// handle closes: a writer that ends before that (Ctrl+C, a closed console, End task, a crash)
// leaves nothing behind, so there are no signal handlers to install. The new file takes the
// target's place with ReplaceFileW, which keeps the old file's attributes and access rights,
// or with MoveFileExW where there is no old file.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "images/scratch_file.hpp"

namespace duoglance {

namespace fs = std::filesystem;

namespace {

std::wstring prefixFor(const fs::path& target) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const unsigned char c : target.filename().u8string()) {
        hash = (hash ^ c) * 0x100000001b3ULL;
    }
    wchar_t prefix[40];
    (void)_snwprintf(prefix, 40, L".duoglance-%016llx-", static_cast<unsigned long long>(hash));
    return prefix;
}

fs::path scratchNameFor(const fs::path& target) {
    static std::atomic<unsigned> counter{0};
    wchar_t rest[64];
    (void)_snwprintf(rest, 64, L"%lx-%llx-%x.part", GetCurrentProcessId(),
                     static_cast<unsigned long long>(GetTickCount64()), counter++);
    return target.parent_path() / (prefixFor(target) + rest);
}

HANDLE handleOf(std::FILE* stream) {
    // The C runtime hands out the handle as an integer.
    return reinterpret_cast<HANDLE>(  // NOLINT(performance-no-int-to-ptr)
        _get_osfhandle(_fileno(stream)));
}

bool markForDeletion(HANDLE handle, bool deleted) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = deleted ? TRUE : FALSE;
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

// The full name of path, resolved against the current folder (of its drive).
std::wstring fullNameOf(const fs::path& path) {
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) {
            return path.native();
        }
        if (length < full.size()) {
            full.resize(length);
            return full;
        }
        full.resize(length);  // too small: the length asked for, with its terminator
    }
}

}  // namespace

void removeScratchFilesOnSignals() noexcept {}

namespace detail {

std::unique_ptr<ScratchFile> ScratchFile::createFor(const fs::path& target, SystemReason* reason) {
    SystemReason unused;
    SystemReason& why = reason != nullptr ? *reason : unused;
    for (unsigned attempt = 0; attempt < 16; ++attempt) {
        const fs::path name = scratchNameFor(target);
        // CREATE_NEW fails when the name exists, also when another writer made it a moment ago.
        HANDLE handle = CreateFileW(name.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
                continue;
            }
            why = {SystemReason::From::system, error};
            return nullptr;
        }
        // Where the file system cannot mark it, a file left over is removed by the next write.
        (void)markForDeletion(handle, true);
        const int fd =
            _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_WRONLY | _O_BINARY);
        if (fd < 0) {
            why = lastCLibraryReason();
            CloseHandle(handle);
            return nullptr;
        }
        std::FILE* stream = _fdopen(fd, "wb");
        if (stream == nullptr) {
            why = lastCLibraryReason();
            _close(fd);
            return nullptr;
        }
        return std::unique_ptr<ScratchFile>(new ScratchFile(name, -1, stream, -1));
    }
    why = cLibraryReason(EEXIST);  // every name tried was taken
    return nullptr;
}

ScratchFile::~ScratchFile() {
    if (stream_ != nullptr) {
        (void)std::fclose(stream_);  // still marked: the file goes with its handle
    }
    if (!replaced_) {
        std::error_code ec;
        fs::remove(path_, ec);
    }
}

bool ScratchFile::closeStream() noexcept {
    std::FILE* stream = stream_;
    stream_ = nullptr;
    if (stream == nullptr) {
        failure_ = cLibraryReason(EBADF);
        return false;
    }
    // Every byte is in: from now on the file is to stay. Should unmarking fail, it goes on close.
    const bool flushed = std::fflush(stream) == 0;
    if (!flushed) {
        failure_ = lastCLibraryReason();
    }
    const bool kept = flushed && markForDeletion(handleOf(stream), false);
    if (flushed && !kept) {
        failure_ = lastSystemReason();
    }
    const bool closed = std::fclose(stream) == 0;
    if (kept && !closed) {
        failure_ = lastCLibraryReason();
    }
    return closed && kept;
}

bool ScratchFile::replace(const fs::path& target) noexcept {
    if (stream_ != nullptr) {
        return false;
    }
    constexpr DWORD kMove = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    try {
        if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
            // Full names: Wine's ReplaceFileW fails on relative ones (ERROR_DIRECTORY). On
            // failure the old file is as it was, except after this one error, which (without a
            // backup name) comes once the old file is gone: the new one then goes in by a move.
            replaced_ = ReplaceFileW(fullNameOf(target).c_str(), fullNameOf(path_).c_str(), nullptr,
                                     REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0 ||
                        (GetLastError() == ERROR_UNABLE_TO_MOVE_REPLACEMENT &&
                         MoveFileExW(path_.c_str(), target.c_str(), kMove) != 0);
        } else {
            // A file that appeared in the meantime is replaced, as a rename does on POSIX.
            replaced_ = MoveFileExW(path_.c_str(), target.c_str(), kMove) != 0;
        }
        if (!replaced_) {
            failure_ = lastSystemReason();
        }
    } catch (...) {
        replaced_ = false;  // no memory for the full names
        failure_ = lastSystemReason();
    }
    return replaced_;
}

void removeAbandonedScratchFiles(const fs::path& target) noexcept {
    try {
        const std::wstring prefix = prefixFor(target);
        std::error_code ec;
        const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::wstring leaf = it->path().filename().wstring();
            if (leaf.starts_with(prefix) && leaf.ends_with(L".part")) {
                std::error_code ignored;
                fs::remove(it->path(), ignored);  // fails while its writer has it open
            }
        }
    } catch (...) {
        // The leftovers stay for the next write.
    }
}

std::vector<fs::path> scratchFilesIn(const fs::path& folder) noexcept {
    std::vector<fs::path> found;
    try {
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::wstring leaf = it->path().filename().wstring();
            if (leaf.starts_with(L".duoglance-") && leaf.ends_with(L".part")) {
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
        const std::wstring prefix = prefixFor(target);
        std::erase_if(found, [&](const fs::path& path) {
            if (!path.filename().wstring().starts_with(prefix)) {
                return false;
            }
            std::error_code ignored;
            fs::remove(path, ignored);  // fails while its writer has it open
            return true;
        });
    } catch (...) {
        // The leftovers stay.
    }
}

}  // namespace detail

}  // namespace duoglance
