/*
 * Exercises the image comparison command line end to end: arguments go in, and exit status,
 * standard output, standard error and the files on disk are checked. The fixture fills a temporary
 * directory with small images before each test. Most tests then call the command line inside the
 * test process through runCli, while a few start the built program at DUOGLANCE_CLI_PATH to cover
 * argument passing, memory limits and links. The expectations share one contract: 0 for a pass, 1
 * for a pair that fails a gate, 2 for trouble. Many tests are tables of cases run in one
 * directory, so files left by one row can affect the next.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command_line.hpp"
#include "engine/difference.hpp"
#include "front/path_split.hpp"
#include "images/image_file.hpp"
#include "images/native_path.hpp"
#include "tests/cli_run.hpp"
#include "tests/test_support.hpp"
#include "tests/test_system.hpp"

namespace duoglance {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using ::testing::HasSubstr;

using test::Outcome;
using test::runCli;

// GoogleTest builds a new fixture object for each test, so each test starts with a directory and
// images of its own and may overwrite or delete them freely.
class CliTest : public ::testing::Test {
protected:
    // Owned by the fixture, so the directory object lives for the whole test body, and paths built
    // from it can be used anywhere in the test.
    TempDir dir_;
    // Four 60 by 40 images set up the degrees of difference the tests rely on: a.png and same.png
    // are made from equal arguments and hold equal pixels, close.png departs from them in one
    // channel of one pixel, and b.png comes from another third argument and differs widely.
    // Changing the size or these arguments shifts expected texts such as "99.995 %" and "changed
    // pixels 1 > 0".
    void SetUp() override {
        test::writePng(dir_.file("a.png"), test::randomImage(60, 40, 1));
        test::writePng(dir_.file("same.png"), test::randomImage(60, 40, 1));
        Image close = test::randomImage(60, 40, 1);
        // Flipping the top bit moves the value by exactly 128 whatever it was: 200 becomes 72, and
        // 72 becomes 200. The change is therefore large enough to count as a changed pixel under
        // the default threshold, yet it touches one pixel only.
        close.data[0][0] = static_cast<std::uint8_t>(close.data[0][0] ^ 0x80);
        test::writePng(dir_.file("close.png"), close);
        test::writePng(dir_.file("b.png"), test::randomImage(60, 40, 2));
    }
    // Only joins the name to the directory, so it serves equally for inputs, for outputs still to
    // be written and for files that are meant not to exist.
    std::string at(const std::string& name) const { return dir_.file(name); }
};

// Identical images still produce a difference file. With no --output given it lands beside the
// inputs, named from both stems: a.png and same.png give diff-a.same.jpg.
TEST_F(CliTest, compares_and_prints_the_summary_line) {
    const Outcome run = runCli({at("a.png"), at("same.png")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "100.000% Similarity - a.png same.png\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(loadImage(at("diff-a.same.jpg")).width, 60);
}

// Both images have the same size, so nothing is resampled: "resized" is false, and "method" and
// "resampled" are null rather than left out.
TEST_F(CliTest, json_reports_every_field) {
    const Outcome run = runCli({"--json", at("a.png"), at("b.png")});
    // With no gate given, any changed pixel fails the pair.
    ASSERT_EQ(run.status, 1) << run.err;
    // The parse covers the whole of standard output, so any extra text printed beside the JSON
    // would make it throw and fail the test.
    const auto json = nlohmann::json::parse(run.out);
    EXPECT_EQ(json["first"], at("a.png"));
    EXPECT_EQ(json["second"], at("b.png"));
    EXPECT_EQ(json["output"], at("diff-a.b.jpg"));
    EXPECT_EQ(json["width"], 60);
    EXPECT_EQ(json["height"], 40);
    EXPECT_EQ(json["resized"], false);
    EXPECT_TRUE(json["method"].is_null());
    // The ratio comes through the text with every bit of the double.
    const double ratio = diffRatio(loadImage(at("a.png")), loadImage(at("b.png")));
    // Exact equality is deliberate: the expected ratio is computed here from the same two files,
    // and a number written with too few digits would come back as a slightly different double.
    EXPECT_EQ(json["ratio"].get<double>(), ratio);
    EXPECT_EQ(json["similarity"], similarityText(ratio));
    EXPECT_EQ(json["passed"], false);
    // The list names the gate that failed. Here it is the implicit limit of zero changed pixels,
    // which applies although no gate option was passed.
    EXPECT_EQ(json["failed"], nlohmann::json::array({"changedPixels"}));
    EXPECT_TRUE(json["resampled"].is_null());
}

TEST_F(CliTest, min_similarity_sets_the_exit_status) {
    const struct {
        std::string second;
        std::string minimum;
        int status;
    } cases[] = {{"same.png", "100", 0},
                 {"close.png", "99", 0},
                 {"close.png", "100", 1},  // prints 100.000 but is not identical
                 {"b.png", "70", 1},
                 {"b.png", "0", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second + " " + c.minimum);
        const Outcome run = runCli({"--min-similarity", c.minimum, at("a.png"), at(c.second)});
        EXPECT_EQ(run.status, c.status);
        EXPECT_THAT(run.out, HasSubstr("% Similarity - a.png " + c.second));
    }
}

// As cmp and the other comparers have it: 1 when a pixel changed beyond the threshold, unless a
// gate given says how much may, or --exit-zero asks for 0 whatever failed. Trouble stays 2.
TEST_F(CliTest, a_pair_that_differs_exits_with_1_unless_a_gate_or_exit_zero_says_otherwise) {
    // The implicit gate reports itself under the option that would have set it, with its limit of
    // 0. One changed pixel gives 1 > 0, while --max-changed-pixels 1 in the table below makes the
    // test 1 > 1, which is false, so that row passes with no line.
    const std::string changedLine = "duoglance-cli: changed pixels 1 > 0 (--max-changed-pixels)\n";
    // A row holds the options, the second image, the exit status and the exact text on standard
    // error. The row with --min-similarity 100 expects the similarity line alone, which shows that
    // an explicit gate drops the implicit one instead of adding to it. The nothere.png row shows
    // that --exit-zero forgives failed gates but not a file that cannot be loaded.
    const struct {
        std::vector<std::string> options;
        std::string second;
        int status;
        std::string err;
    } cases[] = {
        {{}, "same.png", 0, ""},
        {{}, "close.png", 1, changedLine},
        {{"--json"}, "close.png", 1, changedLine},
        {{"--threshold", "1"}, "close.png", 0, ""},  // no difference reaches T = 1
        {{"--exit-zero"}, "close.png", 0, changedLine},
        {{"--exit-zero", "--json"}, "close.png", 0, changedLine},
        {{"--min-similarity", "0"}, "b.png", 0, ""},
        {{"--max-changed-pixels", "1"}, "close.png", 0, ""},
        {{"--min-similarity", "100", "--exit-zero"},
         "close.png",
         0,
         "duoglance-cli: similarity 99.995 % < 100 % (--min-similarity)\n"},
        {{"--exit-zero"}, "nothere.png", 2, ""},
    };
    for (const auto& c : cases) {
        std::string trace = c.second;
        for (const std::string& option : c.options) {
            trace += " " + option;
        }
        SCOPED_TRACE(trace);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {at("a.png"), at(c.second)});
        const Outcome run = runCli(args);
        EXPECT_EQ(run.status, c.status);
        // For trouble only the status matters in this table; the wording of load failures is
        // pinned down in the tests of bad input further below.
        if (c.status != 2) {
            EXPECT_EQ(run.err, c.err);
        }
    }
    // --exit-zero changes the exit status alone: the JSON still says what failed.
    const auto json =
        nlohmann::json::parse(runCli({"--exit-zero", "--json", at("a.png"), at("close.png")}).out);
    EXPECT_EQ(json["passed"], false);
    EXPECT_EQ(json["failed"], nlohmann::json::array({"changedPixels"}));
}

// Both ways of naming the output must work, and the upper-case .JPEG shows that the extension is
// matched without regard to case. The status is 1 in the accepted runs because the images differ,
// so the file is written even when the pair fails.
TEST_F(CliTest, output_png_is_lossless_and_other_extensions_are_refused) {
    ASSERT_EQ(runCli({"-o", at("out.png"), at("a.png"), at("b.png")}).status, 1);
    const Image a = loadImage(at("a.png"));
    const Image b = loadImage(at("b.png"));
    const Image written = loadImage(at("out.png"));
    for (std::size_t k = 0; k < a.data.size(); ++k) {
        for (int c = 0; c < 3; ++c) {
            // PNG keeps pixels exactly, so the file can be compared value by value: channels of 10
            // and 250 must give 240. The same check would not hold for the JPEG output below,
            // where only the width is tested.
            ASSERT_EQ(written.data[k][c], std::abs(a.data[k][c] - b.data[k][c]));
        }
    }
    ASSERT_EQ(runCli({"--output", at("out.JPEG"), at("a.png"), at("b.png")}).status, 1);
    EXPECT_EQ(loadImage(at("out.JPEG")).width, 60);

    const Outcome bad = runCli({"--output", at("out.gif"), at("a.png"), at("b.png")});
    EXPECT_EQ(bad.status, 2);
    EXPECT_THAT(bad.err, HasSubstr("--output must end in .jpg, .jpeg or .png: " + at("out.gif")));
    EXPECT_FALSE(fs::exists(at("out.gif")));
}

// A usage error must stop the run before any result is printed and must point to --help. Asking
// for help is no error, so that text goes to standard output with status 0.
TEST_F(CliTest, usage_errors_exit_with_2) {
    const std::vector<std::vector<std::string>> cases = {
        {"--method", "lanczos", at("a.png"), at("b.png")},
        {"--min-similarity", "150", at("a.png"), at("b.png")},
        {"--min-similarity", "many", at("a.png"), at("b.png")},
        {"--min-similarity", "nan", at("a.png"), at("b.png")},  // nothing is below NaN
        {"--frobnicate", at("a.png"), at("b.png")},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0]);
        const Outcome run = runCli(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_THAT(run.err, HasSubstr("--help"));
    }
    const Outcome help = runCli({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_THAT(help.out, HasSubstr("--min-similarity"));
}

// Each refusal names the value as it was typed, on a line that begins with the program's name,
// and leaves the disk as it was.
TEST_F(CliTest, refusals_show_the_value_as_given_after_the_programs_name) {
    fs::create_directory(at("base"));
    fs::create_directory(at("current"));
    fs::copy_file(at("a.png"), at("base/a.png"));
    fs::copy_file(at("a.png"), at("current/a.png"));
    const std::vector<std::string> pair = {at("a.png"), at("b.png")};
    const std::vector<std::string> folders = {at("base"), at("current"), "-o", at("report")};
    // Appended where the options or their combination are at fault. Rows that end in a plain
    // newline, such as a folder that does not exist or an output that would replace an input,
    // expect no pointer to the help.
    const std::string usage = "\nRun with --help for more information.\n";
    // Several values sit just past a limit. 1.0000001 must be echoed with all its digits, since
    // rounding would show the permitted 1. 1e999 overflows a double to infinity.
    // 18446744073709551616 is 2^64, one more than a 64-bit unsigned integer holds, and so gets its
    // own wording. A leading plus is refused in the whole number +5 but accepted in the threshold
    // +0.5. An empty value is shown as a pair of quotes, and -j is reported under its long name
    // --jobs.
    const struct {
        std::vector<std::string> options;
        std::vector<std::string> files;
        int status;
        std::string err;
    } cases[] = {
        {{"--jobs", "0"}, folders, 2, "--jobs: 0 is not a whole number from 1 to 1024" + usage},
        {{"--jobs", "abc"}, folders, 2, "--jobs: abc is not a whole number from 1 to 1024" + usage},
        {{"-j", "1025"}, folders, 2, "--jobs: 1025 is not a whole number from 1 to 1024" + usage},
        {{"--jobs", "2", "--quiet"}, folders, 0, ""},
        {{"--threshold", "1.0000001"},
         pair,
         2,
         "--threshold: 1.0000001 is not a number from 0 to 1" + usage},
        {{"--threshold", ""}, pair, 2, "--threshold: \"\" is not a number from 0 to 1" + usage},
        {{"--max-changed-percent", "100.0001"},
         pair,
         2,
         "--max-changed-percent: 100.0001 is not a number from 0 to 100" + usage},
        {{"--min-similarity", "100.0000001"},
         pair,
         2,
         "--min-similarity: 100.0000001 is not a number from 0 to 100" + usage},
        {{"--min-psnr", "1e999"},
         pair,
         2,
         "--min-psnr: 1e999 is not a finite number of 0 or more" + usage},
        {{"--max-changed-pixels", "1e3"},
         pair,
         2,
         "--max-changed-pixels: 1e3 is not a whole number of 0 or more" + usage},
        {{"--max-changed-pixels", "+5"},
         pair,
         2,
         "--max-changed-pixels: +5 is not a whole number of 0 or more" + usage},
        {{"--max-changed-pixels", "18446744073709551616"},
         pair,
         2,
         "--max-changed-pixels: 18446744073709551616 is larger than 18446744073709551615" + usage},
        {{"--max-regions", "2.0"},
         pair,
         2,
         "--max-regions: 2.0 is not a whole number of 0 or more" + usage},
        {{"--max-changed-pixels", "1000", "--threshold", "+0.5"},
         {at("a.png"), at("same.png")},
         0,
         ""},
        {{},
         {at("base"), at("missing-dir"), "--output", at("report")},
         2,
         at("missing-dir") + ": no such folder\n"},
        {{},
         {at("missing-dir"), at("current"), "--output", at("report")},
         2,
         at("missing-dir") + ": no such folder\n"},
        {{},
         {at("base"), at("b.png"), "--output", at("report")},
         2,
         at("base") + " is a folder and " + at("b.png") +
             " is not: compare two folders or two image files" + usage},
        {{"-o", ""}, pair, 2, "--output: the path is empty" + usage},
        {{"--output", ""}, {at("base"), at("current")}, 2, "--output: the path is empty" + usage},
        {{"--mask", ""}, pair, 2, "--mask: the path is empty" + usage},
        {{"--shard", ""},
         folders,
         2,
         "--shard: \"\" is not I/N with whole numbers, 1 <= I <= N" + usage},
        {{"--merge-reports", at("base"), "--threshold", "0.5"},
         {"-o", at("merged")},
         2,
         "--threshold has no effect on --merge-reports" + usage},
        {{"--merge-reports", at("base"), "-j", "2"},
         {"-o", at("merged")},
         2,
         "--jobs has no effect on --merge-reports" + usage},
        {{"--merge-reports", at("base"), "--diff-format", "png"},
         {"-o", at("merged")},
         2,
         "--diff-format has no effect on --merge-reports" + usage},
        {{"--merge-reports", at("base"), "--json"},
         {"-o", at("merged")},
         2,
         "--json has no effect on --merge-reports" + usage},
        {{}, {at("a.png")}, 2, "Please provide exactly two image files\n"},
        {{}, {at("a.png"), at("missing.png")}, 2, "failed to load missing.png - can't fopen\n"},
        {{"-o", at("b.png")},
         pair,
         2,
         "The difference file would replace an input file: " + at("b.png") + "\n"},
        {{"-o", at("out.gif")},
         pair,
         2,
         "--output must end in .jpg, .jpeg or .png: " + at("out.gif") + "\n"},
    };
    // Taken after the setup above and before the first run, so that any file a refused run creates
    // or removes shows up as a difference.
    const auto before = test::listing(dir_.path());
    for (const auto& c : cases) {
        std::vector<std::string> args = c.options;
        args.insert(args.end(), c.files.begin(), c.files.end());
        SCOPED_TRACE(::testing::PrintToString(args));
        const Outcome run = runCli(args);
        EXPECT_EQ(run.status, c.status);
        // An empty expectation means complete silence on standard error; otherwise the program's
        // name is put in front here, so the table holds only the part that varies.
        EXPECT_EQ(run.err, c.err.empty() ? "" : "duoglance-cli: " + c.err);
        if (c.status == 2) {
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(test::listing(dir_.path()), before);
        }
        // Rows that succeed write a report folder or the default difference file. Both are
        // removed, because a later refused row compares the directory with the snapshot taken
        // before the loop. Removing a path that does not exist is not an error for these calls.
        fs::remove_all(nativePath(at("report")));
        fs::remove(nativePath(at("diff-a.same.jpg")));
    }
}

// Standard output that takes nothing, as a full disk behind a redirection does.
struct RefusingBuffer : std::streambuf {
    // The buffer never sets up a put area, so each character written ends up here, and returning
    // eof makes the stream set its badbit.
    int overflow(int) override { return traits_type::eof(); }
};

// The pair differs and would normally give 1, but a result that could not be delivered outranks
// the comparison and gives 2. Both the summary line and the JSON are tried, since each is a result
// a caller depends on.
TEST_F(CliTest, a_result_that_cannot_be_printed_is_trouble) {
    RefusingBuffer refusing;
    std::ostream out(&refusing);
    std::ostringstream err;
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "json" : "summary");
        // The refused write of the previous round leaves the stream in a failed state. Without
        // this reset, the JSON round would start on a stream that was already bad and would not
        // test its own write.
        out.clear();
        // runCommandLine is called directly so that the output stream can be chosen, so the
        // program's name has to be supplied as the first element.
        std::vector<std::string> args{"duoglance-cli", at("a.png"), at("b.png")};
        if (json) {
            args.push_back("--json");
        }
        EXPECT_EQ(runCommandLine(args, out, err), 2);
        EXPECT_THAT(err.str(), HasSubstr("cannot write the result to standard output"));
    }
}

TEST_F(CliTest, bad_input_gives_one_line_writes_nothing_and_keeps_the_inputs) {
    const auto good = test::readBytes(at("a.png"));
    test::writeText(at("empty.png"), "");
    test::writeText(at("text.png"), "hello");
    // The first half of the file keeps its signature, so the loader recognises the type and fails
    // later for want of data. That gives another message than text.png, which is not recognised as
    // an image at all. The JPEG below is cut in the same way.
    test::writeText(
        at("half.png"),
        std::string(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)));
    test::writeJpg(at("photo.jpg"), test::randomImage(60, 40, 3));
    const auto jpeg = test::readBytes(at("photo.jpg"));
    test::writeText(
        at("cut.jpg"),
        std::string(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() / 2)));
    // The extension passes the check on names, so the failure has to come from trying to open a
    // directory as a file.
    fs::create_directory(at("folder.png"));
    const test::SpecialFiles special(dir_);  // a pipe or devices, none a regular file

    // The order of the checks shows in the messages: first the number of files, then whether the
    // types agree, then whether the type is supported, and only then the disk. The files notes and
    // readme are not created, yet the complaint is about their type and not about opening them.
    const struct {
        std::vector<std::string> files;
        std::string err;
    } cases[] = {
        {{}, "duoglance-cli: Please provide exactly two image files\n"},
        {{"a.png"}, "duoglance-cli: Please provide exactly two image files\n"},
        {{"a.png", "b.png", "same.png"}, "duoglance-cli: Please provide exactly two image files\n"},
        {{"a.png", "photo.jpg"}, "duoglance-cli: Image types must be the same\n"},
        {{"notes", "readme"},
         "duoglance-cli: Invalid file: notes (supported types: .png, .jpg, .jpeg, .bmp, .tga, "
         ".webp, .gif, .tif, .tiff, .avif)\n"},
        {{"missing.png", "a.png"}, "duoglance-cli: failed to load missing.png - can't fopen\n"},
        {{"empty.png", "a.png"}, "duoglance-cli: failed to load empty.png - unknown image type\n"},
        {{"a.png", "text.png"}, "duoglance-cli: failed to load text.png - unknown image type\n"},
        {{"half.png", "a.png"}, "duoglance-cli: failed to load half.png - outofdata\n"},
        {{"cut.jpg", "photo.jpg"}, "duoglance-cli: failed to load cut.jpg - expected marker\n"},
        {{"folder.png", "a.png"}, "duoglance-cli: failed to load folder.png - can't fopen\n"},
    };
    // Must come after the special files and all broken images exist, or the first comparison would
    // already see a changed directory.
    const auto before = test::listing(dir_.path());
    for (const auto& c : cases) {
        std::vector<std::string> paths;
        for (const auto& name : c.files) {
            paths.push_back(at(name));
        }
        SCOPED_TRACE(c.err);
        const Outcome run = runCli(paths);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(test::listing(dir_.path()), before);
    }
    // Special files need a loop of their own because their paths are given in full and may lie
    // outside the test directory. The message shows only the last part of the path.
    for (const std::string& path : special.paths()) {
        SCOPED_TRACE(path);
        const Outcome run = runCli({path, at("a.png")});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "duoglance-cli: failed to load " + fileName(path) + " - can't fopen\n");
        EXPECT_EQ(test::listing(dir_.path()), before);
    }
    // The listing taken before and after may not reveal a change of content, so the inputs are
    // compared byte for byte at the end.
    EXPECT_EQ(test::readBytes(at("a.png")), good);
    EXPECT_EQ(test::readBytes(at("photo.jpg")), jpeg);
}

// Every error line begins with the program's name as it was started, and says what would have
// been right: the supported types, the option a misspelt one was meant to be.
TEST_F(CliTest, error_lines_name_the_program_and_what_would_be_right) {
    for (const char* name : {"wörter 图 🎉.xcf", "ünter 写真 😀.xcf", "a.heic", "b.heic"}) {
        test::writeText(at(name), "GIF89a");
    }
    const std::string supported =
        " (supported types: .png, .jpg, .jpeg, .bmp, .tga, .webp, .gif, .tif, .tiff, .avif)";
    const std::string help = "Run with --help for more information.\n";
    const std::string pair[] = {at("a.png"), at("b.png")};
    // The program column may hold a whole path, of which only the last part appears in the
    // message. A png paired with an xcf is reported as a mismatch, so agreement of types is
    // checked before support. For a misspelt option written with =, the whole argument is echoed
    // while the suggestion is found from its name. One unknown option gets a bare suggestion; two
    // get pairs such as "--json for --jsn", so that it stays clear which belongs to which.
    const struct {
        std::string program;
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {"duoglance-cli",
         {at("wörter 图 🎉.xcf"), at("ünter 写真 😀.xcf")},
         "duoglance-cli: Invalid file: wörter 图 🎉.xcf" + supported + "\n"},
        {"/usr/bin/bicubic-duoglance-cli",
         {at("a.heic"), at("b.heic")},
         "bicubic-duoglance-cli: Invalid file: a.heic" + supported + "\n"},
        {"duoglance-cli",
         {at("a.png"), at("wörter 图 🎉.xcf")},
         "duoglance-cli: Image types must be the same\n"},
        {"my-duoglance-cli",
         {at("a.png"), at("fehlt 图 🎉.png")},
         "my-duoglance-cli: failed to load fehlt 图 🎉.png - can't fopen\n"},
        {"duoglance-cli",
         {"--treshold", "0.2", pair[0], pair[1]},
         "duoglance-cli: The following argument was not expected: --treshold; did you mean "
         "--threshold?\n" +
             help},
        {"duoglance-cli",
         {"--treshold=0.2", pair[0], pair[1]},
         "duoglance-cli: The following argument was not expected: --treshold=0.2; did you mean "
         "--threshold?\n" +
             help},
        // two letters swapped, and a long option with one dash
        {"duoglance-cli",
         {"--thershold", "0.2", pair[0], pair[1]},
         "duoglance-cli: The following argument was not expected: --thershold; did you mean "
         "--threshold?\n" +
             help},
        {"duoglance-cli",
         {"-threshold", "0.2", pair[0], pair[1]},
         "duoglance-cli: The following argument was not expected: -threshold; did you mean "
         "--threshold?\n" +
             help},
        {"duoglance-cli",
         {pair[0], pair[1], "--max-changed-pixel", "3"},
         "duoglance-cli: The following argument was not expected: --max-changed-pixel; did you "
         "mean --max-changed-pixels?\n" +
             help},
        {"duoglance-cli",
         {"--jsn", "--repot", pair[0], pair[1]},
         "duoglance-cli: The following arguments were not expected: --repot --jsn; did you mean "
         "--json for --jsn, --report for --repot?\n" +
             help},
        // too far from every option for a slip, or too short to tell
        {"duoglance-cli",
         {"--frobnicate", pair[0], pair[1]},
         "duoglance-cli: The following argument was not expected: --frobnicate\n" + help},
        {"duoglance-cli",
         {"--ss", pair[0], pair[1]},
         "duoglance-cli: The following argument was not expected: --ss\n" + help},
        {"duoglance-cli",
         {"-x", pair[0], pair[1]},
         "duoglance-cli: The following argument was not expected: -x\n" + help},
    };
    const auto before = test::listing(dir_.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        const Outcome run = runCli(c.args, c.program);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(test::listing(dir_.path()), before);
    }
}

// The comparison itself succeeds in these runs, yet standard output stays empty: no result may be
// announced when its difference image could not be written.
TEST_F(CliTest, write_failures_print_the_error_the_reason_and_the_kind) {
    // A directory that already occupies the default output name makes the write fail without any
    // --output option.
    fs::create_directory(at("diff-a.b.jpg"));
    // The last component becomes a directory too, although it is named like an image. nativePath
    // is used because std::filesystem on Windows reads a plain std::string in the system's code
    // page, which would garble UTF-8 names.
    fs::create_directories(nativePath(at("ünter 图 🎉/taken é.png")));
    // In the two "nowhere" rows the parent folder does not exist. The expected error shows that it
    // is not created on the user's behalf. Where the path has characters outside ASCII, they must
    // come back unchanged in the message.
    const struct {
        std::vector<std::string> args;
        std::string path;
        std::string reason;
    } cases[] = {
        {{at("a.png"), at("b.png")}, at("diff-a.b.jpg"), "Is a directory"},
        {{"--output", at("nowhere/out.jpg"), at("a.png"), at("b.png")},
         at("nowhere/out.jpg"),
         "No such file or directory"},
        {{"--output", at("nowhere 写真/out é.png"), at("a.png"), at("b.png")},
         at("nowhere 写真/out é.png"),
         "No such file or directory"},
        {{"--output", at("ünter 图 🎉/taken é.png"), at("a.png"), at("b.png")},
         at("ünter 图 🎉/taken é.png"),
         "Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const Outcome run = runCli(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "duoglance-cli: Failed to write the image to " + c.path + ": " +
                               c.reason + " [IOError]\n");
        EXPECT_EQ(run.out, "");
    }
}

// Comparing path texts would not be enough here: an input can be reached through a detour, a hard
// link, a symbolic link or, on Windows, another letter case. The run has to notice that both names
// lead to the same file.
TEST_F(CliTest, the_output_never_replaces_an_input) {
    const auto first = test::readBytes(at("a.png"));
    const auto second = test::readBytes(at("b.png"));
    // The folder has to exist, because POSIX systems resolve sub/../a.png by really walking
    // through sub.
    fs::create_directory(at("sub"));
    struct Case {
        std::vector<std::string> args;
        std::string output;
        // Empty where the output path needs no preparation. Rows that use the default output name
        // create their link here, just before their own run, because that name is shared between
        // rows.
        std::function<void()> prepare;
    };
    std::vector<Case> cases = {
        {{"--output", at("b.png")}, at("b.png"), {}},
        {{"--output", at("sub/../a.png")}, at("sub/../a.png"), {}},
        // the default name as a hard link of the second
        {{},
         at("diff-a.b.jpg"),
         [&] { fs::create_hard_link(nativePath(at("b.png")), nativePath(at("diff-a.b.jpg"))); }},
    };
    if (test::onWindows()) {
        // Names that differ in letter case are one file there; symbolic links need a privilege.
        cases.push_back({{"--output", at("B.PNG")}, at("B.PNG"), {}});
    } else {
        // This link has a name of its own that the loop does not remove, so making it once before
        // the loop is enough.
        fs::create_symlink(at("b.png"), at("link.png"));
        cases.push_back({{"--output", at("link.png")}, at("link.png"), {}});
        // the default name as a link to the first file
        cases.push_back(
            {{}, at("diff-a.b.jpg"), [&] { fs::create_symlink("a.png", at("diff-a.b.jpg")); }});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        // Clears the link left by the previous row, since creating a link over an existing name
        // would throw. Removing a hard or symbolic link takes away that name only; the input it
        // leads to stays.
        fs::remove(nativePath(at("diff-a.b.jpg")));
        if (c.prepare) {
            c.prepare();
        }
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {at("a.png"), at("b.png")});
        const Outcome run = runCli(args);
        EXPECT_EQ(run.status, 2);
        // The path is shown as it was typed, for example sub/../a.png, and not as the input file
        // it resolves to.
        EXPECT_EQ(run.err, "duoglance-cli: The difference file would replace an input file: " +
                               c.output + "\n");
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(test::readBytes(at("a.png")), first);
    EXPECT_EQ(test::readBytes(at("b.png")), second);
}

// Control characters in names and in decoder texts reach the terminal as visible escapes; every
// other byte is printed as it is, and the JSON stays JSON.
TEST_F(CliTest, control_characters_are_printed_as_escapes) {
    // The byte 0x9b needs context. Alone, or as the pair c2 9b that encodes U+009B, it is a
    // control character and is escaped. Inside 图, whose UTF-8 bytes are e5 9b be, it is part of an
    // ordinary character and must be left alone. Escaping bytes one at a time without decoding
    // would break that row.
    const struct {
        std::string name;     // of a text file named .png
        std::string printed;  // what the failure line shows of it
    } names[] = {
        {"esc\x1b[8mhidden", "esc\\x1b[8mhidden"},
        {"two\nlines\r", "two\\x0alines\\x0d"},
        {"bell\a del\x7f", "bell\\x07 del\\x7f"},
        {"csi \xc2\x9b and a lone \x9b", "csi \\xc2\\x9b and a lone \\x9b"},
        // printed as they are: tab, accents, CJK, emoji, a backslash, Latin-1 and broken UTF-8
        {"tab\there é ě 图 🙂 back\\slash", "tab\there é ě 图 🙂 back\\slash"},
        {"latin \xe9 cut \xe4\xb8", "latin \xe9 cut \xe4\xb8"},
    };
    // Windows allows no character below U+0020 in a name, and its names are UTF-16: bytes that
    // are no UTF-8 cannot be part of one.
    const auto nameable = [](const std::string& name) {
        // The round trip through UTF-16 returns the same bytes only for valid UTF-8, so the
        // Latin-1 and cut-off names drop out on Windows. On other systems every name in the table
        // is accepted.
        return !test::onWindows() || (utf8Text(wideText(name)) == name &&
                                      std::none_of(name.begin(), name.end(), [](char c) {
                                          // Where char is signed, the bytes of accented letters
                                          // are negative and would count as below 0x20 without
                                          // this cast.
                                          return static_cast<unsigned char>(c) < 0x20;
                                      }));
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.printed);
        if (!nameable(n.name)) {
            continue;
        }
        // Text content makes loading fail after the file was found, so the name is certain to
        // appear in an error line.
        test::writeText(at(n.name + ".png"), "not an image");
        const Outcome run = runCli({at(n.name + ".png"), at("a.png")});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err,
                  "duoglance-cli: failed to load " + n.printed + ".png - unknown image type\n");
    }

    // A PNG chunk type is four bytes long, and so is this one: ESC, [, 8 and m. The decoder
    // repeats the type in its message, which brings a control character in from the content of the
    // file rather than from its name.
    test::writePngWithChunk(at("chunk.png"), test::randomImage(8, 8, 3), "\x1b[8m");
    EXPECT_EQ(runCli({at("chunk.png"), at("a.png")}).err,
              "duoglance-cli: failed to load chunk.png - \\x1b[8m PNG chunk not known\n");

    if (!nameable("clear\x1b[2J")) {
        return;
    }
    // A readable image under such a name leads to the summary line, the path on which the
    // comparison succeeds.
    fs::copy_file(at("a.png"), at("clear\x1b[2J.png"));
    const Outcome summary = runCli({at("clear\x1b[2J.png"), at("same.png")});
    EXPECT_EQ(summary.status, 0);
    EXPECT_EQ(summary.out, "100.000% Similarity - clear\\x1b[2J.png same.png\n");
    // Escaping applies to the printed text alone: the file on disk keeps the real ESC byte in its
    // name.
    EXPECT_TRUE(fs::exists(at("diff-clear\x1b[2J.same.jpg")));

    const Outcome json = runCli({"--json", at("clear\x1b[2J.png"), at("same.png")});
    ASSERT_EQ(json.status, 0);
    EXPECT_THAT(json.out, HasSubstr("clear\\u001b[2J.png"));
    EXPECT_EQ(nlohmann::json::parse(json.out)["first"], at("clear\x1b[2J.png"));
}

// The 64-bit type keeps multiples such as 4 * kGiB from overflowing, since 2^32 does not fit in 32
// bits.
constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
constexpr long kUndecodedKilobytes = 64 << 10;  // a program that decoded no bomb stays below

// Adds images whose headers declare huge dimensions to the usual ones. The tests run the program
// as a separate process, so a memory limit applies to that process and not to the test runner.
class BombTest : public CliTest {
protected:
    void SetUp() override {
        // The check comes before any file is written. A skip during SetUp also keeps the test body
        // from running, so the tests need not repeat it.
        if (!test::limitedRunsSupported()) {
            GTEST_SKIP() << "no address-space limit or control group for a process here";
        }
        // Overriding SetUp replaces the one of the base class, so it has to be called here; the
        // ordinary comparisons under a limit need a.png and same.png.
        CliTest::SetUp();
        // Each decodes to 2 GiB, and takes 3.5 GiB while it decodes.
        test::writeJpgDeclaring(at("bomb.jpg"), 23170, 23170);
        // 23170 is the largest square side whose pixels, at four bytes each, stay below 2^31
        // bytes: 23170 x 23170 x 4 = 2,147,395,600, while a side of 23171 would give
        // 2,147,580,964. The refusals are therefore about available memory and not about a size
        // beyond 2 GiB.
        test::writeJpgDeclaring(at("bomb 2.jpg"), 23170, 23170);
        test::writeTgaDeclaring(at("bomb.tga"), 23170, 23170);
        test::writeTgaDeclaring(at("bomb 2.tga"), 23170, 23170);
    }
};

// Under an address-space limit the pair is refused in a moment, naming the file that does not
// fit, and nothing is decoded; an ordinary pair still compares under the same limit.
TEST_F(BombTest, a_pair_beyond_the_address_space_limit_is_refused_before_decoding) {
    // With 1 GiB the first image alone is too much. With 4 GiB one image fits at its 3.5 GiB peak,
    // but keeping its 2 GiB while the second decodes needs about 5.5 GiB, so the second file is
    // the one named. The TGA row repeats this for another decoder.
    const struct {
        std::uint64_t limit;
        std::vector<std::string> pair;
        std::string output;
    } cases[] = {
        {1 * kGiB,
         {"bomb.jpg", "bomb 2.jpg"},
         "duoglance-cli: failed to load bomb.jpg - outofmem\n"},
        // the first fits alone, the pair does not
        {4 * kGiB,
         {"bomb.jpg", "bomb 2.jpg"},
         "duoglance-cli: failed to load bomb 2.jpg - outofmem\n"},
        {4 * kGiB,
         {"bomb.tga", "bomb 2.tga"},
         "duoglance-cli: failed to load bomb 2.tga - outofmem\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        const test::LimitedOutcome run =
            test::runLimited(DUOGLANCE_CLI_PATH, {at(c.pair[0]), at(c.pair[1])}, c.limit);
        // Both conditions matter: a process ended by a signal did not exit by itself, and that
        // must not pass for an orderly refusal.
        EXPECT_TRUE(run.exited && run.exitCode == 2) << run.describe();
        EXPECT_EQ(run.output, c.output);
        // This is the evidence that the sizes are weighed before decoding starts. Under 4 GiB the
        // first image could have been decoded before the second was refused, and the output alone
        // would not show it.
        EXPECT_LT(run.peakKilobytes, kUndecodedKilobytes);
    }
    // Guards against a check so strict that it refuses everything under a limit.
    const test::LimitedOutcome ordinary =
        test::runLimited(DUOGLANCE_CLI_PATH, {at("a.png"), at("same.png")}, 1 * kGiB);
    EXPECT_TRUE(ordinary.exited && ordinary.exitCode == 0) << ordinary.describe();
    EXPECT_EQ(ordinary.output, "100.000% Similarity - a.png same.png\n");
}

// Past a control group's limit the kernel ends the process without a word; the pair is refused
// before that, and an ordinary pair still compares in the same group.
TEST_F(BombTest, a_pair_beyond_the_control_groups_memory_is_refused_before_decoding) {
    // The group object has to outlive both runs, as each of them is given its procs() value.
    test::MemoryGroup group(1 * kGiB);
    if (!group.available()) {
        GTEST_SKIP() << group.whyNot();
    }
    // No address-space limit is set here, so a refusal can only come from the program taking the
    // control group's limit into account.
    const test::LimitedOutcome bombs = test::runLimited(
        DUOGLANCE_CLI_PATH, {at("bomb.jpg"), at("bomb 2.jpg")}, std::nullopt, group.procs());
    EXPECT_TRUE(bombs.exited && bombs.exitCode == 2) << bombs.describe();
    EXPECT_EQ(bombs.output, "duoglance-cli: failed to load bomb.jpg - outofmem\n");
    EXPECT_LT(bombs.peakKilobytes, kUndecodedKilobytes);
    const test::LimitedOutcome ordinary = test::runLimited(
        DUOGLANCE_CLI_PATH, {at("a.png"), at("same.png")}, std::nullopt, group.procs());
    EXPECT_TRUE(ordinary.exited && ordinary.exitCode == 0) << ordinary.describe();
    EXPECT_EQ(ordinary.output, "100.000% Similarity - a.png same.png\n");
}

// The installed program, started under a name of its own.
Outcome runProgram(const std::string& program, const std::vector<std::string>& args) {
    // The process hands back a single output text, so err stays empty in the result, and callers
    // look for error lines in out.
    const test::ProcessOutcome run = test::runProcess(program, args);
    return {run.status, run.output, ""};
}

// The names go through the program's arguments (UTF-16 on Windows) and come back in its output,
// byte for byte the UTF-8 text they were.
TEST_F(CliTest, any_names_are_compared_and_printed_as_given) {
    const std::vector<std::string>& names = test::kUnusualNames;
    for (const std::string& name : names) {
        test::writePng(at(name), test::randomImage(60, 40, 1));
    }
    // Written as k + 1 < size() because size() - 1 would wrap round to a huge number for an empty
    // list.
    for (std::size_t k = 0; k + 1 < names.size(); ++k) {
        const std::string& first = names[k];
        const std::string& second = names[k + 1];
        SCOPED_TRACE(first + " " + second);
        // Rebuilds the default output name from both stems, so the test also notices when an
        // unusual name is split in the wrong place.
        const std::string output =
            "diff-" + splitPath(first).name + "." + splitPath(second).name + ".jpg";
        const Outcome inProcess = runCli({at(first), at(second)});
        EXPECT_EQ(inProcess.status, 0) << inProcess.err;
        EXPECT_EQ(inProcess.out, "100.000% Similarity - " + first + " " + second + "\n");
        // Asserts that the run inside the test process wrote the file and clears it, so that the
        // image loaded at the end must come from the separate process.
        ASSERT_TRUE(fs::remove(nativePath(at(output))));

        const Outcome run = runProgram(DUOGLANCE_CLI_PATH, {"--json", at(first), at(second)});
        ASSERT_EQ(run.status, 0) << run.out;
        const auto json = nlohmann::json::parse(run.out);
        EXPECT_EQ(json["first"], at(first));
        EXPECT_EQ(json["second"], at(second));
        EXPECT_EQ(json["output"], at(output));
        EXPECT_EQ(loadImage(at(output)).width, 60);
    }
}

TEST_F(CliTest, the_program_runs_as_a_process) {
    const Outcome same = runProgram(DUOGLANCE_CLI_PATH, {at("a.png"), at("same.png")});
    EXPECT_EQ(same.status, 0);
    EXPECT_EQ(same.out, "100.000% Similarity - a.png same.png\n");
    const Outcome refused = runProgram(DUOGLANCE_CLI_PATH, {at("a.png")});
    EXPECT_EQ(refused.status, 2);
    // The expected name is taken from the path of the program, because error lines show the name
    // it was started under, including an extension where the platform has one.
    EXPECT_EQ(refused.out,
              fileName(DUOGLANCE_CLI_PATH) + ": Please provide exactly two image files\n");
}

}  // namespace
}  // namespace duoglance

namespace duoglance {
namespace {

// The second image is brought to the size of the first, so 60 by 40 is the size expected in the
// JSON and in the written file whichever method is used.
TEST_F(CliTest, a_second_image_of_another_size_is_resampled_by_each_method) {
    test::writePng(at("small.png"), test::randomImage(23, 17, 5));
    // Without --method the program's name decides: the last part of the path is searched for a
    // method without regard to case, so Bicubic-duoglance-cli selects bicubic. A name that holds
    // no method falls back to bilinear. In the last row the name says neighbour and the option
    // says bilinear, and the option must prevail.
    const struct {
        std::vector<std::string> options;
        std::string program;
        std::string method;
    } cases[] = {
        {{}, "duoglance-cli", "bilinear"},
        {{"--method", "neighbour"}, "duoglance-cli", "neighbour"},
        {{"--method", "trilinear"}, "duoglance-cli", "trilinear"},
        {{"--method", "bicubic"}, "duoglance-cli", "bicubic"},
        {{}, "/usr/local/bin/Bicubic-duoglance-cli", "bicubic"},
        {{}, "./trilinear.duoglance-cli", "trilinear"},
        {{"--method", "bilinear"}, "neighbour-cli", "bilinear"},  // the option wins
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program + " " + c.method);
        std::vector<std::string> args = c.options;
        args.insert(args.end(),
                    {"--json", "--output", at(c.method + ".png"), at("a.png"), at("small.png")});
        const Outcome run = runCli(args, c.program);
        // Status 1 is the expected outcome and not an error: the resampled image differs from the
        // first, and no gate is given.
        ASSERT_EQ(run.status, 1) << run.err;
        const auto json = nlohmann::json::parse(run.out);
        EXPECT_EQ(json["resized"], true);
        EXPECT_EQ(json["method"], c.method);
        EXPECT_EQ(json["resampled"],
                  nlohmann::json::parse(R"({"from":{"width":23,"height":17},)"
                                        R"("to":{"width":60,"height":40},"method":")" +
                                        c.method + "\"}"));
        // The note goes to standard error, which leaves standard output as pure JSON. The sizes
        // are joined by the multiplication sign U+00D7 and not by the letter x.
        EXPECT_THAT(run.err, HasSubstr(": note: second image resampled from 23\u00d717 to "
                                       "60\u00d740 (" +
                                       c.method + ")\n"));
        EXPECT_EQ(json["width"], 60);
        EXPECT_EQ(json["height"], 40);
        const Image written = loadImage(at(c.method + ".png"));
        EXPECT_EQ(written.width, 60);
        EXPECT_EQ(written.height, 40);
    }
}

// A link named for a method picks it, as a user would set it up.
TEST_F(CliTest, a_link_named_for_a_method_selects_it) {
    test::writePng(at("small.png"), test::randomImage(23, 17, 5));
    // The program's own extension (.exe on Windows) stays, so that the system still runs it.
    const std::string renamed =
        at("bicubic-duoglance-cli" + fs::path(DUOGLANCE_CLI_PATH).extension().string());
    test::placeProgramAs(DUOGLANCE_CLI_PATH, renamed);
    const Outcome run = runProgram(renamed, {"--json", at("a.png"), at("small.png")});
    ASSERT_EQ(run.status, 1) << run.out;
    // Standard error follows standard output here; each line of it names the program as run.
    EXPECT_EQ(nlohmann::json::parse(run.out.substr(0, run.out.find('\n')))["method"], "bicubic");
    EXPECT_THAT(run.out, HasSubstr("\n" + fs::path(renamed).filename().string() +
                                   ": note: second image resampled from 23\u00d717 to "
                                   "60\u00d740 (bicubic)\n"));
    EXPECT_EQ(loadImage(at("diff-a.small.jpg")).width, 60);
}

// A source one pixel high cannot be resampled bilinearly: an error, not a crash.
TEST_F(CliTest, a_resampling_failure_is_reported_with_its_kind) {
    test::writePng(at("line.png"), test::randomImage(30, 1, 6));
    const Outcome run = runCli({at("a.png"), at("line.png")});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "duoglance-cli: index 30 not in 0 .. 29 [IndexError]\n");
    EXPECT_FALSE(fs::exists(at("diff-a.line.jpg")));
}

}  // namespace
}  // namespace duoglance
