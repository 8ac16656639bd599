#include "window/open_with.hpp"

#include <windows.h>

#include <cstring>

#include "images/native_path.hpp"

namespace duoglance {

namespace {

constexpr const wchar_t* kMutexName = L"Local\\Duoglance-open-with";
constexpr const wchar_t* kBlockName = L"Local\\Duoglance-open-with-files";
constexpr DWORD kTextBytes = 64 * 1024;

// The shared block: the gathering process, the moment it stops taking files, and the full
// paths that joined it, UTF-8, each ended by a zero byte.
struct Gathering {
    DWORD leader;        // process id; 0 when no gathering is open
    ULONGLONG closesAt;  // GetTickCount64() milliseconds
    DWORD used;          // bytes of text
    char text[kTextBytes];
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

// The mutex held for the scope; held() is false when it could not be taken. Each holder keeps it
// for a few memory accesses; one that ended holding it leaves it abandoned, which counts as taken.
class Hold {
public:
    explicit Hold(HANDLE mutex) : mutex_(mutex) {
        const DWORD got = WaitForSingleObject(mutex_, INFINITE);
        held_ = got == WAIT_OBJECT_0 || got == WAIT_ABANDONED;
    }
    ~Hold() {
        if (held_) {
            ReleaseMutex(mutex_);
        }
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    bool held() const { return held_; }

private:
    HANDLE mutex_;
    bool held_ = false;
};

bool alive(DWORD processId) {
    const Handle process(OpenProcess(SYNCHRONIZE, FALSE, processId));
    return process.get() != nullptr && WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

// The file as a full path: a process that joins may have another current folder.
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

// Adds the file to the open gathering of another process; false when there is none or no room.
bool join(Gathering& gathering, const std::string& file) {
    if (gathering.leader == 0 || gathering.leader == GetCurrentProcessId() ||
        GetTickCount64() >= gathering.closesAt || !alive(gathering.leader)) {
        return false;
    }
    const std::string path = fullPath(file);
    if (path.size() + 1 > kTextBytes - gathering.used) {
        return false;
    }
    std::memcpy(gathering.text + gathering.used, path.c_str(), path.size() + 1);
    gathering.used += static_cast<DWORD>(path.size() + 1);
    return true;
}

std::vector<std::string> joinedFiles(const Gathering& gathering) {
    std::vector<std::string> files;
    for (DWORD at = 0; at < gathering.used && at < kTextBytes;) {
        const std::string path(gathering.text + at, strnlen(gathering.text + at, kTextBytes - at));
        at += static_cast<DWORD>(path.size() + 1);
        files.push_back(path);
    }
    return files;
}

}  // namespace

std::optional<std::vector<std::string>> gatherOpenedFiles(const std::string& file) {
    const Handle mutex(CreateMutexW(nullptr, FALSE, kMutexName));
    const Handle block(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                          sizeof(Gathering), kBlockName));
    if (mutex.get() == nullptr || block.get() == nullptr) {
        return std::vector<std::string>{file};
    }
    auto* const gathering = static_cast<Gathering*>(
        MapViewOfFile(block.get(), FILE_MAP_ALL_ACCESS, 0, 0, sizeof(Gathering)));
    if (gathering == nullptr) {
        return std::vector<std::string>{file};
    }
    std::vector<std::string> files{file};
    bool leading = false;
    {
        const Hold hold(mutex.get());
        if (hold.held() && join(*gathering, file)) {
            UnmapViewOfFile(gathering);
            return std::nullopt;
        }
        // A gathering that has closed but is not collected yet keeps its files: this start
        // goes alone.
        if (hold.held() && (gathering->leader == 0 || !alive(gathering->leader))) {
            gathering->leader = GetCurrentProcessId();
            gathering->closesAt = GetTickCount64() + kGatheringMilliseconds;
            gathering->used = 0;
            leading = true;
        }
    }
    if (leading) {
        Sleep(kGatheringMilliseconds);
        const Hold hold(mutex.get());
        if (hold.held()) {
            const std::vector<std::string> joined = joinedFiles(*gathering);
            files.insert(files.end(), joined.begin(), joined.end());
            gathering->leader = 0;
            gathering->used = 0;
        }
    }
    UnmapViewOfFile(gathering);
    return files;
}

}  // namespace duoglance
