/*
 * Carries out the per-system test helpers with POSIX calls and Linux's /proc and cgroup files.
 * Programs run through a shell (runProcess) or by fork and exec (runLimited); both merge output
 * and error into one pipe and read it to its end before collecting the exit status. The two limit
 * classes lower a soft limit of the test process itself and put the saved value back when
 * destroyed. MemoryGroup makes a group folder whose procs() path runLimited uses to move its child
 * in.
 */
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/test_system.hpp"

namespace duoglance::test {

bool onWindows() {
    return false;
}

int processId() {
    return static_cast<int>(::getpid());
}

SpecialFiles::SpecialFiles(const TempDir& dir) {
    const std::string pipe = dir.file("pipe.png");
    if (::mkfifo(pipe.c_str(), 0600) != 0) {
        throw std::runtime_error("test fixture not made: " + pipe);
    }
    paths_.push_back(pipe);
}

// Nothing to close: the FIFO is an entry in the TempDir's folder and goes with it, and held_ stays
// empty here.
SpecialFiles::~SpecialFiles() = default;

ProcessOutcome runProcess(const std::string& program, const std::vector<std::string>& args) {
    std::string command = "'" + program + "'";
    for (const auto& arg : args) {
        command += " '" + arg + "'";
    }
    // popen's "r" mode hands back standard output alone, so the shell has to join standard error
    // to it.
    command += " 2>&1";
    ProcessOutcome run;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot start " << command;
        return run;
    }
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        run.output.append(buffer, got);
    }
    const int status = ::pclose(pipe);
    // The status is the shell's, which hands on the program's exit code; a program it cannot find
    // shows as 127, not as a failure of popen.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

void placeProgramAs(const std::string& program, const std::string& name) {
    std::filesystem::create_symlink(program, name);
}

bool FileSizeLimit::supported() {
    return true;
}

FileSizeLimit::FileSizeLimit(std::uint64_t bytes) {
    // By default this signal ends the process at the first write past the limit; ignored, it lets
    // that write fail with EFBIG.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) {
        throw std::runtime_error("getrlimit failed");
    }
    saved_ = limit.rlim_cur;
    // Only the soft limit is lowered; the hard one stays, so the destructor may raise it again
    // without privileges.
    limit.rlim_cur = bytes;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        throw std::runtime_error("setrlimit failed");
    }
}

FileSizeLimit::~FileSizeLimit() {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = saved_;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

bool MemoryLimit::supported() {
    return true;
}

MemoryLimit::MemoryLimit(std::uint64_t room) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0) {
        throw std::runtime_error("getrlimit failed");
    }
    saved_ = limit.rlim_cur;
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    // The first number in statm is the whole address space in pages, which is what RLIMIT_AS
    // counts: 50000 pages of 4096 bytes and a room of 10000000 give a limit of 214800000.
    const std::uint64_t inUse = pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    limit.rlim_cur = inUse + room;
    if (::setrlimit(RLIMIT_AS, &limit) != 0) {
        throw std::runtime_error("setrlimit failed");
    }
}

MemoryLimit::~MemoryLimit() {
    rlimit limit{};
    ::getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = saved_;
    ::setrlimit(RLIMIT_AS, &limit);
}

bool childRunsSupported() {
    return true;
}

long peakKilobytesOfChild(const std::function<void()>& work) {
    const pid_t child = ::fork();
    if (child == 0) {
        // Runs in the child alone, so its changes to memory never reach the parent. Leaving by
        // _exit skips exit handlers and the flushing of stream buffers copied from the parent.
        work();
        ::_exit(0);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child) {
        return -1;
    }
    return usage.ru_maxrss;
}

std::string LimitedOutcome::describe() const {
    return exited ? "exit " + std::to_string(exitCode) : "ended by " + endedBy;
}

bool limitedRunsSupported() {
    return true;
}

LimitedOutcome runLimited(const std::string& program, const std::vector<std::string>& args,
                          std::optional<std::uint64_t> addressSpace,
                          const std::filesystem::path& groupProcs) {
    int pipeEnds[2];
    LimitedOutcome run;
    if (::pipe(pipeEnds) != 0) {
        return run;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipeEnds[1], 1);
        ::dup2(pipeEnds[1], 2);
        ::close(pipeEnds[0]);
        // The child joins the group before it executes the program, so the program's memory is
        // charged there from its start; writing "0" means the writing process. A setup step that
        // fails ends the child with 126, a failed exec with 127.
        if (!groupProcs.empty()) {
            const int procs = ::open(groupProcs.c_str(), O_WRONLY);
            if (procs < 0 || ::write(procs, "0", 1) != 1) {
                ::_exit(126);
            }
            ::close(procs);
        }
        if (addressSpace) {
            const rlimit limit{*addressSpace, *addressSpace};
            if (::setrlimit(RLIMIT_AS, &limit) != 0) {
                ::_exit(126);
            }
        }
        std::vector<std::string> all{program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // argv points into the strings of all, hence the loop by reference; all must not change
        // after this.
        for (std::string& arg : all) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    // The parent has closed its own write end by now; were it still open, the read below would
    // never see the end of the output.
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
        run.output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeEnds[0]);
    rusage usage{};
    int status = -1;
    ::wait4(child, &status, 0, &usage);
    run.exited = WIFEXITED(status);
    run.exitCode = run.exited ? WEXITSTATUS(status) : -1;
    run.endedBy = WIFSIGNALED(status) ? ::strsignal(WTERMSIG(status)) : "";
    run.peakKilobytes = usage.ru_maxrss;
    return run;
}

namespace {

namespace fs = std::filesystem;

// This process's group folder: the hierarchy's mount point and the path /proc gives.
std::optional<fs::path> ownGroup(bool v2) {
    std::ifstream groups("/proc/self/cgroup");
    std::string line, path;
    while (std::getline(groups, line)) {
        const auto first = line.find(':');
        const auto second = line.find(':', first + 1);
        const std::string controllers = line.substr(first + 1, second - first - 1);
        // The v2 line looks like "0::/user.slice", with no controllers; a v1 line like
        // "4:cpu,memory:/x". The added commas make the search match memory as a whole name only.
        if (v2 ? controllers.empty() && line.starts_with("0:")
               : ("," + controllers + ",").find(",memory,") != std::string::npos) {
            path = line.substr(second + 1);
        }
    }
    std::ifstream mounts("/proc/self/mountinfo");
    while (!path.empty() && std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        fields >> id >> parent >> device >> root >> point;
        // The number of optional fields before " - " varies, so the file system type is found from
        // that separator.
        const std::string tail = line.substr(line.find(" - ") + 3);
        if (v2 ? tail.starts_with("cgroup2 ")
               : tail.starts_with("cgroup ") && tail.find("memory") != std::string::npos) {
            // With root "/box" and path "/box/t" only "t" is left below the mount point.
            // relative_path() is needed because joining an absolute path would replace the mount
            // point.
            return fs::path(point) /
                   fs::path(root == "/" ? path : path.substr(root.size())).relative_path();
        }
    }
    return std::nullopt;
}

}  // namespace

MemoryGroup::MemoryGroup(std::uint64_t limit) {
    const std::string name = "duoglance-test-" + std::to_string(::getpid());
    for (const bool v2 : {true, false}) {
        const std::optional<fs::path> own = ownGroup(v2);
        if (!own) {
            continue;
        }
        std::error_code ec;
        const fs::path group = *own / name;
        if (!fs::create_directory(group, ec)) {
            why_ += (v2 ? "v2: " : "v1: ") + ec.message() + "; ";
            continue;
        }
        const fs::path max = group / (v2 ? "memory.max" : "memory.limit_in_bytes");
        // The temporary stream closes at the end of this statement, so the limit is written before
        // it is read back.
        std::ofstream(max) << limit;
        std::ifstream check(max);
        std::uint64_t set = 0;
        // The kernel rounds down to whole pages (10000 reads back as 8192 with 4096-byte pages),
        // so a smaller value counts as set.
        if (check >> set && set <= limit) {
            group_ = group;
            return;
        }
        why_ += v2 ? "v2: no memory controller here; " : "v1: the limit did not take; ";
        fs::remove(group, ec);
    }
    if (why_.empty()) {
        why_ = "this process's control group is on no mounted cgroup2 or v1 memory hierarchy";
    }
}

MemoryGroup::~MemoryGroup() {
    if (!group_.empty()) {
        std::error_code ec;
        // A group folder goes by a plain rmdir, its control files with it, but only once no
        // process is left inside.
        fs::remove(group_, ec);
    }
}

}  // namespace duoglance::test
