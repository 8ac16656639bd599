#include "window/open_with.hpp"

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "images/native_path.hpp"
#include "toolkit/win32/handed_files.hpp"

namespace duoglance {

namespace {

constexpr const wchar_t* kMutexName = L"Local\\Duoglance-open-with";
constexpr const wchar_t* kBlockName = L"Local\\Duoglance-open-with-gathering";

constexpr std::size_t kFileBytes = std::size_t{64} * 1024;

// The shared block: the process whose window gathers, until when, whether a file joined, and
// the leader's own file (a full path, UTF-8; empty when it does not fit).
struct Gathering {
    DWORD leader;        // process id; 0 when none gathers
    ULONGLONG closesAt;  // GetTickCount64() milliseconds
    DWORD joined;
    char leaderFile[kFileBytes];
};

// Owns a kernel handle.
class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (handle_ != nullptr) {
            CloseHandle(handle_);
        }
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

bool alive(DWORD processId) {
    const Handle process(OpenProcess(SYNCHRONIZE, FALSE, processId));
    return process.get() != nullptr && WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

// The file as a full path: the window it goes to may have another current folder.
std::string fullPath(const std::string& file) {
    const std::wstring wide = wideText(file);
    const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0) {
        return file;
    }
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size) {
        return file;
    }
    full.resize(length);
    return utf8Text(full);
}

// When the process was created, in 100 ns units; 0 when the system does not tell.
ULONGLONG createdAt(HANDLE process) {
    FILETIME created{};
    FILETIME ended{};
    FILETIME kernel{};
    FILETIME user{};
    if (process == nullptr || GetProcessTimes(process, &created, &ended, &kernel, &user) == 0) {
        return 0;
    }
    return (static_cast<ULONGLONG>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

// Explorer creates the processes in the order of the selection, but the later one may reach
// this point first: then its file goes first, handed over with the leader's as a pair.
std::vector<std::string> filesToHand(const Gathering& gathering, DWORD leader,
                                     const std::string& file) {
    const Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, leader));
    const ULONGLONG leaderCreated = createdAt(process.get());
    const ULONGLONG ownCreated = createdAt(GetCurrentProcess());
    const std::string leaderFile(gathering.leaderFile, strnlen(gathering.leaderFile, kFileBytes));
    if (leaderCreated != 0 && ownCreated != 0 && ownCreated < leaderCreated &&
        !leaderFile.empty()) {
        return {file, leaderFile};
    }
    return {file};
}

// Under the mutex: the leader this start joins (0 for none), or this start opens the gathering.
DWORD joinOrLead(Gathering& gathering, const std::string& file) {
    const ULONGLONG tick = GetTickCount64();
    const bool open = gathering.leader != 0 && tick < gathering.closesAt && alive(gathering.leader);
    if (open && gathering.joined == 0) {
        gathering.joined = 1;
        return gathering.leader;
    }
    if (!open) {
        gathering.leader = GetCurrentProcessId();
        gathering.closesAt = tick + kGatheringMilliseconds;
        gathering.joined = 0;
        const bool fits = file.size() < kFileBytes;
        std::memcpy(gathering.leaderFile, fits ? file.c_str() : "", fits ? file.size() + 1 : 1);
    }
    return 0;
}

}  // namespace

bool handedToGatheringWindow(const std::string& file) {
    // Both handles stay open until the process ends: the block lives as long as one does.
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, kMutexName);
    const HANDLE block = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                            sizeof(Gathering), kBlockName);
    if (mutex == nullptr || block == nullptr) {
        return false;
    }
    auto* const gathering =
        static_cast<Gathering*>(MapViewOfFile(block, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(Gathering)));
    if (gathering == nullptr) {
        return false;
    }
    // Each holder keeps the mutex for a few reads and writes; one that ended holding it leaves
    // it abandoned, which counts as taken.
    const DWORD got = WaitForSingleObject(mutex, INFINITE);
    if (got != WAIT_OBJECT_0 && got != WAIT_ABANDONED) {
        return false;
    }
    const std::string path = fullPath(file);
    const DWORD leader = joinOrLead(*gathering, path);
    const ULONGLONG closesAt = gathering->closesAt;
    const std::vector<std::string> files =
        leader == 0 ? std::vector<std::string>() : filesToHand(*gathering, leader, path);
    ReleaseMutex(mutex);
    if (leader == 0) {
        return false;
    }
    // The leader may still be making its window; its drop targets take the file once it has.
    while (!toolkit::win32::handFilesTo(leader, files)) {
        if (GetTickCount64() >= closesAt || !alive(leader)) {
            return false;
        }
        Sleep(50);
    }
    return true;
}

}  // namespace duoglance
