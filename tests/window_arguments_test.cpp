/*
 * Checks what the window program does with its command line, first through direct calls and then
 * through the built programs. answerInformationOptions gets string streams in place of the
 * standard ones, and its optional result decides the path: a number is an exit code, nullopt lets
 * the window start. Arguments that start the window go through openArguments into a real
 * MainWindow, whose status bar, help text and written picture are compared. The last test runs
 * both executables through a shell, which also covers how their main functions pass on the answer
 * and its exit code.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "duoglance_version.hpp"
#include "front/input_formats.hpp"
#include "tests/test_support.hpp"
#include "toolkit/status_bar.hpp"
#include "toolkit/text_box.hpp"
#include "window/arguments.hpp"
#include "window/main_window.hpp"

namespace duoglance {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// One command line and its answer; args leaves out the program's name, which the call takes
// separately.
struct InformationRow {
    const char* label;
    std::vector<std::string> args;
    std::optional<std::string> expected;  // the whole output; nullopt: the window starts
};

TEST(window_arguments, help_and_version_are_answered_and_everything_else_starts_the_window) {
    // The calls below pass this same name, so a name fixed inside the answer would fail these
    // rows.
    const std::string version = std::string("bicubic-duoglance ") + kVersion + "\n";
    // Together the rows fix the scan: an option counts behind files and behind Qt's options, the
    // first of two decides, only the exact spelling matches, and after -- it is an ordinary
    // argument.
    const std::vector<InformationRow> rows{
        {"version", {"--version"}, version},
        {"after Qt's options", {"-platform", "offscreen", "--version"}, version},
        {"after files", {"a.png", "b.png", "--version"}, version},
        {"the first of two wins", {"--version", "--help"}, version},
        {"after the end of options", {"--", "--version"}, std::nullopt},
        {"a look-alike", {"--versions"}, std::nullopt},
        {"two files", {"a.png", "b.png"}, std::nullopt},
        {"nothing", {}, std::nullopt},
    };
    for (const InformationRow& row : rows) {
        SCOPED_TRACE(row.label);
        std::ostringstream out, err;
        const std::optional<int> exitCode =
            answerInformationOptions("bicubic-duoglance", row.args, out, err);
        if (row.expected) {
            EXPECT_EQ(exitCode, 0);
            EXPECT_EQ(out.str(), *row.expected);
        } else {
            // Starting the window must leave no text behind either, so both streams are compared
            // with empty.
            EXPECT_EQ(exitCode, std::nullopt);
            EXPECT_EQ(out.str(), "");
        }
        EXPECT_EQ(err.str(), "");
    }
    for (const char* help : {"--help", "-h"}) {
        SCOPED_TRACE(help);
        std::ostringstream out, err;
        EXPECT_EQ(answerInformationOptions("duoglance", {help}, out, err), 0);
        // help2man reads the synopsis from the first line and the options from their list.
        EXPECT_THAT(out.str(), StartsWith("Usage: duoglance [OPTION]... [FIRST SECOND]\n"));
        // The newline in front ties the match to the start of a line; an option named within a
        // sentence would not do.
        EXPECT_THAT(out.str(), HasSubstr("\nOptions:\n  -h, --help "));
        EXPECT_THAT(out.str(), HasSubstr("\n  --version "));
        // The description is wrapped by hand; the formats it names are the list's.
        std::string flat = out.str();
        // A line break may fall inside the list of formats, so breaks become spaces before the
        // search.
        std::replace(flat.begin(), flat.end(), '\n', ' ');
        EXPECT_THAT(flat, HasSubstr("of one type (" + extensionList(", ") + ") from"));
    }
}

TEST(window_arguments, an_answer_that_cannot_be_written_is_exit_code_1) {
    std::ostream lost(nullptr);  // every write fails, as on a full disk or a closed pipe
    std::ostringstream err;
    EXPECT_EQ(answerInformationOptions("duoglance", {"--version"}, lost, err), 1);
    EXPECT_EQ(err.str(), "duoglance: cannot write to standard output\n");
}

TEST(window_arguments, files_given_at_start_go_through_the_drops_intake_and_run) {
    test::TempDir dir;
    const std::string first = dir.file("première vue 😀.png");
    const std::string second = dir.file("スクリーン 2.png");
    const std::string dashed = dir.file("-dashed.png");
    test::writePng(first, test::uniformImage(120, 110, {10, 20, 30, 255}));
    // Differs from the first picture by 10 in blue alone: 10 / (4 * 255) = 0.0098, which agrees
    // with the 99.020% expected below. The dashed picture has the first one's pixels, hence
    // 100.000%.
    test::writePng(second, test::uniformImage(120, 110, {10, 20, 40, 255}));
    test::writePng(dashed, test::uniformImage(120, 110, {10, 20, 30, 255}));
    // b.xcf is never written, yet its row expects the message about types: that check comes before
    // any file is opened. gone.png shares its partner's type and so gets as far as loading.
    const struct {
        const char* label;
        std::vector<std::string> args;
        std::string message;  // "" for an untouched status bar
    } rows[] = {
        {"a pair", {first, second}, "99.020% Similarity - première vue 😀.png スクリーン 2.png"},
        {"one file", {first}, "Drop the image to compare with première vue 😀.png"},
        {"three files", {first, second, first}, "Please provide exactly two image files"},
        {"types that differ", {first, dir.file("b.xcf")}, "Image types must be the same"},
        {"a file that is not there",
         {dir.file("gone.png"), second},
         "failed to load gone.png - can't fopen"},
        {"an option left over",
         {"-style", "fusion", first, second},
         "Not an option of Duoglance: -style"},
        {"a name that looks like an option",
         {"--", dashed, first},
         "100.000% Similarity - -dashed.png première vue 😀.png"},
        {"nothing", {}, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // A new window for each row, so no message or waiting file carries over from the row
        // before.
        MainWindow window("duoglance");
        openArguments(window, window.request(), row.args);
        EXPECT_EQ(row.message.empty() ? window.statusBar().text()
                                      : test::statusMessage(window.statusBar().text()),
                  row.message);
        // Only one file waits in the help area; nothing else touches it.
        EXPECT_EQ(window.helpText().text(), row.args.size() == 1
                                                ? waitingHelpText("première vue 😀.png")
                                                : std::string(kHelpText));
    }
    // Written by the row "a pair": both names without their extensions, joined by a dot, in the
    // inputs' directory.
    EXPECT_TRUE(std::filesystem::exists(dir.file("diff-première vue 😀.スクリーン 2.jpg")));
}

struct ProgramRun {
    // Stays -1 when the program could not be started or did not exit normally, so it matches no
    // expected exit code.
    int status = -1;
    std::string output;  // standard output and standard error
};

// A program with a display it cannot reach: anything that needed the window system would fail.
// Standard error joins the output; args may redirect standard output on its own.
ProgramRun runWithoutDisplay(const std::string& program, const std::string& args) {
    // The order of redirections matters: 2>&1 ties standard error to the pipe first, so a later
    // >/dev/full in args moves standard output alone. With 2>&1 last, the error message would be
    // lost as well. args stays unquoted so that the shell sees its redirection.
    const std::string command =
        "env QT_QPA_PLATFORM=xcb DISPLAY=:4711 '" + program + "' 2>&1 " + args;
    ProgramRun run;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return run;
    }
    char buffer[4096];
    std::size_t got;
    // Read to the end before pclose: a program with more output than the pipe holds would
    // otherwise block or be cut off.
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        run.output.append(buffer, got);
    }
    const int status = ::pclose(pipe);
    // pclose returns a wait status, not the exit code; on Linux, exit code 2 arrives as 512.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(window_arguments, both_programs_answer_version_and_help_without_a_display) {
    const std::string window = DUOGLANCE_WINDOW_PATH;
    const std::string cli = DUOGLANCE_CLI_PATH;
    // The whole output is compared, so a warning on standard error fails this too.
    EXPECT_EQ(runWithoutDisplay(window, "--version").output,
              std::string("duoglance ") + kVersion + "\n");
    EXPECT_EQ(runWithoutDisplay(cli, "--version").output,
              std::string("duoglance-cli ") + kVersion + "\n");
    for (const std::string& program : {window, cli}) {
        SCOPED_TRACE(program);
        for (const char* args : {"--version", "--help"}) {
            SCOPED_TRACE(args);
            const ProgramRun run = runWithoutDisplay(program, args);
            EXPECT_EQ(run.status, 0);
            // Matches both "Error" and "error".
            EXPECT_THAT(run.output, ::testing::Not(HasSubstr("rror")));
        }
        EXPECT_THAT(runWithoutDisplay(program, "--help").output, HasSubstr("Usage: "));
    }
    // /dev/full can be opened but refuses every write. So short a text normally waits in a buffer,
    // so the failure may show only when that is flushed.
    const ProgramRun full = runWithoutDisplay(window, "--version >/dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.output, "duoglance: cannot write to standard output\n");
    const ProgramRun cliFull = runWithoutDisplay(cli, "--version >/dev/full");
    // The command-line program reports the same failure with 2, where the window program uses 1.
    EXPECT_EQ(cliFull.status, 2);
    EXPECT_EQ(cliFull.output, "duoglance-cli: cannot write to standard output\n");
}

}  // namespace
}  // namespace duoglance
