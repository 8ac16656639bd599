/*
 * Carries out the per-system test helpers with Win32 calls. Programs start through CreateProcessW
 * with a command line quoted by hand, and their output comes back through an inherited pipe that
 * is read to its end before the wait for the process. The helpers for resource limits, forked
 * children and control groups have no counterpart here: their queries answer false, and running
 * one of the two child helpers anyway is reported as a test failure.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>

#include "images/native_path.hpp"
#include "tests/test_system.hpp"

namespace duoglance::test {

namespace {

// One argument as the C runtime's command-line parser reads it back: in quotes, with the
// backslashes before a quote doubled.
std::wstring quoted(const std::wstring& arg) {
    std::wstring out = L"\"";
    std::size_t slashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        // Backslashes count as escapes only before a quote: the three characters a\" become a\\\"
        // (1 x 2 + 1 backslashes), while those in C:\dir\x stay single.
        out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
        out += c;
        slashes = 0;
    }
    out.append(slashes * 2, L'\\');
    out += L'"';
    return out;
}

}  // namespace

bool onWindows() {
    return true;
}

int processId() {
    return static_cast<int>(GetCurrentProcessId());
}

SpecialFiles::SpecialFiles(const TempDir& dir) {
    // Device names stay devices in any folder and with any extension.
    paths_.push_back(dir.file("nul.png"));
    paths_.push_back(dir.file("CON.png"));
    static std::atomic<int> counter{0};
    // The process id keeps test processes running side by side apart, the counter several objects
    // within one process.
    const std::string pipe = "\\\\.\\pipe\\duoglance-test-" + std::to_string(processId()) + "-" +
                             std::to_string(counter++) + ".png";
    HANDLE server = CreateNamedPipeW(wideText(pipe).c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE,
                                     PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
    if (server == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("test fixture not made: " + pipe);
    }
    // The pipe's name exists only while a handle to it is open, so the handle is kept until the
    // destructor closes it.
    held_.push_back(reinterpret_cast<std::intptr_t>(server));
    paths_.push_back(pipe);
}

SpecialFiles::~SpecialFiles() {
    for (const std::intptr_t handle : held_) {
        CloseHandle(reinterpret_cast<HANDLE>(handle));  // NOLINT(performance-no-int-to-ptr)
    }
}

ProcessOutcome runProcess(const std::string& program, const std::vector<std::string>& args) {
    ProcessOutcome run;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        ADD_FAILURE() << "no pipe";
        return run;
    }
    // CreatePipe made both ends inheritable; the child is to get the write end only.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    HANDLE input =
        CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ, &inherit, OPEN_EXISTING, 0, nullptr);

    const std::wstring application = wideText(program);
    std::wstring commandLine = quoted(application);
    for (const std::string& arg : args) {
        commandLine += L' ' + quoted(wideText(arg));
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, hence data() of a string that can be
    // changed. The TRUE lets the child inherit the three standard handles.
    const BOOL started = CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr,
                                        TRUE, 0, nullptr, nullptr, &startup, &process);
    // The parent's write end must go before reading: while it is open, ReadFile would wait for
    // more after the child has ended.
    CloseHandle(writeEnd);
    CloseHandle(input);
    if (!started) {
        CloseHandle(readEnd);
        ADD_FAILURE() << "cannot start " << program << " (error " << GetLastError() << ")";
        return run;
    }
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        run.output.append(buffer, got);
    }
    CloseHandle(readEnd);
    // Waiting comes after reading, since a child that fills the pipe blocks until somebody empties
    // it.
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    if (GetExitCodeProcess(process.hProcess, &status)) {
        run.status = static_cast<int>(status);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return run;
}

void placeProgramAs(const std::string& program, const std::string& name) {
    // Throws when name already exists, as copy_file does without an overwrite option.
    std::filesystem::copy_file(nativePath(program), nativePath(name));
}

bool FileSizeLimit::supported() {
    return false;
}

FileSizeLimit::FileSizeLimit(std::uint64_t /*bytes*/) {}

FileSizeLimit::~FileSizeLimit() = default;

bool MemoryLimit::supported() {
    return false;
}

MemoryLimit::MemoryLimit(std::uint64_t /*room*/) {}

MemoryLimit::~MemoryLimit() = default;

bool childRunsSupported() {
    return false;
}

long peakKilobytesOfChild(const std::function<void()>& /*work*/) {
    // A test has to ask childRunsSupported() and skip first; work is not run here.
    ADD_FAILURE() << "no forked processes on Windows";
    return -1;
}

std::string LimitedOutcome::describe() const {
    return exited ? "exit " + std::to_string(exitCode) : "ended by " + endedBy;
}

bool limitedRunsSupported() {
    return false;
}

LimitedOutcome runLimited(const std::string& /*program*/, const std::vector<std::string>& /*args*/,
                          std::optional<std::uint64_t> /*addressSpace*/,
                          const std::filesystem::path& /*groupProcs*/) {
    ADD_FAILURE() << "no limited runs on Windows";
    return {};
}

// group_ stays empty, so available() is false and whyNot() gives this reason.
MemoryGroup::MemoryGroup(std::uint64_t /*limit*/) : why_("no control groups on Windows") {}

MemoryGroup::~MemoryGroup() = default;

}  // namespace duoglance::test
