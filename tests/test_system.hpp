// What the tests need done differently per system: test_system_posix.cpp and
// test_system_win32.cpp, chosen by the build. Tests of a rule that exists on one system only
// skip on the other with the reason (GTEST_SKIP); where both have the rule in their own form
// (files that are not files, a second name for a program), the helper here makes that form.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/test_support.hpp"

namespace duoglance::test {

bool onWindows();

int processId();

// Names that open as something other than a regular file and so must fail to load as
// "can't fopen", each with an image extension: on POSIX a FIFO (which would block a reader
// until a writer comes); on Windows devices in a folder (nul.png, CON.png) and a named pipe
// (\\.\pipe\...), whose server end this object holds open.
class SpecialFiles {
public:
    explicit SpecialFiles(const TempDir& dir);
    ~SpecialFiles();
    SpecialFiles(const SpecialFiles&) = delete;
    SpecialFiles& operator=(const SpecialFiles&) = delete;

    const std::vector<std::string>& paths() const noexcept { return paths_; }

private:
    std::vector<std::string> paths_;
    std::vector<std::intptr_t> held_;  // what keeps them there, in the system's own terms
};

// A program run as a process of its own, standard output and error in one text.
struct ProcessOutcome {
    int status = -1;
    std::string output;
};
ProcessOutcome runProcess(const std::string& program, const std::vector<std::string>& args);

// program under a second name, as a user sets one up to pick a method: a symbolic link on
// POSIX, a copy on Windows (where links need a privilege).
void placeProgramAs(const std::string& program, const std::string& name);

// While it lives, files this process writes may not grow past bytes; a write past that fails
// instead of ending the process. Only POSIX has such a limit: supported() says whether it works.
class FileSizeLimit {
public:
    static bool supported();
    explicit FileSizeLimit(std::uint64_t bytes);
    // Windows has no limit to restore, POSIX does: not trivial there.
    ~FileSizeLimit();  // NOLINT(performance-trivially-destructible)
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    std::uint64_t saved_ = 0;
};

// While it lives, this process may take no more than room bytes beyond what it uses now (an
// address-space limit). POSIX only: supported() says whether it works.
class MemoryLimit {
public:
    static bool supported();
    explicit MemoryLimit(std::uint64_t room);
    // Windows has no limit to restore, POSIX does: not trivial there.
    ~MemoryLimit();  // NOLINT(performance-trivially-destructible)
    MemoryLimit(const MemoryLimit&) = delete;
    MemoryLimit& operator=(const MemoryLimit&) = delete;

private:
    std::uint64_t saved_ = 0;
};

// work run in a forked copy of this process, and the peak resident memory of that copy in KiB
// (-1 when it could not be run). POSIX only: childRunsSupported() says whether it works.
bool childRunsSupported();
long peakKilobytesOfChild(const std::function<void()>& work);

// A program run under a memory limit, as prlimit --as sets it, and in the control group whose
// cgroup.procs is given; its standard output and error in one text. The peak resident memory
// tells whether it decoded anything. POSIX only: limitedRunsSupported() says whether it works.
struct LimitedOutcome {
    bool exited = false;  // by exit, with exitCode; otherwise ended by a signal
    int exitCode = -1;
    std::string endedBy;  // the signal's name, when not exited
    std::string output;
    long peakKilobytes = 0;

    std::string describe() const;
};
bool limitedRunsSupported();
LimitedOutcome runLimited(const std::string& program, const std::vector<std::string>& args,
                          std::optional<std::uint64_t> addressSpace,
                          const std::filesystem::path& groupProcs = {});

// A control group of this process's own with a memory limit, removed at the end; v2 where its
// memory controller can be had, else v1's. Needs root (CI has it); available() says if it worked.
class MemoryGroup {
public:
    explicit MemoryGroup(std::uint64_t limit);
    ~MemoryGroup();
    MemoryGroup(const MemoryGroup&) = delete;
    MemoryGroup& operator=(const MemoryGroup&) = delete;

    bool available() const { return !group_.empty(); }
    std::string whyNot() const { return "no memory control group can be made here: " + why_; }
    std::filesystem::path procs() const { return group_ / "cgroup.procs"; }

private:
    std::filesystem::path group_;
    std::string why_;
};

}  // namespace duoglance::test
