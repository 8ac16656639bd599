// duoglance-cli on two folders: pairing by relative path, the statuses, the report, the exit
// statuses, shards and their merge, run in this process on small trees in temporary folders.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#if defined(__linux__)
#include <sched.h>
#include <sys/mount.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command_line.hpp"
#include "cli/folder_pairs.hpp"
#include "cli/report_lock.hpp"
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
using ::testing::Not;
using Json = nlohmann::json;

using test::Outcome;
using test::runCli;

// A changed copy: a small square of other pixels.
Image changed(Image image, std::int32_t at = 4) {
    // Paints the nine pixels from (at, at) to (at + 2, at + 2), so a test that sets a limit on
    // changed pixels can rely on 9. The loop does not check bounds: the image must be at least at
    // + 3 pixels wide and high, which is why the 4 x 4 image further down is called with at = 0.
    for (std::int32_t y = at; y < at + 3; ++y) {
        for (std::int32_t x = at; x < at + 3; ++x) {
            image.data[static_cast<std::size_t>(y) * image.width + x] = {255, 0, 255, 255};
        }
    }
    // The parameter was taken by value, so the caller's image keeps its pixels and can still serve
    // as the other side of the pair.
    return image;
}

// Gives each test its own temporary folder with an empty baseline and an empty current tree. The
// report folder is only named, not made: a test that needs something lying in it beforehand
// creates it itself, and the others leave that to the run.
class FolderTest : public ::testing::Test {
protected:
    // Must stay the first member: the initialisers of the three paths below call dir_.file(), and
    // members are initialised in the order they are declared.
    TempDir dir_;
    std::string base_ = dir_.file("baseline");
    std::string cur_ = dir_.file("current");
    std::string report_ = dir_.file("report");

    // Both roots are made up front because some tests put files into one side only, or pass a root
    // before anything has been written to it.
    void SetUp() override {
        fs::create_directories(nativePath(base_));
        fs::create_directories(nativePath(cur_));
    }
    // Writes image as path (relative, "/"-separated) under root, making its folders.
    static void put(const std::string& root, const std::string& path, const Image& image) {
        // An existing file at this path is written over, which tests use to turn a pair made by
        // same() into a differing one. Folders are made as needed, so a path such as
        // "deep/er/changed.png" needs no preparation.
        const std::string file = pathUnder(root, path);
        fs::create_directories(nativePath(file).parent_path());
        test::writePng(file, image);
    }
    void same(const std::string& path, std::uint32_t seed) {
        // The image is generated twice from one seed instead of being shared, so the pair is equal
        // because randomImage gives the same pixels for the same size and seed.
        put(base_, path, test::randomImage(24, 16, seed));
        put(cur_, path, test::randomImage(24, 16, seed));
    }
    // Takes a folder, not the path of the JSON file. Json::parse throws on text that is not JSON,
    // so a damaged report fails the calling test instead of yielding an empty value.
    Json readReport(const std::string& folder) const {
        const auto bytes = test::readBytes(pathUnder(folder, "report.json"));
        return Json::parse(std::string(bytes.begin(), bytes.end()));
    }
    // The status of every pair by its path.
    static std::map<std::string, std::string> statuses(const Json& json) {
        // Pairs are keyed by their path, so two entries with the same path would collapse into
        // one. Tests that care about the count therefore look at the totals or at the size of the
        // list too.
        std::map<std::string, std::string> found;
        for (const Json& pair : json["pairs"]) {
            found[pair["path"]] = pair["status"];
        }
        return found;
    }
};

TEST_F(FolderTest, pairs_by_relative_path_and_reports_every_status) {
    // Filled in step with the trees, so the comparison further down also catches a pair that is
    // listed without being expected. Five unusual names, the changed pair, the one missing, the
    // one new, the broken one and the second changed.png make the 10 pairs planned.
    std::map<std::string, std::string> expected;
    std::uint32_t seed = 1;
    for (const std::string& name : test::kUnusualNames) {
        same("sub dir/" + name, seed++);
        expected["sub dir/" + name] = "passed";
    }
    put(base_, "deep/er/changed.png", test::randomImage(24, 16, 40));
    put(cur_, "deep/er/changed.png", changed(test::randomImage(24, 16, 40)));
    expected["deep/er/changed.png"] = "failed";
    // Only the baseline has it: a file that the current tree lacks is "missing", while one that
    // the baseline lacks, as the next one, is "new".
    put(base_, "gone café.png", test::randomImage(8, 8, 41));
    expected["gone café.png"] = "missing";
    put(cur_, "neu 新.png", test::randomImage(8, 8, 42));
    expected["neu 新.png"] = "new";
    // The name exists on both sides, so this is a pair and not a missing file; it ends as an error
    // because the baseline's bytes cannot be decoded.
    test::writeText(pathUnder(base_, "broken.png"), "not an image");
    put(cur_, "broken.png", test::randomImage(8, 8, 43));
    expected["broken.png"] = "error";
    // Same name in another folder: a pair of its own.
    same("deep/er/other/changed.png", 44);
    expected["deep/er/other/changed.png"] = "passed";
    // Present in both trees and still not among the 10 planned pairs: files are picked by their
    // extension before pairing, so this one is not an error either.
    test::writeText(pathUnder(base_, "notes.txt"), "left out");
    test::writeText(pathUnder(cur_, "notes.txt"), "left out");
    // Taken after the last input is in place, so that any difference found after the run comes
    // from the run itself.
    const auto baseListing = test::listing(nativePath(base_));

    const Outcome run = runCli({base_, cur_, "--output", report_});
    // The trees also hold a failed, a missing and a new pair, each of which alone would give 1; a
    // pair in error outranks them.
    EXPECT_EQ(run.status, 2) << run.err;  // the pair in error
    EXPECT_THAT(run.out, HasSubstr("10 pairs: 6 passed, 1 failed, 1 missing, 1 new, 1 error"));
    const Json json = readReport(report_);
    EXPECT_EQ(statuses(json), expected);
    EXPECT_TRUE(json["complete"].get<bool>());
    EXPECT_EQ(json["totals"]["planned"], 10);
    EXPECT_EQ(json["totals"]["passed"], 6);
    EXPECT_EQ(json["totals"]["new"], 1);
    for (const Json& pair : json["pairs"]) {
        const std::string path = pair["path"];
        SCOPED_TRACE(path);
        // The suffix is added to the whole file name and does not replace its extension:
        // "deep/er/changed.png" becomes "deep/er/changed.png.jpg". Two inputs that differ only in
        // their extension thus keep separate difference files.
        const std::string difference = pathUnder(report_, path + ".jpg");
        // Only pairs with two decoded images have something to draw, so a missing, new or broken
        // pair must leave no picture behind. A passed pair gets one as well.
        const bool compared = pair["status"] == "passed" || pair["status"] == "failed";
        EXPECT_EQ(fs::exists(nativePath(difference)), compared);
        if (compared) {
            EXPECT_EQ(loadImage(difference).width, 24);
            // The report records the absolute, normalised path. Both sides are compared as
            // fs::path and not as text, which leaves the spelling of separators out of it.
            EXPECT_EQ(fs::path(nativePath(pair["output"].get<std::string>())),
                      fs::absolute(nativePath(difference)).lexically_normal());
        }
    }
    // Index 0 is broken.png because the pairs are listed in byte order and "b" comes before the
    // "d", "g", "n" and "s" that the other paths begin with.
    EXPECT_THAT(json["pairs"][0]["error"].get<std::string>(),
                HasSubstr("failed to load broken.png - "));
    EXPECT_EQ(test::listing(nativePath(base_)), baseListing);  // nothing written among the inputs
    // The four counted as failed in the progress line below are the failed, the missing, the new
    // and the broken pair, one each.
    EXPECT_TRUE(fs::exists(nativePath(pathUnder(report_, "index.html"))));
    // Without a terminal, plain progress lines; the last one counts all.
    EXPECT_THAT(run.err, HasSubstr("10/10 pairs, 4 failed"));
    // Runs again into the same report folder. The pair in error is still there, yet with --quiet
    // nothing goes to the error stream, since a pair's error is told in the report and not as a
    // message.
    EXPECT_EQ(runCli({"--quiet", base_, cur_, "-o", report_}).err, "");
}

// WebP, GIF, TIFF and AVIF files pair by their paths as any other, decode by their content and
// fail with their libraries' texts; a .tif and a .tiff of one name are two paths.
TEST_F(FolderTest, files_of_every_input_format_pair_and_compare) {
    const fs::path formats = fs::path(DUOGLANCE_TEST_DATA) / "formats";
    // Makes no folders and, as fs::copy_file throws when the target exists, works once per path
    // and root. The rows below therefore use plain file names that do not repeat.
    const auto copy = [&](const std::string& root, const std::string& path, const char* fixture) {
        fs::copy_file(formats / fixture, nativePath(pathUnder(root, path)));
    };
    // One row is one pair: the name it gets in both trees and the fixture copied there for each
    // side. The two fixtures of a row may differ in kind, as the 8-bit and the 16-bit TIFF do, and
    // still pass when they show the same picture.
    const struct {
        const char* path;
        const char* first;   // nullptr: none in the baseline
        const char* second;  // nullptr: none in the current folder
        const char* status;
    } cases[] = {
        {"shot 写真.webp", "lossless-rgb.webp", "lossless-rgb.webp", "passed"},
        {"clear.webp", "lossless-rgb.webp", "lossless-rgba.webp", "failed"},
        {"anim 🎞.gif", "palette.gif", "animated.gif", "passed"},  // the first frame
        {"scan.tif", "rgb-8-lzw.tif", "rgb-16-zip.tif", "passed"},
        {"scan.tiff", "rgb-8-none.tif", nullptr, "missing"},
        {"photo.avif", "lossless-rgba.avif", "lossless-rgba.avif", "passed"},
        {"tiled.tif", "refuse-tiled.tif", "refuse-tiled.tif", "error"},
    };
    std::map<std::string, std::string> expected;
    for (const auto& c : cases) {
        if (c.first != nullptr) {
            copy(base_, c.path, c.first);
        }
        if (c.second != nullptr) {
            copy(cur_, c.path, c.second);
        }
        expected[c.path] = c.status;
    }
    const Outcome run = runCli({base_, cur_, "--output", report_});
    // The tiled TIFF is what makes this 2. The other rows include a failed and a missing pair,
    // which would only give 1.
    EXPECT_EQ(run.status, 2) << run.err;
    const Json json = readReport(report_);
    EXPECT_EQ(statuses(json), expected);
    for (const Json& pair : json["pairs"]) {
        // Both sides hold the same refused file, and the text is compared whole: it names the
        // pair's relative path, not the full path of either file, and appears only once.
        if (pair["path"] == "tiled.tif") {
            EXPECT_EQ(pair["error"].get<std::string>(),
                      "failed to load tiled.tif - tiled TIFF is not supported (TIFF in strips is)");
        }
    }
}

TEST_F(FolderTest, a_pair_gives_the_figures_and_difference_of_the_single_pair_run) {
    // The changed square starts at 10 to keep clear of the ignored corner. At the default of 4 its
    // first pixel would fall into the "0,0,5,5" rectangle, and fewer than nine pixels would count.
    put(base_, "a.png", test::randomImage(40, 30, 7));
    put(cur_, "a.png", changed(test::randomImage(40, 30, 7), 10));
    // Shared by the folder run and the single run, so that each figure in the two outputs was
    // worked out under the same settings.
    const std::vector<std::string> options = {"--threshold", "0.05",    "--ignore",
                                              "0,0,5,5",     "--ssim",  "--method",
                                              "bicubic",     "--style", "highlight"};
    std::vector<std::string> folderArgs = options;
    folderArgs.insert(folderArgs.end(), {base_, cur_, "-o", report_, "--jsonl"});
    const Outcome folders = runCli(folderArgs);
    ASSERT_EQ(folders.status, 1) << folders.err;
    // With one pair in the trees, --jsonl prints a single line, so the whole output can be parsed
    // as one object.
    Json line = Json::parse(folders.out);

    std::vector<std::string> pairArgs = options;
    const std::string single = dir_.file("single.jpg");
    pairArgs.insert(pairArgs.end(),
                    {"--json", "-o", single, pathUnder(base_, "a.png"), pathUnder(cur_, "a.png")});
    const Outcome pair = runCli(pairArgs);
    ASSERT_EQ(pair.status, 1) << pair.err;  // no gate given: one pair fails as a folder's does
    Json alone = Json::parse(pair.out);
    // These fields say which files were read and written, and the two runs write to different
    // places. They are dropped on both sides; what is left is the figures and the settings behind
    // them.
    for (const char* key : {"first", "second", "output"}) {
        line.erase(key);
        alone.erase(key);
    }
    // Only the folder run's object has these three. With them gone the two objects must match key
    // for key, so a field added to just one of the outputs makes the comparison fail.
    for (const char* key : {"path", "status", "error"}) {
        line.erase(key);
    }
    EXPECT_EQ(line, alone);
    // Compares the encoded bytes, not the pixels, so the style, the scaling and the JPEG settings
    // must be the same on both routes.
    EXPECT_EQ(test::readBytes(pathUnder(report_, "a.png.jpg")), test::readBytes(single));
    // No gate was given, so the default applies: no changed pixel is allowed, and "changedPixels"
    // is the name of the gate that failed.
    EXPECT_EQ(readReport(report_)["pairs"][0]["failed"], Json::array({"changedPixels"}));

    // --diff-format png writes the lossless kind beside the .jpg of the last run.
    ASSERT_EQ(runCli({base_, cur_, "-o", report_, "--diff-format", "png", "-q"}).status, 1);
    EXPECT_EQ(loadImage(pathUnder(report_, "a.png.png")).width, 40);
}

// Soft-edged discs on white, moved right by shift, over a block of noise that differs with seed:
// edges that --ignore-antialiasing leaves out, next to pixels that all stay changed.
Image discsOverNoise(std::int32_t width, std::int32_t height, double shift, std::uint32_t seed) {
    // Starts from noise over the whole area; the loop keeps the top quarter and paints discs over
    // the rest. For 640 x 480 that leaves 120 rows, or 76,800 pixels, of noise.
    Image image = test::randomImage(width, height, seed);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            Pixel& p = image.data[static_cast<std::size_t>(y) * image.width + x];
            if (y < height / 4) {
                p[3] = 255;  // the noise, opaque
                continue;
            }
            // Repeats one disc in tiles of 40 x 40 pixels, with dx and dy measured from the tile's
            // centre. The shift must not be negative, because std::fmod keeps the sign of its
            // first argument and the tiles left of zero would come out wrong.
            const double dx = std::fmod(x + shift, 40.0) - 20.0;
            const double dy = std::fmod(y, 40.0) - 20.0;
            // Full ink up to 11 pixels from the centre, none from 12 on, and a linear ramp
            // between. At a distance of 11.5 the ink is 0.5 and the grey 147, against 40 inside
            // the disc and 255 outside. This one-pixel ramp is the soft edge that the
            // anti-aliasing pass looks for.
            const double ink = std::clamp(12.0 - std::hypot(dx, dy), 0.0, 1.0);
            const auto grey = static_cast<std::uint8_t>(255.0 - 215.0 * ink);
            p = {grey, grey, grey, 255};
        }
    }
    return image;
}

// A pair's anti-aliasing pass runs in bands over helper threads alone and on the pair's own
// thread among others (--jobs 2): the figures and the difference are the same either way.
TEST_F(FolderTest, antialiasing_left_out_alike_on_one_thread_and_on_many) {
    const std::vector<std::string> names = {test::kUnusualNames[0], test::kUnusualNames[3],
                                            test::kUnusualNames[4]};
    // Each pair gets its own shift (0.5, 0.7 and 0.9) and its own noise, so results mixed up
    // between pairs would show. The current side's seed is 10 higher than the baseline's, so the
    // noise quarter differs within each pair.
    for (std::size_t k = 0; k < names.size(); ++k) {
        const auto seed = static_cast<std::uint32_t>(k);
        put(base_, names[k], discsOverNoise(640, 480, 0.0, seed));
        put(cur_, names[k],
            discsOverNoise(640, 480, 0.5 + 0.2 * static_cast<double>(k), seed + 10));
    }
    const Outcome folders =
        runCli({"--ignore-antialiasing", base_, cur_, "-o", report_, "--jsonl", "--jobs", "2"});
    ASSERT_EQ(folders.status, 1) << folders.err;
    // Keyed by path, so the test does not depend on the order in which two jobs finish their
    // pairs.
    std::map<std::string, Json> lines;
    std::istringstream out(folders.out);
    for (std::string line; std::getline(out, line);) {
        Json json = Json::parse(line);
        lines[json["path"].get<std::string>()] = json;
    }
    // Stops here if a line is absent: lines[name] below would otherwise create a null entry and
    // report a confusing mismatch.
    ASSERT_EQ(lines.size(), names.size());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // The same file is written anew for each name; it is read at the end of the round, before
        // the next single run replaces it.
        const std::string single = dir_.file("single.jpg");
        const Outcome pair = runCli({"--ignore-antialiasing", "--json", "-o", single,
                                     pathUnder(base_, name), pathUnder(cur_, name)});
        ASSERT_EQ(pair.status, 1) << pair.err;
        Json alone = Json::parse(pair.out);
        Json line = lines[name];
        // Without pixels that were left out, the equality below would say nothing about the
        // anti-aliasing pass.
        EXPECT_GT(alone["antialiasedPixels"].get<std::uint64_t>(), 0U);
        // The bound is 38,400 pixels, half of the noise quarter. It makes sure that plenty of
        // changed pixels remain next to the ones left out, so both outcomes of the pass are
        // compared.
        EXPECT_GT(alone["changedPixels"].get<std::uint64_t>(), 480U * 640 / 8);
        for (const char* key : {"first", "second", "output"}) {
            line.erase(key);
            alone.erase(key);
        }
        for (const char* key : {"path", "status", "error"}) {
            line.erase(key);
        }
        EXPECT_EQ(line, alone);
        EXPECT_EQ(test::readBytes(pathUnder(report_, name + ".jpg")), test::readBytes(single));
    }
}

// The colour metric and GMSD are settings of the run: report.json records them only when
// given, every pair has GMSD, and the page shows it.
TEST_F(FolderTest, the_colour_metric_and_gmsd_are_recorded_and_shown) {
    put(base_, "café crème.png", test::randomImage(40, 30, 7));
    put(cur_, "café crème.png", changed(test::randomImage(40, 30, 7), 10));
    ASSERT_EQ(runCli({base_, cur_, "-o", report_, "-q"}).status, 1);
    // This run was given neither option, and the settings leave the keys out altogether instead of
    // writing null. A reader can tell "not asked for" by the absence.
    const Json plain = readReport(report_)["settings"];
    EXPECT_FALSE(plain.contains("colourMetric"));
    EXPECT_FALSE(plain.contains("gmsd"));
    EXPECT_FALSE(plain["gates"].contains("maxGmsd"));

    // The square still differs, yet the status is 0: a gate that is given takes the place of the
    // default that allows no changed pixel, and the pair's GMSD stays within 0.9.
    ASSERT_EQ(runCli({base_, cur_, "-o", report_, "-q", "--colour-metric", "ciede2000",
                      "--threshold", "3", "--max-gmsd", "0.9"})
                  .status,
              0);
    const Json report = readReport(report_);
    // This reference and the one to the pair point into report, which therefore has to stay a
    // named variable for as long as they are used.
    const Json& settings = report["settings"];
    EXPECT_EQ(settings["colourMetric"], "ciede2000");
    EXPECT_EQ(settings["threshold"], 3.0);
    EXPECT_EQ(settings["gmsd"], true);  // the gate asks for the figure
    EXPECT_EQ(settings["gates"]["maxGmsd"], 0.9);
    const Json& pair = report["pairs"][0];
    EXPECT_EQ(pair["colourMetric"], "ciede2000");
    ASSERT_TRUE(pair["gmsd"].is_number());
    // GMSD is 0 for equal images, so a figure above 0 shows that it was really worked out on the
    // changed pair.
    EXPECT_GT(pair["gmsd"].get<double>(), 0.0);
    const auto page = test::readBytes(pathUnder(report_, "index.html"));
    // Only the start of the cell is matched. The gate has shown that the figure is at most 0.9, so
    // it begins with "0.", and the test does not depend on how many digits the page prints.
    EXPECT_NE(std::string(page.begin(), page.end()).find("<tr><th>GMSD</th><td>0."),
              std::string::npos);
}

TEST_F(FolderTest, exit_statuses) {
    // The two rows with --max-changed-pixels pin the limit as inclusive: the square changes 9
    // pixels, so a limit of 9 passes and one of 8 fails. The rows with --allow-missing and
    // --allow-new show that each option waives its own status only, a missing file staying a
    // failure under --allow-new.
    const struct {
        const char* name;
        std::vector<std::string> flags;
        int status;
    } cases[] = {
        {"same", {}, 0},
        {"changed", {}, 1},
        {"changed", {"--min-similarity", "90"}, 0},  // the gate given replaces "nothing changed"
        {"changed", {"--max-changed-pixels", "9"}, 0},
        {"changed", {"--max-changed-pixels", "8"}, 1},
        {"missing", {}, 1},
        {"missing", {"--allow-missing"}, 0},
        {"missing", {"--allow-new"}, 1},
        {"new", {}, 1},
        {"new", {"--allow-new"}, 0},
        {"broken", {"--allow-new", "--allow-missing"}, 2},
        // A failed, missing or new pair leaves 0; a pair that could not be compared does not.
        {"changed", {"--exit-zero"}, 0},
        {"missing", {"--exit-zero"}, 0},
        {"new", {"--exit-zero"}, 0},
        {"broken", {"--exit-zero"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + (c.flags.empty() ? "" : c.flags[0]));
        // Fresh trees for each row. In the fixture's shared ones, the x.png of an earlier row
        // would stay on the side that a "missing" or "new" row needs empty.
        TempDir trees;
        const std::string b = trees.file("b");
        const std::string n = trees.file("c");
        // An equal pair in each row, so neither tree is ever empty and the status is decided by
        // x.png alone.
        put(b, "kept.png", test::randomImage(16, 16, 3));
        put(n, "kept.png", test::randomImage(16, 16, 3));
        // A std::string, so that the == below compares the text; on the const char* it would
        // compare addresses.
        const std::string name(c.name);
        if (name == "changed") {
            put(b, "x.png", test::randomImage(16, 16, 4));
            put(n, "x.png", changed(test::randomImage(16, 16, 4)));
        } else if (name == "missing") {
            put(b, "x.png", test::randomImage(16, 16, 4));
        } else if (name == "new") {
            put(n, "x.png", test::randomImage(16, 16, 4));
        } else if (name == "broken") {
            put(b, "x.png", test::randomImage(16, 16, 4));
            // An empty file still exists, so the pair is neither missing nor new. It fails to
            // decode, and neither the --allow-* options nor --exit-zero waive that.
            test::writeText(pathUnder(n, "x.png"), "");
        }
        std::vector<std::string> args = c.flags;
        args.insert(args.end(), {b, n, "--output", trees.file("r"), "-q"});
        EXPECT_EQ(runCli(args).status, c.status);
    }
}

// The progress line counts as failed what makes the exit status other than 0: a missing or new
// file that an --allow-* option waives is no failure there either.
TEST_F(FolderTest, progress_counts_as_failed_what_fails_the_run) {
    same("kept.png", 1);
    put(base_, "gone.png", test::randomImage(8, 8, 2));
    put(cur_, "added.png", test::randomImage(8, 8, 3));
    // The same three pairs in each row: one passed, one missing and one new. Each option given
    // takes its own pair out of the failed count, from 2 down to 1 and then to 0, and the exit
    // status becomes 0 only with the last.
    const struct {
        std::vector<std::string> flags;
        const char* last;
        int status;
    } cases[] = {
        {{}, "3/3 pairs, 2 failed", 1},
        {{"--allow-new"}, "3/3 pairs, 1 failed", 1},
        {{"--allow-missing"}, "3/3 pairs, 1 failed", 1},
        {{"--allow-new", "--allow-missing"}, "3/3 pairs, 0 failed", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.last);
        std::vector<std::string> args = c.flags;
        args.insert(args.end(), {base_, cur_, "--output", report_});
        const Outcome run = runCli(args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_THAT(run.err, HasSubstr(c.last));
        // The summary is the same for each row: a waived file is still counted as missing or new,
        // and the options change only whether it fails the run.
        EXPECT_THAT(run.out, HasSubstr("3 pairs: 1 passed, 0 failed, 1 missing, 1 new, 0 errors"));
    }
}

TEST_F(FolderTest, size_mismatches_follow_the_size_policy) {
    // The current image has half the width and half the height of the baseline's, which makes the
    // direction of the resampling visible below.
    put(base_, "a.png", test::randomImage(24, 16, 9));
    put(cur_, "a.png", test::randomImage(12, 8, 9));
    ASSERT_EQ(runCli({base_, cur_, "-o", report_, "-q"}).status, 1);
    Json pair = readReport(report_)["pairs"][0];
    EXPECT_EQ(pair["status"], "failed");
    EXPECT_TRUE(pair["resized"].get<bool>());
    // By default a size mismatch is not refused: the current image is brought to the baseline's
    // size, here from 12 x 8 to 24 x 16, and then compared. The record says what was done to it,
    // and the difference picture has the baseline's width.
    EXPECT_EQ(pair["resampled"], Json::parse(R"({"from":{"width":12,"height":8},)"
                                             R"("to":{"width":24,"height":16},)"
                                             R"("method":"bilinear"})"));
    EXPECT_EQ(loadImage(pathUnder(report_, "a.png.jpg")).width, 24);
    const auto page = test::readBytes(pathUnder(report_, "index.html"));
    EXPECT_THAT(std::string(page.begin(), page.end()),
                HasSubstr("<tr><th>Resampled</th><td>current from 12 x 8 to 24 x 16 "
                          "(bilinear)</td></tr>"));

    // A folder of its own, because report_ already holds a.png.jpg from the run above and the
    // check that no picture was written would find that one.
    const std::string refused = dir_.file("refused");
    ASSERT_EQ(runCli({base_, cur_, "-o", refused, "-q", "--size-mismatch", "fail"}).status, 1);
    pair = readReport(refused)["pairs"][0];
    EXPECT_EQ(pair["status"], "failed");
    // The refused pair is a failed one and not an error: it names "size" where a gate would stand,
    // has null as its output, and the exit status stays 1.
    EXPECT_EQ(pair["failed"], Json::array({"size"}));
    EXPECT_TRUE(pair["output"].is_null());
    EXPECT_FALSE(fs::exists(nativePath(pathUnder(refused, "a.png.jpg"))));
}

// A screenshot moved right by a pixel passes at a shift tolerance of 1, but for its last column,
// whose content left the image: the settings record the tolerance, every pair its shifted
// pixels, the page a row of them; a run without it keeps neither.
TEST_F(FolderTest, a_shift_tolerance_is_in_the_settings_the_pairs_and_the_page) {
    const Image first = test::randomImage(24, 16, 4);
    // Starting from a copy leaves column 0 as it was, so that column compares equal and only
    // columns 1 to 23 can differ.
    Image moved = first;
    for (std::int32_t y = 0; y < 16; ++y) {
        const auto row = static_cast<std::size_t>(y) * 24;
        // Reads from first, not from moved. Reading the row that is being written would carry its
        // first pixel through to the end: a b c d has to become a a b c, not a a a a.
        for (std::size_t x = 1; x < 24; ++x) {
            moved.data[row + x] = first.data[row + x - 1];
        }
    }
    put(base_, "écran 画面 🖥.png", first);
    put(cur_, "écran 画面 🖥.png", moved);
    const std::string plain = dir_.file("plain");
    // The limit of 16 is one column of 16 rows. The plain run finds changes in up to 23 columns
    // and goes over it; with the tolerance at most the last column is left, which just fits.
    ASSERT_EQ(runCli({base_, cur_, "-o", plain, "-q", "--max-changed-pixels", "16"}).status, 1);
    ASSERT_EQ(runCli({base_, cur_, "-o", report_, "-q", "--max-changed-pixels", "16",
                      "--shift-tolerance", "1"})
                  .status,
              0);
    const Json shifted = readReport(report_);
    EXPECT_EQ(shifted["settings"]["shiftTolerance"], 1);
    const Json& pair = shifted["pairs"][0];
    // Column 23 is the last one, so the changed area begins and ends there and no shifted pixel
    // counts into the bounds.
    EXPECT_EQ(pair["changedBounds"]["x"], 23);
    const std::uint64_t moves = pair["shiftedPixels"].get<std::uint64_t>();
    const Json without = readReport(plain);
    // The tolerance only moves pixels from one count to the other. What is shifted and what is
    // still changed must add up to the changed pixels of the run without it.
    EXPECT_EQ(moves + pair["changedPixels"].get<std::uint64_t>(),
              without["pairs"][0]["changedPixels"].get<std::uint64_t>());
    const auto page = test::readBytes(pathUnder(report_, "index.html"));
    EXPECT_THAT(std::string(page.begin(), page.end()),
                HasSubstr("<tr><th>Shifted pixels</th><td>" + std::to_string(moves) + "</td>"));
    // Without the option the keys are absent and not 0, and the page has no row for them.
    EXPECT_FALSE(without["settings"].contains("shiftTolerance"));
    EXPECT_FALSE(without["pairs"][0].contains("shiftedPixels"));
    const auto plainPage = test::readBytes(pathUnder(plain, "index.html"));
    EXPECT_THAT(std::string(plainPage.begin(), plainPage.end()), Not(HasSubstr("Shifted")));
}

TEST_F(FolderTest, shards_take_every_pair_once_and_merge_into_the_whole_run) {
    // Seven equal pairs, of which p3 is then changed on one side; with gone.png the whole run has
    // 8 pairs.
    for (std::uint32_t k = 0; k < 7; ++k) {
        same("p" + std::to_string(k) + ".png", k + 1);
    }
    put(base_, "p3.png", test::randomImage(24, 16, 99));  // one failure
    put(base_, "gone.png", test::randomImage(24, 16, 98));
    const std::string whole = dir_.file("whole");
    ASSERT_EQ(runCli({base_, cur_, "-o", whole, "-q"}).status, 1);
    const auto wholeStatuses = statuses(readReport(whole));
    ASSERT_EQ(wholeStatuses.size(), 8u);

    std::vector<std::string> shards;
    std::map<std::string, std::string> union_;
    // In byte order the paths are gone, p0 to p6. Shard 1 takes gone, p2 and p5, shard 2 takes p0,
    // p3 and p6, and shard 3 takes p1 and p4. The exit statuses differ, since only the third shard
    // has nothing that fails, so they are not checked here.
    for (int i = 1; i <= 3; ++i) {
        shards.push_back(dir_.file("shard " + std::to_string(i)));
        const std::string shard = std::to_string(i) + "/3";
        (void)runCli({base_, cur_, "-o", shards.back(), "-q", "--shard", shard});
        const Json json = readReport(shards.back());
        EXPECT_EQ(json["shard"]["index"], i);
        for (const auto& [path, status] : statuses(json)) {
            // emplace reports false when the path is already there, so a pair taken by two shards
            // is caught here. A pair taken by none shows in the comparison after the loop.
            EXPECT_TRUE(union_.emplace(path, status).second) << path << " in two shards";
        }
    }
    EXPECT_EQ(union_, wholeStatuses);
    // The stable order: the first shard takes the 1st, 4th and 7th path in byte order.
    EXPECT_EQ(statuses(readReport(shards[0])).size(), 3u);
    EXPECT_EQ(readReport(shards[0])["pairs"][0]["path"], "gone.png");

    const std::string merged = dir_.file("merged");
    // The shards are given out of order and one of them as the path of its report.json: a merge
    // takes either form and does not depend on the order.
    const Outcome merge = runCli({"--merge-reports", shards[2], shards[0],
                                  pathUnder(shards[1], "report.json"), "--output", merged});
    // The merge exits as the whole run did: p3.png failed and gone.png is missing.
    EXPECT_EQ(merge.status, 1) << merge.err;
    const Json json = readReport(merged);
    EXPECT_TRUE(json["complete"].get<bool>());
    // Once all shards are in, the merged report stands for a whole run and no longer carries a
    // shard number.
    EXPECT_TRUE(json["shard"].is_null());
    EXPECT_EQ(statuses(json), wholeStatuses);
    EXPECT_EQ(test::readBytes(pathUnder(merged, "p3.png.jpg")),
              test::readBytes(pathUnder(whole, "p3.png.jpg")));
    // Shard 1 holds no failed pair, and --allow-missing waives gone.png, so the 2 can only come
    // from the shards that are absent. An incomplete merge still writes its report and its page,
    // which then say what is lacking.
    const Outcome partial = runCli({"--merge-reports", shards[0], "--allow-missing", "-o", merged});
    EXPECT_EQ(partial.status, 2);
    EXPECT_THAT(partial.out, HasSubstr("(incomplete: shards 2/3, 3/3 missing) - "));
    const auto page = test::readBytes(pathUnder(merged, "index.html"));
    EXPECT_THAT(std::string(page.begin(), page.end()),
                HasSubstr("Incomplete: shards 2/3, 3/3 missing; this report holds only the "
                          "merged shards' pairs: all 3."));

    // The second row gives shard 1 twice, and the refusal names gone.png as the first pair of that
    // shard. The last row is a folder that exists but holds no report.json, and it reads like one
    // that does not exist.
    const struct {
        std::vector<std::string> reports;
        const char* error;
    } refused[] = {
        {{shards[0], shards[1]}, "the merged report is incomplete"},
        {{shards[0], shards[0], shards[1], shards[2]}, "the pair gone.png is in both"},
        {{dir_.file("nowhere")}, "cannot read"},
        {{base_}, "cannot read"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.error);
        std::vector<std::string> args = {"--merge-reports"};
        args.insert(args.end(), c.reports.begin(), c.reports.end());
        args.insert(args.end(), {"-o", dir_.file("refused")});
        const Outcome run = runCli(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_THAT(run.err, HasSubstr(c.error));
    }

    // Reports changed by hand: nothing lands outside the merged folder, nothing ends the program.
    const struct {
        // Each change is made to the report of shard 1, whose pairs are gone.png, p2.png and
        // p5.png. The row about a difference file edits the pair at index 1, because gone.png is
        // missing and has none. A shard index of 4 is past the 3 shards, and 1 planned is less
        // than the 3 pairs listed.
        const char* label;
        // Edits the parsed report in place, so the text written afterwards is valid JSON and the
        // refusal concerns what it says, not how it is spelt.
        std::function<void(Json&)> change;
        const char* error;
    } crafted[] = {
        {"a path out of the folder", [](Json& j) { j["pairs"][0]["path"] = "../escaped.png"; },
         "not one below the compared folders"},
        {"an absolute path", [&](Json& j) { j["pairs"][0]["path"] = dir_.file("escaped.png"); },
         "not one below the compared folders"},
        {"a difference file that is no image",
         [](Json& j) { j["pairs"][1]["output"] = "/etc/passwd"; }, "not a .jpg or .png"},
        {"a shard that is no number", [](Json& j) { j["shard"]["index"] = "x"; },
         "a shard that is not I/N"},
        {"a shard past its count", [](Json& j) { j["shard"]["index"] = 4; },
         "a shard that is not I/N"},
        {"complete as a text", [](Json& j) { j["complete"] = "yes"; }, "\"complete\" is neither"},
        {"complete as null", [](Json& j) { j["complete"] = nullptr; }, "\"complete\" is neither"},
        {"no complete", [](Json& j) { j.erase("complete"); }, "has no \"complete\""},
        {"planned as a text", [](Json& j) { j["totals"]["planned"] = "x"; },
         "\"planned\" is not a whole number"},
        {"planned below the pairs", [](Json& j) { j["totals"]["planned"] = 1; },
         "\"planned\" does not fit"},
        {"totals that do not count the pairs", [](Json& j) { j["pairs"][0]["status"] = "passed"; },
         "does not count the pairs listed"},
        {"totals as a list", [](Json& j) { j["totals"] = Json::array(); }, "not an object"},
        {"a status of another type", [](Json& j) { j["pairs"][0]["status"] = 1; },
         "a pair without a path or a status"},
        {"an error that is a number", [](Json& j) { j["pairs"][0]["error"] = 7; },
         "\"error\" is neither a text nor null"},
        {"a path cut by a NUL",
         [](Json& j) { j["pairs"][0]["path"] = std::string("evil.html\0", 10); },
         "not one below the compared folders"},
        {"path bytes that lead out",
         [](Json& j) { j["pairs"][0]["pathBytes"] = "..%2F..%2Fescaped.png"; },
         "not one below the compared folders"},
        {"path bytes that are no bytes", [](Json& j) { j["pairs"][0]["pathBytes"] = "x%zz.png"; },
         "\"pathBytes\" is not its path's bytes"},
        {"no version", [](Json& j) { j.erase("version"); }, "has no \"version\""},
        {"no settings", [](Json& j) { j.erase("settings"); }, "has no \"settings\""},
        {"nested 100,000 deep",
         [](Json& j) {
             j["settings"]["deep"] = "@";  // replaced by the nesting below
         },
         "nested deeper than a report is"},
    };
    fs::create_directories(nativePath(dir_.file("crafted")));
    for (const auto& c : crafted) {
        SCOPED_TRACE(c.label);
        // Read anew for each row, so the changes do not add up. The shard's own folder is never
        // altered; the edited text goes into the folder "crafted".
        Json json = readReport(shards[0]);
        c.change(json);
        std::string text = json.dump();
        // Looks for the marker together with its quotes, three characters in all, and puts 100,000
        // opening and as many closing brackets in its place. This is done on the text because
        // dump() goes one call deeper for each level of nesting. The brackets balance, so only the
        // depth is left to object to.
        if (const std::size_t at = text.find("\"@\""); at != std::string::npos) {
            text.replace(at, 3, std::string(100000, '[') + std::string(100000, ']'));
        }
        test::writeText(pathUnder(dir_.file("crafted"), "report.json"), text);
        // The other two shards are intact and complete the set, so the edited report is the only
        // reason for a refusal.
        const Outcome run = runCli({"--merge-reports", dir_.file("crafted"), shards[1], shards[2],
                                    "-o", dir_.file("crafted merge")});
        EXPECT_EQ(run.status, 2);
        EXPECT_THAT(run.err, HasSubstr("--merge-reports: not a report: "));
        EXPECT_THAT(run.err, HasSubstr(c.error));
        // A path of "../escaped.png" would put its difference file next to the merged folder under
        // this name. The check after it is stricter still: the refusal comes before the merged
        // folder is made at all.
        EXPECT_FALSE(fs::exists(nativePath(dir_.file("escaped.png.jpg"))));
        EXPECT_FALSE(fs::exists(nativePath(dir_.file("crafted merge"))));
    }
}

// What a run writes into its report folder lands there as a file of its own, whatever links
// were left in the way: nothing they lead to changes.
// A pair whose difference file cannot be written is that pair's error, with the system's reason
// in the report; the run goes on with the others.
TEST_F(FolderTest, a_difference_file_that_cannot_be_written_gives_the_reason) {
    same("ok 图.png", 1);
    put(base_, "sub é/taken 🎉.png", test::randomImage(24, 16, 2));
    put(cur_, "sub é/taken 🎉.png", changed(test::randomImage(24, 16, 2)));
    const std::string taken = pathUnder(report_, "sub é/taken 🎉.png.jpg");
    // A folder stands where the picture should go, so writing the file fails whatever rights the
    // test runs with. Taking away write permission would not stop a test that runs as root.
    fs::create_directories(nativePath(taken));
    const Outcome run = runCli({base_, cur_, "--output", report_, "--quiet"});
    EXPECT_EQ(run.status, 2);
    const Json json = readReport(report_);
    EXPECT_EQ(statuses(json), (std::map<std::string, std::string>{{"ok 图.png", "passed"},
                                                                  {"sub é/taken 🎉.png", "error"}}));
    for (const Json& pair : json["pairs"]) {
        if (pair["status"] == "error") {
            // The whole text is compared: the path as it was given on the command line, then the
            // system's reason. The pair's images differ, but without its picture the pair is an
            // error and not a failed one.
            EXPECT_EQ(pair["error"],
                      "Failed to write the image to " + taken + ": Is a directory [IOError]");
        }
    }
}

TEST_F(FolderTest, links_in_the_report_folder_are_replaced_never_written_through) {
#ifdef _WIN32
    GTEST_SKIP() << "links need a privilege on Windows";
#else
    same("a.png", 1);
    // Has PNG data under a .jpg name. It is decoded by its content, and it gives the test an input
    // whose bytes would be lost if the other pair's picture were written through the link.
    put(base_, "other.jpg", test::randomImage(24, 16, 2));
    put(cur_, "other.jpg", test::randomImage(24, 16, 2));
    test::writeText(dir_.file("victim.txt"), "keep me");
    fs::create_directories(nativePath(report_));
    // The names are the four files that this run writes: two difference pictures, the report and
    // the page. Each one is occupied by a link before the run starts.
    const std::pair<const char*, std::string> links[] = {
        {"a.png.jpg", pathUnder(base_, "other.jpg")},  // an input of another pair
        {"other.jpg.jpg", dir_.file("victim.txt")},    // any file outside
        {"report.json", dir_.file("victim.txt")},
        {"index.html", dir_.file("nowhere.html")},  // a link that leads nowhere
    };
    for (const auto& [name, target] : links) {
        fs::create_symlink(nativePath(target), nativePath(pathUnder(report_, name)));
    }
    const auto before = test::readBytes(pathUnder(base_, "other.jpg"));

    const Outcome run = runCli({base_, cur_, "-o", report_, "-q"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(test::readBytes(pathUnder(base_, "other.jpg")), before);
    const auto victim = test::readBytes(dir_.file("victim.txt"));
    EXPECT_EQ(std::string(victim.begin(), victim.end()), "keep me");
    // Opening a dangling link for writing creates its target, so this file would exist if the page
    // had been written through the link.
    EXPECT_FALSE(fs::exists(nativePath(dir_.file("nowhere.html"))));
    for (const auto& [name, target] : links) {
        SCOPED_TRACE(name);
        // symlink_status looks at the entry itself and does not follow it. With fs::status a link
        // to a regular file would pass the check as well.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(nativePath(pathUnder(report_, name)))));
    }
    EXPECT_EQ(statuses(readReport(report_)),
              (std::map<std::string, std::string>{{"a.png", "passed"}, {"other.jpg", "passed"}}));
#endif
}

// A second run into a folder that a run is writing is refused before it writes anything; so is
// a merge into it.
TEST_F(FolderTest, a_report_folder_takes_one_run_at_a_time) {
    same("a.png", 1);
    fs::create_directories(nativePath(report_));
    // Plays the other run. runCli works in this same process, so the lock has to hold between two
    // holders in one process and not only between processes.
    const ReportFolderLock other(report_);
    // If this lock had not been gained, the refusals below would not show what they are meant to
    // show.
    ASSERT_FALSE(other.heldElsewhere());
    const Outcome run = runCli({base_, cur_, "-o", report_, "-q"});
    EXPECT_EQ(run.status, 2);
    EXPECT_THAT(run.err, HasSubstr("duoglance-cli: --output: another run is writing into the "
                                   "report folder " +
                                   report_));
    const std::string shard = dir_.file("shard");
    // A finished report in another folder, so that the merge has valid input and can be refused
    // only because of its output folder.
    ASSERT_EQ(runCli({base_, cur_, "-o", shard, "-q"}).status, 0);
    const Outcome merge = runCli({"--merge-reports", shard, "-o", report_});
    EXPECT_EQ(merge.status, 2);
    EXPECT_THAT(merge.err, HasSubstr("another run is writing"));
    EXPECT_TRUE(test::listing(nativePath(report_)).size() <= 1u);  // at most the lock's own file
}

// The earlier run's report goes before a new run writes its first picture: a run that ends
// without its own report leaves no report behind to speak for the new pictures.
TEST_F(FolderTest, a_new_run_removes_the_earlier_report_before_it_writes) {
    if (!test::FileSizeLimit::supported()) {
        GTEST_SKIP() << "no file-size limit on this system";
    }
    // As small as changed() allows with room to spare, so that the picture's file stays far
    // smaller than the report; the limit set below depends on this.
    put(base_, "a.png", test::randomImage(4, 4, 1));
    put(cur_, "a.png", test::randomImage(4, 4, 1));
    ASSERT_EQ(runCli({base_, cur_, "-o", report_, "-q"}).status, 0);
    const std::string picture = pathUnder(report_, "a.png.jpg");
    const auto earlier = test::readBytes(picture);
    const std::size_t reportSize = test::readBytes(pathUnder(report_, "report.json")).size();
    // Makes sure that the limit below falls between the two sizes. With a picture of 700 bytes and
    // a report of 3,000, the limit is 2,200: the new picture fits even if it is somewhat larger
    // than the earlier one, and the report does not.
    ASSERT_LT(earlier.size() * 2, reportSize);
    put(cur_, "a.png", changed(test::randomImage(4, 4, 1), 0));
    {
        // Room for the picture, not for the report.
        const test::FileSizeLimit limit(reportSize / 2 + earlier.size());
        // The limit lasts until the end of this block, so the checks after it read the folder
        // without it.
        EXPECT_EQ(runCli({base_, cur_, "-o", report_, "-q"}).status, 2);
    }
    // Shows that the run got as far as writing its picture. Otherwise the missing report would
    // prove nothing about the order of the two steps.
    EXPECT_NE(test::readBytes(picture), earlier);
    EXPECT_FALSE(fs::exists(nativePath(pathUnder(report_, "report.json"))));
}

// A merge reads each picture below the report folder it is given, wherever that folder has
// moved since its run; it never reads the paths the report records.
TEST_F(FolderTest, a_merge_reads_the_pictures_of_the_folders_given_even_when_moved) {
    same("a.png", 1);
    put(cur_, "b.png", changed(test::randomImage(24, 16, 2)));
    put(base_, "b.png", test::randomImage(24, 16, 2));
    // A split into one shard: the report holds both pairs.
    ASSERT_EQ(runCli({base_, cur_, "-o", report_, "-q", "--shard", "1/1"}).status, 1);
    const std::string saved = dir_.file("saved 保存");
    // The output paths recorded in the report still name the old folder, which no longer exists
    // after this.
    fs::rename(nativePath(report_), nativePath(saved));
    const auto savedPicture = test::readBytes(pathUnder(saved, "b.png.jpg"));
    // A later run into the old place, with other pictures.
    put(cur_, "b.png", changed(test::randomImage(24, 16, 2), 9));
    ASSERT_EQ(runCli({base_, cur_, "-o", report_, "-q", "--shard", "1/1"}).status, 1);
    // The later run puts a different picture at exactly the path that the moved report records. If
    // both were alike, reading the wrong one would go unnoticed.
    ASSERT_NE(test::readBytes(pathUnder(report_, "b.png.jpg")), savedPicture);

    const std::string merged = dir_.file("merged");
    // The order matters: the first round needs the later run's pictures in place, and the second
    // removes them for good.
    for (const bool laterRunThere : {true, false}) {
        SCOPED_TRACE(laterRunThere ? "the later run still there" : "the later run gone");
        if (!laterRunThere) {
            fs::remove_all(nativePath(report_));
        }
        const Outcome merge = runCli({"--merge-reports", saved, "-o", merged});
        EXPECT_EQ(merge.status, 1) << merge.err;
        EXPECT_EQ(test::readBytes(pathUnder(merged, "b.png.jpg")), savedPicture);
        const Json json = readReport(merged);
        // Index 1 is b.png, after a.png. The merged report records where the picture lies now,
        // below the merged folder, and not the path it had in the shard's report.
        EXPECT_EQ(fs::path(nativePath(json["pairs"][1]["output"].get<std::string>())),
                  fs::absolute(nativePath(pathUnder(merged, "b.png.jpg"))).lexically_normal());
    }
}

// Reports of different runs do not merge, whatever they decided: the refusal names the first
// thing in which they differ.
TEST_F(FolderTest, reports_of_different_runs_are_refused_naming_the_difference) {
    for (std::uint32_t k = 0; k < 4; ++k) {
        same("p" + std::to_string(k) + ".png", k + 1);
    }
    const std::string other = dir_.file("other current");
    // A copy with the same files under another name: the pairs and their results are equal, and
    // only the folder's path sets the two runs apart.
    fs::copy(nativePath(cur_), nativePath(other));
    const std::string first = dir_.file("first");
    ASSERT_EQ(runCli({base_, cur_, "-o", first, "-q", "--shard", "1/2"}).status, 0);
    // Each row is the second half of a split whose first half ran with the defaults. The row for
    // the colour metric spells out the threshold of 0.1 that the first half used, so that the
    // metric is what gets named. The last two rows differ in how the run was split, not in its
    // settings.
    const struct {
        std::vector<std::string> args;
        const char* difference;
    } cases[] = {
        {{base_, other, "--shard", "2/2"}, "(current folder: "},
        {{base_, cur_, "--shard", "2/2", "--threshold", "0.99"}, "(threshold: 0.1 and 0.99)"},
        {{base_, cur_, "--shard", "2/2", "--shift-tolerance", "1"}, "(shiftTolerance: none and 1)"},
        {{base_, cur_, "--shard", "2/2", "--diff-format", "png"},
         "(diffFormat: \"jpeg\" and \"png\")"},
        {{base_, cur_, "--shard", "2/2", "--max-changed-pixels", "5"},
         "(gates: {\"minSimilarity\":null,\"maxChangedPixels\":0"},
        {{base_, cur_, "--shard", "2/2", "--colour-metric", "ciede2000", "--threshold", "0.1"},
         "(colourMetric: none and \"ciede2000\")"},
        {{base_, cur_, "--shard", "2/2", "--gmsd"}, "(gmsd: none and true)"},
        {{base_, cur_, "--shard", "2/2", "--max-gmsd", "1"}, "(gates: "},
        {{base_, cur_, "--shard", "2/3"}, "are shards of different splits (1/2 and 2/3)"},
        {{base_, cur_}, "is the report of a whole run"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.difference);
        TempDir scratch;
        const std::string second = scratch.file("second");
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", second, "-q"});
        // The second run must have ended normally, with 0 or 1, so that the 2 checked below
        // belongs to the merge.
        ASSERT_LT(runCli(args).status, 2);
        const Outcome merge = runCli({"--merge-reports", first, second, "-o", scratch.file("m")});
        EXPECT_EQ(merge.status, 2);
        EXPECT_THAT(merge.err, HasSubstr(c.difference));
        EXPECT_FALSE(fs::exists(nativePath(scratch.file("m"))));
    }
    // The program's version counts too.
    const std::string second = dir_.file("second");
    // This pair of shards would merge as it is; the version edited into the report below is the
    // only difference between them.
    ASSERT_EQ(runCli({base_, cur_, "-o", second, "-q", "--shard", "2/2"}).status, 0);
    Json json = readReport(second);
    json["version"] = "0.1";
    test::writeText(pathUnder(second, "report.json"), json.dump());
    const Outcome merge = runCli({"--merge-reports", first, second, "-o", dir_.file("m")});
    EXPECT_EQ(merge.status, 2);
    EXPECT_THAT(merge.err, HasSubstr("are reports of different runs (version: "));
}

// The merged folder keeps to a run's rules for its report folder: apart from the inputs of the
// runs merged, however it is named, and nothing written through a link in it.
TEST_F(FolderTest, a_merge_writes_nowhere_but_its_own_folder) {
    same("a.png", 1);
    // Lies in a folder of its own, so that the merge has to write below "ui", which the link
    // further down occupies.
    put(base_, "ui/b.png", test::randomImage(24, 16, 2));
    put(cur_, "ui/b.png", changed(test::randomImage(24, 16, 2)));
    const std::string shard = dir_.file("shard");
    ASSERT_EQ(runCli({base_, cur_, "-o", shard, "-q"}).status, 1);
    const auto baseListing = test::listing(nativePath(base_));
    // Three ways to overlap with the inputs of the run that is merged, although the command line
    // names only the shard: an input folder itself, a folder not yet made inside one, and a folder
    // that contains both.
    const struct {
        std::string output;
        const char* error;
    } refused[] = {
        {base_, "lies inside the input folder"},
        {pathUnder(cur_, "sub"), "lies inside the input folder"},
        {dir_.path().string(), "lies inside the report folder"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.output);
        const Outcome merge = runCli({"--merge-reports", shard, "-o", c.output});
        EXPECT_EQ(merge.status, 2);
        EXPECT_THAT(merge.err, HasSubstr(c.error));
        EXPECT_EQ(test::listing(nativePath(base_)), baseListing);
        // The refusal comes before the output folder is made, so no empty folder is left among the
        // inputs.
        EXPECT_FALSE(fs::exists(nativePath(pathUnder(cur_, "sub"))));
    }
#ifndef _WIN32
    // A folder link in the merged folder that leads out of it.
    const std::string merged = dir_.file("merged");
    const std::string victim = dir_.file("victim");
    fs::create_directories(nativePath(merged));
    fs::create_directories(nativePath(victim));
    // The link stands for a folder on the way to the picture, not for the picture itself.
    // Replacing the last entry would not help here, since ui/b.png.jpg would already lie in the
    // victim folder.
    fs::create_directory_symlink(nativePath(victim), nativePath(pathUnder(merged, "ui")));
    const Outcome merge = runCli({"--merge-reports", shard, "-o", merged});
    EXPECT_EQ(merge.status, 2);
    EXPECT_THAT(merge.err, HasSubstr("leads out of the report folder"));
    EXPECT_TRUE(test::listing(nativePath(victim)).empty());
#endif
}

#if defined(__linux__)
// A bind mount of an input folder is the input folder, under whatever name it is mounted.
TEST_F(FolderTest, a_bind_mount_of_an_input_counts_as_the_input) {
    same("a.png", 1);
    const std::string shard = dir_.file("shard");
    ASSERT_EQ(runCli({base_, cur_, "-o", shard, "-q"}).status, 0);
    const std::string mounted = dir_.file("mounted");
    // A mount needs an existing folder to cover. It is undone at the end of the test, before dir_
    // is destroyed, because files removed through the mounted folder would be those of base_.
    fs::create_directories(nativePath(mounted));
    // In a mount namespace of this test process's own, gone with it.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(base_.c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        // The three calls are tried in order and stop at the first that fails, so errno tells the
        // reason of that one. They need rights that a plain user or a container often lacks, hence
        // a skip and not a failure.
        GTEST_SKIP() << "no bind mount can be made here: " << std::strerror(errno);
    }
    const auto baseListing = test::listing(nativePath(base_));
    // Compared as text, none of these output paths lies in base_. The second is a folder below the
    // mount that does not exist yet, so its parent has to be recognised as the input folder.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{base_, cur_, "-o", mounted, "-q"},
          std::vector<std::string>{base_, cur_, "-o", pathUnder(mounted, "sub"), "-q"},
          std::vector<std::string>{"--merge-reports", shard, "-o", mounted}}) {
        SCOPED_TRACE(args[0]);
        const Outcome run = runCli(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_THAT(run.err, HasSubstr("lies inside the input folder"));
        EXPECT_EQ(test::listing(nativePath(base_)), baseListing);
    }
    (void)::umount(mounted.c_str());
}
#endif

// A merge copies a pair's difference file from where its report's own rule puts it below the
// shard's folder, and only a regular file there: never a path the report names, never through a
// link.
TEST_F(FolderTest, a_merge_copies_only_the_difference_files_below_each_shard) {
    same("a.png", 1);
    put(base_, "b.png", test::randomImage(24, 16, 2));
    put(cur_, "b.png", changed(test::randomImage(24, 16, 2)));
    const std::string shard = dir_.file("shard");
    ASSERT_EQ(runCli({base_, cur_, "-o", shard, "-q"}).status, 1);
    const auto picture = test::readBytes(pathUnder(shard, "b.png.jpg"));
    test::writeText(dir_.file("secret.png"), "a secret");

    // The report names another file: the merge takes the shard's own.
    Json json = readReport(shard);
    // Index 1 is b.png, the pair with changes. The named file exists and ends in .png, so the
    // merge does not refuse the report; it has to leave the entry aside and take its own picture.
    json["pairs"][1]["output"] = dir_.file("secret.png");
    test::writeText(pathUnder(shard, "report.json"), json.dump());
    const std::string merged = dir_.file("merged");
    EXPECT_EQ(runCli({"--merge-reports", shard, "-o", merged}).status, 1);
    EXPECT_EQ(test::readBytes(pathUnder(merged, "b.png.jpg")), picture);
#ifndef _WIN32
    // A link where the difference file should be is not read through.
    fs::remove(nativePath(pathUnder(shard, "b.png.jpg")));
    // The name is the one the merge looks for, but it now leads to a file that can be read.
    // Refusing it depends on looking at the entry itself and not at what it points to.
    fs::create_symlink(nativePath(dir_.file("secret.png")),
                       nativePath(pathUnder(shard, "b.png.jpg")));
    const std::string again = dir_.file("again");
    const Outcome merge = runCli({"--merge-reports", shard, "-o", again});
    EXPECT_EQ(merge.status, 2);
    EXPECT_THAT(merge.err,
                HasSubstr("cannot read the difference file " + pathUnder(shard, "b.png.jpg")));
    EXPECT_FALSE(fs::exists(nativePath(pathUnder(again, "b.png.jpg"))));
    // Merged into its own folder, a merge that fails leaves the report it read there.
    EXPECT_EQ(runCli({"--merge-reports", shard, "-o", shard}).status, 2);
    // A run removes an earlier report before it writes, but a merge into the shard's own folder
    // must not do so before it has succeeded, or the only copy of its input would be gone.
    EXPECT_EQ(readReport(shard)["pairs"].size(), 2u);
#endif
}

#ifndef _WIN32
// Names that are not UTF-8 keep apart in the report, in --jsonl and in a merge, and lead back
// to their own files: the path's bytes come along escaped.
TEST_F(FolderTest, names_that_are_not_utf8_stay_apart_and_merge) {
    // The bytes 0xFF and 0xFE occur nowhere in valid UTF-8, so neither name can be written into
    // JSON as it is. The two names differ in this one byte only.
    const std::string failing = "x\xff.png";
    const std::string passing = "x\xfe.png";
    put(base_, failing, test::randomImage(24, 16, 1));
    put(cur_, failing, changed(test::randomImage(24, 16, 1)));
    same(passing, 2);
    const Outcome run = runCli({base_, cur_, "-o", report_, "--jsonl"});
    EXPECT_EQ(run.status, 1);
    std::map<std::string, std::string> lines;  // pathBytes: status
    std::istringstream out(run.out);
    for (std::string line; std::getline(out, line);) {
        const Json json = Json::parse(line);
        // Keyed by the escaped bytes, the field that tells the two names apart whatever the path
        // itself is shown as.
        lines[json["pathBytes"]] = json["status"];
    }
    EXPECT_EQ(lines,
              (std::map<std::string, std::string>{{"x%FE.png", "passed"}, {"x%FF.png", "failed"}}));

    std::vector<std::string> shards;
    for (const char* shard : {"1/2", "2/2"}) {
        shards.push_back(dir_.file(std::string("shard ") + shard[0]));
        // One pair falls to each shard. 0xFE sorts before 0xFF, so the first shard passes with 0
        // and the second fails with 1; both count as normal ends here.
        ASSERT_EQ(runCli({base_, cur_, "-o", shards.back(), "-q", "--shard", shard}).status < 2,
                  true);
    }
    const std::string merged = dir_.file("merged");
    const Outcome merge = runCli({"--merge-reports", shards[0], shards[1], "-o", merged});
    EXPECT_EQ(merge.status, 1) << merge.err;
    const Json json = readReport(merged);
    ASSERT_EQ(json["pairs"].size(), 2u);
    EXPECT_TRUE(json["complete"].get<bool>());
    for (const Json& pair : json["pairs"]) {
        // Goes back from the escaped form to the real file name, which is needed to find the
        // picture on disk: the picture keeps the raw byte in its name.
        const std::string name = pair["pathBytes"] == "x%FF.png" ? failing : passing;
        EXPECT_EQ(pair["status"], name == failing ? "failed" : "passed");
        EXPECT_EQ(test::readBytes(pathUnder(merged, name + ".jpg")),
                  test::readBytes(pathUnder(report_, name + ".jpg")));
    }
}
#endif

// DEL and the C1 controls, which a terminal acts on, leave in JSON as escapes, as the summary
// line escapes them.
TEST_F(FolderTest, json_escapes_del_and_c1_controls) {
    // DEL is the single byte 0x7F, while U+009B takes the two bytes C2 9B in UTF-8. Both are valid
    // text, so the JSON would be correct even with them left as they are.
    const std::string del = "del\x7f.png";
    const std::string c1 = "csi\xc2\x9b.png";
    same(del, 1);
    same(c1, 2);
    const Outcome folders = runCli({base_, cur_, "-o", report_, "--jsonl"});
    const Outcome pair =
        runCli({"--json", "-o", dir_.file("d.jpg"), pathUnder(base_, del), pathUnder(cur_, del)});
    // Both ways of printing JSON are checked. The single run only has the DEL name, so the escape
    // of the C1 control is looked for in the folder run alone.
    for (const Outcome* run : {&folders, &pair}) {
        EXPECT_EQ(run->out.find('\x7f'), std::string::npos);
        EXPECT_EQ(run->out.find("\xc2\x9b"), std::string::npos);
        EXPECT_THAT(run->out, HasSubstr("del\\u007f.png"));
    }
    EXPECT_THAT(folders.out, HasSubstr("csi\\u009b.png"));
    // The same values to a reader.
    EXPECT_EQ(statuses(readReport(report_)),
              (std::map<std::string, std::string>{{c1, "passed"}, {del, "passed"}}));
}

TEST_F(FolderTest, usage_errors_write_nothing) {
    same("a.png", 1);
    const std::string a = pathUnder(base_, "a.png");
    test::writeText(dir_.file("file.txt"), "");
    // Mistakes of several kinds: output folders that overlap an input in either direction, an
    // output that is a file, values out of range, and options of the folder mode used with two
    // files. Each must end with 2, its own message and nothing on the standard output.
    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{base_, cur_}, "comparing folders needs --output REPORT_DIR"},
        {{base_, cur_, "-o", pathUnder(base_, "report")}, "lies inside the input folder"},
        {{base_, cur_, "-o", cur_}, "lies inside the input folder"},
        {{pathUnder(report_, "b"), cur_, "-o", report_}, "lies inside the report folder"},
        {{base_, cur_, "-o", dir_.file("file.txt")}, "is not a folder"},
        {{base_, cur_, "-o", report_, "--json"}, "--json is for one pair"},
        {{base_, cur_, "-o", report_, "--shard", "4/3"}, "--shard: 4/3 is not I/N"},
        {{base_, cur_, "-o", report_, "--shard", "0/3"}, "--shard: 0/3 is not I/N"},
        {{base_, cur_, "-o", report_, "--jobs", "0"}, "--jobs"},
        {{"--jobs", "2", a, a}, "--jobs applies when comparing folders"},
        {{"--allow-new", a, a}, "--allow-new applies when comparing folders"},
        {{"--report-passed", "copy", a, a}, "--report-passed applies when comparing folders"},
        {{base_, cur_, "-o", report_, "--report-passed", "all"}, "--report-passed: all not in"},
        {{"--merge-reports", report_}, "--merge-reports needs --output"},
    };
    // The fourth row uses this folder as its baseline, so it has to exist: that row is about an
    // input inside the report folder, not about one that is absent.
    fs::create_directories(nativePath(pathUnder(report_, "b")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        const Outcome run = runCli(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_THAT(run.err, HasSubstr(c.error));
        EXPECT_EQ(run.out, "");
        // Both folders are compared with their full listings after each row, so any file left
        // behind shows, whatever its name is.
        EXPECT_EQ(test::listing(nativePath(base_)), std::vector<std::string>{"a.png"});
        EXPECT_EQ(test::listing(nativePath(report_)), std::vector<std::string>{"b"});
    }
}

TEST_F(FolderTest, jsonl_prints_one_object_per_pair_and_nothing_else) {
    same("a.png", 1);
    same("b/c.png", 2);
    put(cur_, "d.png", test::randomImage(8, 8, 3));
    put(base_, "e.png", test::randomImage(8, 8, 4));
    test::writeText(pathUnder(cur_, "e.png"), "not an image");
    const Outcome run = runCli({base_, cur_, "-o", report_, "--jsonl", "--jobs", "3"});
    EXPECT_EQ(run.status, 2);
    std::istringstream lines(run.out);
    std::map<std::string, std::string> seen;
    // Each line of the output goes through the parser, which throws on anything else, so a summary
    // or progress line among the objects would fail the test.
    for (std::string line; std::getline(lines, line);) {
        const Json json = Json::parse(line);
        seen[json["path"]] = json["status"];
        // Each line is the single pair's object: what only the report keeps stays out.
        EXPECT_FALSE(json.contains("errorSide")) << line;
        EXPECT_FALSE(json.contains("currentFile")) << line;
    }
    const Json report = readReport(report_);
    EXPECT_EQ(seen, statuses(report));
    EXPECT_EQ(seen.size(), 4u);
    for (const Json& pair : report["pairs"]) {
        if (pair["path"] == "e.png") {
            // The broken file was put into the current tree, and the report says so; the line
            // printed for this pair leaves the side out.
            EXPECT_EQ(pair["errorSide"], "current");
        }
    }
}

// In a control group with room for two pairs, ten threads compare ten big pairs two or so at a
// time: none is refused for memory and the kernel ends nothing.
TEST_F(FolderTest, big_pairs_wait_for_memory_instead_of_failing) {
    // 200 MiB for the whole group. Ten pairs at once, at the 56 MiB each noted below, would need
    // 560 MiB, so the jobs have to take turns.
    test::MemoryGroup group(std::uint64_t{200} << 20);
    if (!group.available()) {
        GTEST_SKIP() << group.whyNot();
    }
    // 2000 x 2000 RGB: 16 MiB an image, 56 MiB a pair while both decode.
    const Image image = test::uniformImage(2000, 2000, {10, 20, 30, 255});
    test::writePng(pathUnder(base_, "0.png"), image, 3);
    for (int k = 1; k < 10; ++k) {
        // Copies of the one encoded file, which spares the test from compressing the large image
        // twenty times.
        fs::copy_file(nativePath(pathUnder(base_, "0.png")),
                      nativePath(pathUnder(base_, std::to_string(k) + ".png")));
    }
    for (int k = 0; k < 10; ++k) {
        fs::copy_file(nativePath(pathUnder(base_, "0.png")),
                      nativePath(pathUnder(cur_, std::to_string(k) + ".png")));
    }
    // Runs the program as a separate process, unlike the other tests: the memory limit has to
    // apply to it alone, and its peak use is read when it ends.
    const test::LimitedOutcome run = test::runLimited(
        DUOGLANCE_CLI_PATH, {base_, cur_, "--output", report_, "--jobs", "10", "-q"}, std::nullopt,
        group.procs());
    // A process killed by the kernel has not exited by itself, so both conditions are needed to
    // rule that out.
    EXPECT_TRUE(run.exited && run.exitCode == 0) << run.describe();
    EXPECT_EQ(readReport(report_)["totals"]["passed"], 10);
    EXPECT_LT(run.peakKilobytes, 200 * 1024);
}

// Such a name is listed all the same on Windows, and there its pair reports this reason.
TEST(folder_pairs, names_windows_cannot_open_give_the_reason_and_posix_opens_all) {
    const std::string device = "reserved device name";
    const std::string character = "reserved character in the name";
    const std::string control = "control character in the name";
    const std::string trailing = "name ends in a dot or a space";
    // Each path with the reason Windows gives, or an empty text if it can be opened. A device name
    // counts in any case and in any part of the path, up to the first dot and without trailing
    // spaces: "Aux.tar.png" and "nul/a.png" are refused, "a.con.png" is not. COM and LPT need
    // exactly one digit from 1, superscripts included, so COM0 and COM10 are ordinary names.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"ok.png", ""},
        {"sub dir/café crème.png", ""},
        {"写真 📷.png", ""},
        {"CON.png", device},
        {"con", device},
        {"nul.png", device},
        {"Aux.tar.png", device},
        {"prn .png", device},
        {"CONIN$.png", device},
        {"conout$.jpg", device},
        {"COM1.png", device},
        {"lpt9.png", device},
        {"COM\u00b9.png", device},
        {"LPT\u00b3.jpg", device},
        {"sub/nul.png", device},
        {"nul/a.png", device},
        {"COM0.png", ""},
        {"COM10.png", ""},
        {"LPT.png", ""},
        {"console.png", ""},
        {"nul-not.png", ""},
        {"a.con.png", ""},
        {"a:b.png", character},
        {"a?b.png", character},
        {"a*b.png", character},
        {"a<b>.png", character},
        {"a\"b.png", character},
        {"a|b.png", character},
        {"a\\b.png", character},
        {"tab\tx.png", control},
        {"unit\x1f.png", control},
        {"x.png.", trailing},
        {"x.png ", trailing},
        {"dir./x.png", trailing},
    };
    for (const auto& [path, reason] : rows) {
        SCOPED_TRACE(path);
        EXPECT_EQ(unopenableReason(path, PathStyle::windows), reason);
        // The style is a parameter, so the Windows rules are tested on each system, and the same
        // rows show that the POSIX style refuses none of them.
        EXPECT_EQ(unopenableReason(path, PathStyle::posix), "");
    }
}

TEST_F(FolderTest, links_are_taken_only_inside_the_tree) {
#ifdef _WIN32
    GTEST_SKIP() << "links need a privilege on Windows";
#else
    same("real.png", 1);
    put(dir_.file("outside"), "o.png", test::randomImage(24, 16, 2));
    put(dir_.file("outside"), "sub/s.png", test::randomImage(24, 16, 3));
    for (const std::string& root : {base_, cur_}) {
        // The target is relative and is resolved from the link's own folder, so in each tree the
        // link leads to that tree's real.png.
        fs::create_symlink("real.png", nativePath(pathUnder(root, "inside link.png")));
        fs::create_symlink(nativePath(dir_.file("outside/o.png")),
                           nativePath(pathUnder(root, "outside link.png")));
        fs::create_directory_symlink(nativePath(dir_.file("outside/sub")),
                                     nativePath(pathUnder(root, "folder link")));
    }
    // Of the three links only the one that stays in the tree is listed, and under its own name.
    // The link to a file outside and the folder link are left out without an error, so the run
    // below still ends with 0.
    EXPECT_EQ(listImageFiles(base_), (std::vector<std::string>{"inside link.png", "real.png"}));
    ASSERT_EQ(runCli({base_, cur_, "-o", report_, "-q"}).status, 0);
    EXPECT_EQ(statuses(readReport(report_)).size(), 2u);

    // A link already in the report folder that leads into an input folder: that pair is an
    // error and nothing is written among the inputs.
    same("sub/x.png", 4);
    const std::string linked = dir_.file("linked report");
    fs::create_directories(nativePath(linked));
    // Here the link leads from the report folder into the baseline: the picture for sub/x.png
    // would land next to the input it was made from.
    fs::create_directory_symlink(nativePath(pathUnder(base_, "sub")),
                                 nativePath(pathUnder(linked, "sub")));
    EXPECT_EQ(runCli({base_, cur_, "-o", linked, "-q"}).status, 2);
    // Only the pair whose picture goes through the link is an error; the report itself is still
    // written, as it lies directly in the linked report folder.
    EXPECT_EQ(statuses(readReport(linked))["sub/x.png"], "error");
    EXPECT_FALSE(fs::exists(nativePath(pathUnder(base_, "sub/x.png.jpg"))));
#endif
}

}  // namespace
}  // namespace duoglance
