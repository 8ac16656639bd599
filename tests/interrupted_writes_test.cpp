// Writes interrupted by a signal: the command line and a window session, each a process of its
// own, caught at the moment their scratch file is opened (open_gate.hpp) and signalled there.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "images/image_file.hpp"
#include "tests/open_gate.hpp"
#include "tests/test_support.hpp"

extern char** environ;

namespace duoglance {
namespace {

namespace fs = std::filesystem;
using test::OpenGate;
using test::TempDir;

// A program started with its output going to a file of its own, or to a descriptor given.
class Process {
public:
    Process(const std::string& program, const std::vector<std::string>& args,
            const std::string& log) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        start(program, args, actions);
    }
    Process(const std::string& program, const std::vector<std::string>& args, int output) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output, 1);
        posix_spawn_file_actions_adddup2(&actions, output, 2);
        start(program, args, actions);
    }
    ~Process() {
        if (pid_ > 0 && running()) {
            ::kill(pid_, SIGKILL);
            (void)wait();
        }
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const noexcept { return pid_; }
    // Whether it has not ended yet; it stays to be waited for.
    bool running() const {
        siginfo_t info{};
        return pid_ > 0 &&
               ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == 0;
    }
    int wait() {
        int status = 0;
        (void)::waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

private:
    void start(const std::string& program, const std::vector<std::string>& args,
               posix_spawn_file_actions_t& actions) {
        std::vector<std::string> all{program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        argv.reserve(all.size() + 1);
        for (std::string& arg : all) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }

    pid_t pid_ = -1;
};

// program run to its end with standard output and error into a pipe nobody reads: every write
// there fails (or, unless the program takes care, SIGPIPE ends it). Its wait status.
int runIntoClosedPipe(const std::string& program, const std::vector<std::string>& args) {
    int ends[2];
    if (::pipe(ends) != 0) {
        return -1;
    }
    ::close(ends[0]);
    Process run(program, args, ends[1]);
    ::close(ends[1]);
    return run.wait();
}

std::string textOf(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> scratchFiles(const fs::path& dir) {
    std::vector<std::string> found;
    for (const std::string& name : test::listing(dir)) {
        if (name.ends_with(".part")) {
            found.push_back(name);
        }
    }
    return found;
}

std::string describe(int status) {
    if (WIFSIGNALED(status)) {
        return std::string("ended by ") + ::strsignal(WTERMSIG(status));
    }
    return "exited with " + std::to_string(WEXITSTATUS(status));
}

// The end of a run over the test's pair, whose images differ.
const std::string kPairDiffers = "exited with 1";

class InterruptedWrite : public ::testing::Test {
protected:
    TempDir dir_;
    TempDir logs_;

    void SetUp() override {
        test::writePng(at("a b.png"), test::randomImage(320, 200, 1));
        test::writePng(at("b é.png"), test::randomImage(320, 200, 2));
        ASSERT_EQ(describe(runToEnd(DUOGLANCE_CLI_PATH)), kPairDiffers);
        previous_ = test::readBytes(at("diff-a b.b é.jpg"));
    }

    std::string at(const std::string& name) const { return dir_.file(name); }
    std::vector<std::string> pair() const { return {at("a b.png"), at("b é.png")}; }
    std::string log() const { return logs_.file("output.txt"); }
    std::string output() const {
        std::ifstream in(log());
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    int runToEnd(const std::string& program) {
        Process run(program, pair(), log());
        return run.wait();
    }

    std::vector<std::uint8_t> previous_;
};

// The CLI and the window session both end by the signal they were sent, as they would have
// without a scratch file, and leave the folder as it was.
TEST_F(InterruptedWrite, a_signal_removes_the_scratch_file_and_ends_the_program_by_it) {
    std::vector<std::string> programs{DUOGLANCE_CLI_PATH};
#ifdef DUOGLANCE_WINDOW_SESSION_PATH
    programs.push_back(DUOGLANCE_WINDOW_SESSION_PATH);
#endif
    const auto before = test::listing(dir_.path());
    for (const std::string& program : programs) {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            SCOPED_TRACE(fs::path(program).filename().string() + " " + ::strsignal(signal));
            OpenGate gate(dir_.path(), ".part");
            if (!gate.available()) {
                GTEST_SKIP() << gate.whyNot();
            }
            Process run(program, pair(), log());
            const OpenGate::Held held = gate.waitUntilHeld([&] { return run.running(); });
            ASSERT_TRUE(held.held) << "never wrote: " << output();
            EXPECT_EQ(held.pid, run.pid());
            EXPECT_TRUE(fs::exists(held.path));
            ASSERT_EQ(::kill(run.pid(), signal), 0);
            gate.release();
            const int status = run.wait();
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
                << describe(status) << ": " << output();
            EXPECT_EQ(test::listing(dir_.path()), before);
            EXPECT_EQ(test::readBytes(at("diff-a b.b é.jpg")), previous_);
        }
    }
}

// SIGKILL cannot be caught: its scratch file stays, until a later write of the same difference
// file finds that nobody holds it.
TEST_F(InterruptedWrite, after_sigkill_the_next_run_removes_the_file_nobody_holds) {
    OpenGate gate(dir_.path(), ".part");
    if (!gate.available()) {
        GTEST_SKIP() << gate.whyNot();
    }
    std::string leftover;
    {
        Process run(DUOGLANCE_CLI_PATH, pair(), log());
        const OpenGate::Held held = gate.waitUntilHeld([&] { return run.running(); });
        ASSERT_TRUE(held.held) << "never wrote: " << output();
        ASSERT_EQ(::kill(run.pid(), SIGKILL), 0);
        gate.release();
        EXPECT_EQ(WTERMSIG(run.wait()), SIGKILL);
        leftover = fs::path(held.path).filename().string();
    }
    ASSERT_EQ(scratchFiles(dir_.path()), std::vector<std::string>{leftover});
    EXPECT_EQ(test::readBytes(at("diff-a b.b é.jpg")), previous_);

    // While a live process holds it, it is not a leftover.
    const int holder = ::open(at(leftover).c_str(), O_RDONLY);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    EXPECT_EQ(describe(runToEnd(DUOGLANCE_CLI_PATH)), kPairDiffers) << output();
    EXPECT_EQ(scratchFiles(dir_.path()), std::vector<std::string>{leftover});
    ::close(holder);

    EXPECT_EQ(describe(runToEnd(DUOGLANCE_CLI_PATH)), kPairDiffers) << output();
    EXPECT_TRUE(scratchFiles(dir_.path()).empty());
    EXPECT_EQ(loadImage(at("diff-a b.b é.jpg")).width, 320);
    // Another difference file's leftovers are not this run's to remove.
    test::writeText(at(".duoglance-0000000000000000-1-2-3.part"), "someone else's");
    EXPECT_EQ(describe(runToEnd(DUOGLANCE_CLI_PATH)), kPairDiffers) << output();
    EXPECT_EQ(scratchFiles(dir_.path()),
              std::vector<std::string>{".duoglance-0000000000000000-1-2-3.part"});
}

// A scratch file exists a moment before its writer holds it. A second run that removes it then
// does no harm: the first writer sees it is gone once it holds the lock, and makes another.
TEST_F(InterruptedWrite, a_scratch_file_removed_before_its_writer_holds_it_is_made_again) {
    OpenGate gate(dir_.path(), ".part");
    if (!gate.available()) {
        GTEST_SKIP() << gate.whyNot();
    }
    Process first(DUOGLANCE_CLI_PATH, pair(), log());
    const OpenGate::Held held = gate.waitUntilHeld([&] { return first.running(); });
    ASSERT_TRUE(held.held) << "never wrote: " << output();
    {
        Process second(DUOGLANCE_CLI_PATH, pair(), logs_.file("second.txt"));
        EXPECT_EQ(describe(second.wait()), kPairDiffers);
    }
    EXPECT_FALSE(fs::exists(held.path));
    gate.release();
    EXPECT_EQ(describe(first.wait()), kPairDiffers) << output();
    EXPECT_TRUE(scratchFiles(dir_.path()).empty());
    EXPECT_EQ(loadImage(at("diff-a b.b é.jpg")).width, 320);
}

// Folders of pairs that all differ, each pair of images width x height.
void makeChangedFolders(const fs::path& base, const fs::path& current, int pairs,
                        std::int32_t width = 64, std::int32_t height = 40) {
    for (const fs::path& folder : {base, current}) {
        fs::create_directories(folder);
    }
    test::writePng((base / "first.png").string(), test::randomImage(width, height, 1));
    test::writePng((current / "first.png").string(), test::randomImage(width, height, 2));
    for (int k = 1; k < pairs; ++k) {
        const std::string name = "pair " + std::to_string(k) + " é 😀.png";
        fs::copy_file(base / "first.png", base / name);
        fs::copy_file(current / "first.png", current / name);
    }
}

// A folder comparison stopped by SIGINT while a difference file is being written: the pairs in
// flight finish, none starts after, every file is whole, and the report says it is incomplete;
// then the program ends by the signal.
TEST(InterruptedFolders, sigint_finishes_the_pairs_in_flight_and_writes_an_incomplete_report) {
    TempDir dir;
    TempDir logs;
    const fs::path base = dir.path() / "baseline";
    const fs::path current = dir.path() / "current ✓";
    const fs::path report = dir.path() / "report";
    constexpr int kPairs = 40;
    makeChangedFolders(base, current, kPairs, 200, 120);
    fs::create_directories(report);
    OpenGate gate(report, ".part");
    if (!gate.available()) {
        GTEST_SKIP() << gate.whyNot();
    }
    Process run(DUOGLANCE_CLI_PATH,
                {base.string(), current.string(), "--output", report.string(), "--jobs", "2"},
                logs.file("output.txt"));
    const OpenGate::Held held = gate.waitUntilHeld([&] { return run.running(); });
    ASSERT_TRUE(held.held) << "never wrote";
    ASSERT_EQ(::kill(run.pid(), SIGINT), 0);
    gate.release();
    const int status = run.wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << describe(status);

    EXPECT_TRUE(scratchFiles(report).empty());
    const auto bytes = test::readBytes((report / "report.json").string());
    const auto json = nlohmann::json::parse(std::string(bytes.begin(), bytes.end()));
    EXPECT_FALSE(json["complete"].get<bool>());
    EXPECT_EQ(json["totals"]["planned"], kPairs);
    const std::size_t done = json["pairs"].size();
    EXPECT_GE(done, 1u);
    EXPECT_LT(done, static_cast<std::size_t>(kPairs));
    // The pair held at its write is among them, and every difference listed is whole.
    std::size_t differences = 0;
    for (const auto& entry : fs::directory_iterator(report)) {
        if (entry.path().extension() == ".jpg") {
            ++differences;
            EXPECT_EQ(loadImage(entry.path().string()).width, 200) << entry.path();
        }
    }
    EXPECT_EQ(differences, done);
    for (const auto& pair : json["pairs"]) {
        EXPECT_EQ(pair["status"], "failed");
        EXPECT_TRUE(fs::exists(pair["output"].get<std::string>()));
        // The pictures for the page beside it, whole too.
        const std::string path = pair["path"];
        EXPECT_EQ(loadImage((report / (path + ".highlight.png")).string()).width, 200);
        EXPECT_EQ(loadImage((report / "current" / path).string()).width, 200);
    }
    for (const auto& entry : fs::recursive_directory_iterator(report)) {
        EXPECT_FALSE(entry.path().string().ends_with(".part")) << entry.path();
    }
    const auto page = test::readBytes((report / "index.html").string());
    EXPECT_NE(std::string(page.begin(), page.end()).find("Incomplete: "), std::string::npos);
    std::ifstream in(logs.file("output.txt"));
    std::ostringstream log;
    log << in.rdbuf();
    EXPECT_NE(log.str().find("(interrupted: "), std::string::npos) << log.str();
}

// A reader that goes away (`| head -1`) does not end a folder run half-way: the run compares
// every pair, writes its report and ends with status 2, as for a closed stdout.
TEST(InterruptedFolders, a_closed_reader_lets_the_run_finish_its_report) {
    TempDir dir;
    const fs::path base = dir.path() / "baseline";
    const fs::path current = dir.path() / "current";
    constexpr int kPairs = 30;
    makeChangedFolders(base, current, kPairs);
    for (const char* flag : {"--jobs=2", "--jsonl"}) {
        SCOPED_TRACE(flag);
        const fs::path report = dir.path() / (std::string("report ") + flag);
        const int status =
            runIntoClosedPipe(DUOGLANCE_CLI_PATH,
                              {base.string(), current.string(), "--output", report.string(), flag});
        EXPECT_EQ(describe(status), "exited with 2");
        const auto bytes = test::readBytes((report / "report.json").string());
        const auto json = nlohmann::json::parse(std::string(bytes.begin(), bytes.end()));
        EXPECT_TRUE(json["complete"].get<bool>());
        EXPECT_EQ(json["totals"]["failed"], kPairs);
        EXPECT_TRUE(fs::exists(report / "index.html"));
        // Each failed pair's difference and highlight, the report, the page and the folders of
        // the inputs' copies.
        EXPECT_EQ(test::listing(report).size(), 2u * kPairs + 4u);
    }
}

// While a run writes into a report folder a second run is refused; a run killed there leaves no
// report of the earlier run beside its new pictures, and no hold that stops the next run.
TEST(InterruptedFolders, one_run_at_a_time_and_a_killed_run_leaves_no_earlier_report) {
    TempDir dir;
    TempDir logs;
    const fs::path base = dir.path() / "baseline";
    const fs::path current = dir.path() / "current";
    const fs::path report = dir.path() / "report ✓";
    makeChangedFolders(base, current, 10);
    const std::vector<std::string> args = {base.string(),   current.string(), "--output",
                                           report.string(), "--jobs",         "1"};
    {
        Process earlier(DUOGLANCE_CLI_PATH, args, logs.file("earlier.txt"));
        ASSERT_EQ(describe(earlier.wait()), "exited with 1") << textOf(logs.file("earlier.txt"));
    }
    ASSERT_TRUE(fs::exists(report / "report.json"));
    OpenGate gate(report, ".part");
    if (!gate.available()) {
        GTEST_SKIP() << gate.whyNot();
    }
    Process held(DUOGLANCE_CLI_PATH, args, logs.file("held.txt"));
    ASSERT_TRUE(gate.waitUntilHeld([&] { return held.running(); }).held) << "never wrote";

    Process second(DUOGLANCE_CLI_PATH, args, logs.file("second.txt"));
    EXPECT_EQ(describe(second.wait()), "exited with 2");
    EXPECT_NE(textOf(logs.file("second.txt")).find("another run is writing into the report folder"),
              std::string::npos)
        << textOf(logs.file("second.txt"));

    ASSERT_EQ(::kill(held.pid(), SIGKILL), 0);
    gate.release();
    (void)held.wait();
    EXPECT_FALSE(fs::exists(report / "report.json"));
    EXPECT_FALSE(fs::exists(report / "index.html"));

    Process next(DUOGLANCE_CLI_PATH, args, logs.file("next.txt"));
    EXPECT_EQ(describe(next.wait()), "exited with 1") << textOf(logs.file("next.txt"));
    EXPECT_TRUE(fs::exists(report / "report.json"));
}

}  // namespace
}  // namespace duoglance
