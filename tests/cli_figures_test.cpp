// The command line's figures, gates, ignored regions, difference styles and their usage errors,
// on real files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <iomanip>
#include <iterator>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command_line.hpp"
#include "engine/colour_metric.hpp"
#include "engine/difference.hpp"
#include "front/figure_table.hpp"
#include "front/input_formats.hpp"
#include "front/path_split.hpp"
#include "images/image_file.hpp"
#include "tests/cli_run.hpp"
#include "tests/test_support.hpp"

namespace duoglance {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

using test::Outcome;
using test::runCli;

// The whole text against an ECMAScript pattern (std::regex): GoogleTest's own regular
// expressions are a small subset where the system has no POSIX ones, as on Windows.
MATCHER_P(FullyMatches, pattern, "matches " + std::string(pattern)) {
    // regex_match demands that the pattern cover the whole text, where regex_search would accept a
    // part of it. A dot in ECMAScript does not match a line break, so a pattern has to spell out
    // "\n" where the output ends in one.
    return std::regex_match(std::string(arg), std::regex(std::string(pattern)));
}

// Fixes the form with its three decimals and leaves the digits open, for tests where the value is
// not the point; those that check it write 99.886.
const std::string kSummary = "[0-9]+\\.[0-9]{3}% Similarity - a\\.png b\\.png";

// Leaves 155 up to 255, so a channel set to 255 differs by exactly 155; many of the figures
// expected below are built on that number.
constexpr Pixel kGrey{100, 100, 100, 255};
constexpr Pixel kWhite{255, 255, 255, 255};

// A 40 x 30 grey image, and the same with two changed spots: a 3 x 2 block at (5, 4) whose red
// channel is 255 (6 pixels) and one pixel at (30, 20) that is white.
class FiguresCliTest : public ::testing::Test {
protected:
    test::TempDir dir_;
    // The width 40 is also the row length in the indices y * 40 + x below: pixel (30, 20) is 20 *
    // 40 + 30 = 830 of 1200.
    Image first_ = test::uniformImage(40, 30, kGrey);
    // Declared after first_, which it copies; members are initialised in this order.
    Image second_ = first_;

    void SetUp() override {
        for (std::int32_t y = 4; y < 6; ++y) {
            for (std::int32_t x = 5; x < 8; ++x) {
                // Only channel 0 changes, so each pixel of the block adds one difference of 155
                // and the white pixel three: 6 + 3 = 9 in all.
                second_.data[static_cast<std::size_t>(y) * 40 + x][0] = 255;
            }
        }
        second_.data[20 * 40 + 30] = kWhite;
        test::writePng(at("a.png"), first_);
        test::writePng(at("b.png"), second_);
        // A second file with the same pixels, for the figures of an identical pair.
        test::writePng(at("same.png"), first_);
    }
    std::string at(const std::string& name) const { return dir_.file(name); }

    // Puts --json in front and parses the output. Status 1 is let through because a failed gate
    // still prints the object; a 2 is reported with its error text before parse throws on output
    // that is not JSON.
    nlohmann::ordered_json json(std::vector<std::string> args) {
        args.insert(args.begin(), "--json");
        const Outcome run = runCli(args);
        EXPECT_LE(run.status, 1) << run.err;
        return nlohmann::ordered_json::parse(run.out);
    }
};

// The fields of the first schema keep their text, order and values; the figures follow them.
TEST_F(FiguresCliTest, json_keeps_the_first_schema_as_a_prefix_and_adds_the_figures) {
    const Outcome run = runCli({"--json", at("a.png"), at("b.png")});
    // With no gate given, the changed pixels fail the pair.
    ASSERT_EQ(run.status, 1) << run.err;
    // Taken from the engine rather than written as digits, so the JSON text is compared with the
    // same double printed the same way.
    const double ratio = diffRatio(first_, second_);
    // Filled in the order the keys must appear. It is compared as text, so a changed order, type
    // or number format breaks the prefix even where the values are equal.
    nlohmann::ordered_json old;
    old["first"] = at("a.png");
    old["second"] = at("b.png");
    old["output"] = at("diff-a.b.jpg");
    old["width"] = 40;
    old["height"] = 30;
    old["resized"] = false;
    old["method"] = nullptr;
    old["ratio"] = ratio;
    old["similarity"] = similarityText(ratio);
    std::string prefix = old.dump();
    prefix.pop_back();  // the closing brace
    // Without an option that adds a field of schema 3 the object is schema 2's.
    EXPECT_THAT(run.out, StartsWith(prefix + ",\"schema\":2,"));

    const auto j = nlohmann::ordered_json::parse(run.out);
    // The full list is compared in order, so a key that appears without its option being given
    // fails here.
    std::vector<std::string> keys;
    for (const auto& item : j.items()) {
        keys.push_back(item.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"first",          "second",
                                              "output",         "width",
                                              "height",         "resized",
                                              "method",         "ratio",
                                              "similarity",     "schema",
                                              "threshold",      "changedPixels",
                                              "changedPercent", "antialiasedPixels",
                                              "ignoredPixels",  "maxDifference",
                                              "changedBounds",  "regions",
                                              "regionCount",    "psnr",
                                              "ssim",           "passed",
                                              "failed",         "resampled",
                                              "inputs"}));
    EXPECT_EQ(j["threshold"], 0.1);
    EXPECT_EQ(j["changedPixels"], 7);
    EXPECT_DOUBLE_EQ(j["changedPercent"].get<double>(), 700.0 / 1200.0);
    EXPECT_TRUE(j["antialiasedPixels"].is_null());
    EXPECT_EQ(j["ignoredPixels"], 0);
    // Both spots reach 155, the white pixel in three channels at once. Expected is the first in
    // reading order, the block's red at (5, 4).
    EXPECT_EQ(j["maxDifference"],
              nlohmann::ordered_json::parse(R"({"value":155,"channel":"red","x":5,"y":4})"));
    // Both ends count: x runs from 5 to 30, which is 26 columns, and y from 4 to 20, which is 17
    // rows.
    EXPECT_EQ(j["changedBounds"],
              nlohmann::ordered_json::parse(R"({"x":5,"y":4,"width":26,"height":17})"));
    EXPECT_EQ(j["regions"], nlohmann::ordered_json::parse(
                                R"([{"x":5,"y":4,"width":3,"height":2,"pixels":6},
                                    {"x":30,"y":20,"width":1,"height":1,"pixels":1}])"));
    EXPECT_EQ(j["regionCount"], 2);
    // (6 * 155^2 + 3 * 155^2) / (3 * 1200) over the colour channels
    EXPECT_NEAR(j["psnr"].get<double>(), 10 * std::log10(65025.0 * 3600 / (9 * 155.0 * 155)),
                1e-12);
    // SSIM is measured on request, by --ssim or its gate; without one the key stays in the object
    // as null.
    EXPECT_TRUE(j["ssim"].is_null());
    EXPECT_EQ(j["passed"], false);
    EXPECT_EQ(j["failed"], nlohmann::ordered_json::parse(R"(["changedPixels"])"));
    EXPECT_TRUE(j["resampled"].is_null());

    // An identical pair has an infinite PSNR, for which JSON has no number, and no place for its
    // largest difference: both become null.
    const auto same = json({at("a.png"), at("same.png")});
    EXPECT_EQ(same["changedPixels"], 0);
    EXPECT_TRUE(same["changedBounds"].is_null());
    EXPECT_TRUE(same["psnr"].is_null());
    EXPECT_EQ(same["maxDifference"],
              nlohmann::ordered_json::parse(R"({"value":0,"channel":null,"x":null,"y":null})"));
}

TEST_F(FiguresCliTest, gates_set_the_exit_status_and_name_what_failed) {
    // The pair's changed percent and PSNR as the engine computes them, written with every digit
    // of the double, and the nearest doubles past them: the limit itself passes.
    const double percent = 100.0 * 7 / 1200;
    // Rounding depends on the order of the operations, and rows below set the limit to this very
    // double, so the formula has to agree with the engine to the last bit. It comes to 10 *
    // log10(65025 / 60.0625) = 30.345 dB.
    const double psnr = 10.0 * std::log10(255.0 * 255.0 / (9.0 * 155 * 155 / (3.0 * 1200)));
    // Only a direction for nextafter. A maximum is tried one double below the value, a minimum one
    // double above it, and both must fail.
    const double up = std::numeric_limits<double>::infinity();
    // max_digits10 is the number of digits with which a double survives the trip through text, so
    // the program reads back the exact limit.
    const auto text = [](double v) {
        std::ostringstream out;
        out << std::setprecision(std::numeric_limits<double>::max_digits10) << v;
        return out.str();
    };
    // The threshold rows show where the two spots stop counting: at 0.3 both count (7 > 6), at 0.4
    // only the white pixel (1 is within 1), at 0.6 neither.
    const struct {
        std::vector<std::string> gates;
        int status;
        std::vector<std::string> failed;
    } cases[] = {
        {{"--max-changed-pixels", "7"}, 0, {}},
        {{"--max-changed-pixels", "6"}, 1, {"changedPixels"}},
        {{"--max-changed-percent", "0.6"}, 0, {}},
        {{"--max-changed-percent", "0.5"}, 1, {"changedPercent"}},
        {{"--max-changed-percent", text(percent)}, 0, {}},
        {{"--max-changed-percent", text(std::nextafter(percent, -up))}, 1, {"changedPercent"}},
        {{"--min-psnr", "20"}, 0, {}},
        {{"--min-psnr", "31"}, 1, {"psnr"}},
        {{"--min-psnr", text(psnr)}, 0, {}},
        {{"--min-psnr", text(std::nextafter(psnr, up))}, 1, {"psnr"}},
        {{"--min-ssim", "0.5"}, 0, {}},
        {{"--min-ssim", "1"}, 1, {"ssim"}},
        {{"--min-similarity", "100"}, 1, {"similarity"}},
        {{"--threshold", "0.3", "--max-changed-pixels", "6"}, 1, {"changedPixels"}},
        {{"--threshold", "0.4", "--max-changed-pixels", "1"}, 0, {}},  // the white pixel only
        {{"--threshold", "0.6", "--max-changed-pixels", "0"}, 0, {}},
        // listed in one order, whatever the order of the options
        {{"--min-similarity", "100", "--min-ssim", "1", "--max-changed-pixels", "0", "--min-psnr",
          "90"},
         1,
         {"changedPixels", "psnr", "ssim", "similarity"}},
    };
    for (const auto& c : cases) {
        std::string name;
        for (const auto& arg : c.gates) {
            name += arg + " ";
        }
        SCOPED_TRACE(name);
        std::vector<std::string> args = c.gates;
        args.insert(args.end(), {"--json", at("a.png"), at("b.png")});
        const Outcome run = runCli(args);
        EXPECT_EQ(run.status, c.status) << run.err;
        const auto j = nlohmann::ordered_json::parse(run.out);
        EXPECT_EQ(j["failed"].get<std::vector<std::string>>(), c.failed);
        EXPECT_EQ(j["passed"], c.failed.empty());
        // Without --json the summary line stays the one line, whatever the gates say.
        args.erase(std::find(args.begin(), args.end(), "--json"));
        const Outcome plain = runCli(args);
        EXPECT_EQ(plain.status, c.status);
        EXPECT_THAT(plain.out, FullyMatches(kSummary + "\n"));
    }
    // Identical colours have no PSNR and pass any PSNR gate.
    EXPECT_EQ(runCli({"--min-psnr", "1000", at("a.png"), at("same.png")}).status, 0);
}

// Each failed gate says on standard error what failed by how much, in the words of the folder
// page, in the order of "failed"; --quiet leaves those lines.
TEST_F(FiguresCliTest, failed_gates_are_named_on_standard_error) {
    const std::string a = at("写真 二.png");
    const std::string b = at("📷 snapshot 🎨.png");
    test::writePng(a, first_);
    test::writePng(b, second_);
    // err is matched as a whole: characters that mean something in a pattern, such as a dot or a
    // parenthesis, are escaped, and the empty err of the passing row admits no output at all.
    const struct {
        std::vector<std::string> options;
        int status;
        std::string err;  // an ECMAScript pattern
    } cases[] = {
        {{}, 1, "duoglance-cli: changed pixels 7 > 0 \\(--max-changed-pixels\\)\n"},
        {{"--max-changed-pixels", "3"},
         1,
         "duoglance-cli: changed pixels 7 > 3 \\(--max-changed-pixels\\)\n"},
        {{"--max-changed-pixels", "7"}, 0, ""},
        {{"--max-changed-percent", "0.5"},
         1,
         "duoglance-cli: changed pixels 0\\.583 % > 0\\.5 % \\(--max-changed-percent\\)\n"},
        // Three decimals would read 0.583, not above the limit: as many as show that it is.
        {{"--max-changed-percent", "0.5833"},
         1,
         "duoglance-cli: changed pixels 0\\.58333 % > 0\\.5833 % \\(--max-changed-percent\\)\n"},
        {{"--min-psnr", "60"}, 1, "duoglance-cli: PSNR 30\\.345 dB < 60 dB \\(--min-psnr\\)\n"},
        {{"--min-ssim", "0.9999"},
         1,
         "duoglance-cli: SSIM 0\\.[0-9]{6} < 0\\.9999 \\(--min-ssim\\)\n"},
        {{"--min-similarity", "99.99"},
         1,
         "duoglance-cli: similarity 99\\.886 % < 99\\.99 % \\(--min-similarity\\)\n"},
        // Gates on the figures come first, those on the ratio last, as in "failed".
        {{"--min-similarity", "99.99", "--min-psnr", "60", "-q"},
         1,
         "duoglance-cli: PSNR 30\\.345 dB < 60 dB \\(--min-psnr\\)\n"
         "duoglance-cli: similarity 99\\.886 % < 99\\.99 % \\(--min-similarity\\)\n"},
        {{"--min-similarity", "99.99", "--exit-zero"},
         0,
         "duoglance-cli: similarity 99\\.886 % < 99\\.99 % \\(--min-similarity\\)\n"},
    };
    for (const auto& c : cases) {
        std::string trace;
        for (const std::string& option : c.options) {
            trace += option + " ";
        }
        SCOPED_TRACE(trace);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {a, b});
        const Outcome run = runCli(args);
        // With --exit-zero the status is 0 though the gate's line is still printed, so status and
        // text are checked apart.
        EXPECT_EQ(run.status, c.status);
        EXPECT_THAT(run.err, FullyMatches(c.err));
        // The same line in all rows, with -q and --exit-zero too. Its number: 9 differences of 155
        // make 1395; divided by 1200 pixels * 4 channels * 255 = 1224000 that is 0.00114, and 100
        // - 0.114 = 99.886.
        EXPECT_EQ(run.out, "99.886% Similarity - 写真 二.png 📷 snapshot 🎨.png\n");
    }
}

// A second image of another size: the JSON, --report and a note on standard error say from
// which size to which and how; --quiet leaves the note out, and equal sizes have none.
TEST_F(FiguresCliTest, resampling_is_said_in_the_json_the_report_and_a_note) {
    const std::string a = at("café crème.png");
    const std::string small = at("фото 小.png");
    test::writePng(a, first_);
    test::writePng(small, test::uniformImage(23, 17, kGrey));
    const std::string note =
        "duoglance-cli: note: second image resampled from 23\u00d717 to 40\u00d730 (neighbour)\n";
    // Asks for bicubic here and for neighbour below, so the method named has to come from the
    // option and not from a fixed text.
    const auto j = json({"--method", "bicubic", a, small});
    EXPECT_EQ(j["resampled"], nlohmann::ordered_json::parse(R"({"from":{"width":23,"height":17},)"
                                                            R"("to":{"width":40,"height":30},)"
                                                            R"("method":"bicubic"})"));
    // Right after the verdict, which it does not change.
    EXPECT_EQ(std::next(j.find("failed")).key(), "resampled");
    const struct {
        std::vector<std::string> options;
        std::string err;
    } cases[] = {
        {{"--method", "neighbour"}, note},
        {{"--method", "neighbour", "--json"}, note},
        {{"--method", "neighbour", "-q"}, ""},
        {{"--method", "neighbour", "--quiet", "--report"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.back());
        std::vector<std::string> args = c.options;
        // The grey image stays the same grey picked by the nearest neighbour: no gate fails.
        args.insert(args.end(), {a, small});
        const Outcome run = runCli(args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, c.err);
    }
    // The report words it differently from the note, with a plain x between the sides, and puts it
    // directly after the summary line.
    const Outcome report = runCli({"--report", "--method", "neighbour", a, small});
    EXPECT_THAT(report.out, HasSubstr("100.000% Similarity - café crème.png фото 小.png\n"
                                      "Resampled: second image from 23 x 17 to 40 x 30 "
                                      "(neighbour)\nChanged pixels: 0 of 1200"));
    // With equal sizes the note and the report line are absent, while the JSON keeps the key as
    // null.
    const Outcome equal = runCli({"--report", a, at("same.png")});
    EXPECT_EQ(equal.err, "");
    EXPECT_THAT(equal.out, Not(HasSubstr("Resampled")));
    EXPECT_TRUE(json({a, at("same.png")})["resampled"].is_null());
}

TEST_F(FiguresCliTest, report_prints_the_figures_after_the_summary_line) {
    // --ssim is given because the seven lines counted below include the SSIM line. The status is 1
    // because 7 changed pixels fail the default gate of 0.
    const Outcome run = runCli({"--report", "--ssim", at("a.png"), at("b.png")});
    ASSERT_EQ(run.status, 1) << run.err;
    std::istringstream lines(run.out);
    std::string line;
    std::vector<std::string> got;
    while (std::getline(lines, line)) {
        got.push_back(line);
    }
    // Fatal, as the lines are then read by index.
    ASSERT_EQ(got.size(), 7u) << run.out;
    EXPECT_THAT(got[0], FullyMatches(kSummary));
    EXPECT_EQ(got[1], "Changed pixels: 7 of 1200 (0.583%) at threshold 0.1");
    EXPECT_EQ(got[2],
              "Changed area: 26 x 17 at 5,4, 2 regions, the largest 3 x 2 at 5,4 (6 pixels)");
    EXPECT_EQ(got[3], "Largest difference: 155 in red at 5,4");
    EXPECT_THAT(got[4], FullyMatches("PSNR: [0-9]+\\.[0-9]{3} dB"));
    EXPECT_THAT(got[5], FullyMatches("SSIM: 0\\.[0-9]{6}"));
    EXPECT_EQ(got[6], "Failed gates: changedPixels");

    // This run compares a.png with b.png. The ignored box is the 2 x 2 corner at (0, 0), where the
    // images agree, so 4 pixels are left out and the changed ones still fail the gate.
    const Outcome same = runCli({"--report", "--ignore-antialiasing", "--ignore", "0,0,2,2",
                                 "--max-changed-pixels", "0", at("a.png"), at("b.png")});
    EXPECT_EQ(same.status, 1);
    EXPECT_THAT(same.out, HasSubstr("\nAnti-aliased pixels left out: 0\n"));
    EXPECT_THAT(same.out, HasSubstr("\nIgnored pixels: 4\n"));
    EXPECT_THAT(same.out, HasSubstr("\nFailed gates: changedPixels\n"));
    // Without a difference there is no area, no position and no finite PSNR, and the report says
    // so in words where the JSON has null.
    const Outcome identical = runCli({"--report", at("a.png"), at("same.png")});
    EXPECT_THAT(identical.out, HasSubstr("\nChanged area: none\nLargest difference: none\n"
                                         "PSNR: infinite (the colours are identical)\n"));
}

TEST_F(FiguresCliTest, ignored_boxes_and_masks_count_as_equal_in_the_difference_too) {
    // A mask of light pixels over the block, in a file whose name needs care.
    Image maskImage = test::uniformImage(40, 30, {0, 0, 0, 255});
    // The light area is one pixel wider than the block on each side, x 4 to 8 and y 3 to 6: 5 * 4
    // = 20 ignored pixels, 6 of them changed ones, so only the white pixel is left.
    for (std::int32_t y = 3; y < 7; ++y) {
        for (std::int32_t x = 4; x < 9; ++x) {
            maskImage.data[static_cast<std::size_t>(y) * 40 + x] = kWhite;
        }
    }
    const std::string maskPath = at("masque é 面 🎭.png");
    test::writePng(maskPath, maskImage);
    // Ignored pixels are counted whether they had changed or not, and a box is cut to the image:
    // the one from (30, 20) keeps 10 columns and 10 rows, with the white pixel in its corner. Mask
    // and box together count 20 + 1, as they do not overlap.
    const struct {
        std::vector<std::string> ignore;
        std::uint64_t ignored;
        int changed;
    } cases[] = {
        {{"--ignore", "5,4,3,2"}, 6, 1},
        {{"--ignore", "30,20,100,100"}, std::uint64_t{10} * 10, 6},  // clipped at the corner
        {{"--ignore", "5,4,3,2", "--ignore", "30,20,1,1"}, 7, 0},
        {{"--mask", maskPath}, 20, 1},
        {{"--mask", maskPath, "--ignore", "0,0,1,1"}, 21, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ignore.back());
        std::vector<std::string> args = c.ignore;
        // A PNG keeps the pixels exactly, which the sum below needs; the default output is a JPEG
        // and would not give the channel values back.
        args.insert(args.end(), {"--output", at("out.png"), at("a.png"), at("b.png")});
        const auto j = json(args);
        EXPECT_EQ(j["ignoredPixels"], c.ignored);
        EXPECT_EQ(j["changedPixels"], c.changed);
        // The difference image is 0 where ignored, and the ratio is the written image's.
        const Image written = loadImage(at("out.png"));
        // Adds the three colour channels of all 1200 pixels. With the block ignored only the white
        // pixel is left, 3 * 155 = 465, and the printed ratio must be the very double that
        // ratioOfSum makes of that sum.
        std::uint64_t sum = 0;
        for (const Pixel& p : written.data) {
            sum += p[0] + p[1] + p[2];
        }
        EXPECT_EQ(j["ratio"].get<double>(), ratioOfSum(sum, 1200));
    }
    // The box covers the whole image, so nothing is left to differ and the default gate passes.
    const Outcome plain = runCli({"--ignore", "0,0,40,30", at("a.png"), at("b.png")});
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.out, "100.000% Similarity - a.png b.png\n");
}

// The second image's red block moved right by one pixel: at a tolerance of 1 its pixels are
// shifted, left out of the changed pixels, the gate, the bounds and the regions; 0 is the same
// as no option, byte for byte.
TEST_F(FiguresCliTest, a_shift_tolerance_counts_moved_pixels_apart_from_changed_ones) {
    // Made from first_ and not from second_, so it holds the block at x 6 to 8 but no white pixel.
    Image moved = first_;
    for (std::int32_t y = 4; y < 6; ++y) {
        for (std::int32_t x = 6; x < 9; ++x) {
            moved.data[static_cast<std::size_t>(y) * 40 + x][0] = 255;
        }
    }
    test::writePng(at("b 写真.png"), second_);
    test::writePng(at("moved 📷.png"), moved);
    const nlohmann::ordered_json plain = json({at("b 写真.png"), at("moved 📷.png")});
    // The block's left column and its right column beyond the old one, and the white pixel,
    // which the moved image lacks.
    EXPECT_EQ(plain["changedPixels"], 5);
    EXPECT_FALSE(plain.contains("shiftedPixels"));
    const nlohmann::ordered_json j =
        json({"--shift-tolerance", "1", at("b 写真.png"), at("moved 📷.png")});
    // The block's columns moved; the white pixel is found in one direction only: changed.
    EXPECT_EQ(j["shiftedPixels"], 4);
    EXPECT_EQ(j["changedPixels"], 1);
    EXPECT_EQ(j["changedBounds"],
              nlohmann::ordered_json::parse(R"({"x":30,"y":20,"width":1,"height":1})"));
    EXPECT_EQ(j["regionCount"], 1);
    // Every figure but those the tolerance decides is as without it; the object is schema 3's.
    EXPECT_EQ(plain["schema"], 2);
    EXPECT_EQ(j["schema"], 3);
    // Walks the keys of the plain object, so shiftedPixels, which only the other one has, is not
    // asked for. passed and failed agree as well, because 5 and 1 changed pixels both exceed the
    // default gate of 0.
    for (const auto& [key, value] : plain.items()) {
        if (key != "schema" && key != "changedPixels" && key != "changedPercent" &&
            key != "changedBounds" && key != "regions" && key != "regionCount") {
            EXPECT_EQ(j[key], value) << key;
        }
    }
    // 8 is the largest tolerance accepted. The gate of 1 leaves room for the white pixel only, so
    // the run passes just when the shifted ones are not counted.
    const Outcome gate = runCli({"--shift-tolerance", "8", "--max-changed-pixels", "1",
                                 at("b 写真.png"), at("moved 📷.png")});
    EXPECT_EQ(gate.status, 0) << gate.err;
    const Outcome report =
        runCli({"--report", "--shift-tolerance", "1", at("b 写真.png"), at("moved 📷.png")});
    EXPECT_THAT(report.out, HasSubstr("\nChanged pixels: 1 of 1200 "));
    EXPECT_THAT(report.out, HasSubstr("\nShifted pixels left out: 4\n"));
    const Outcome plainReport = runCli({"--report", at("b 写真.png"), at("moved 📷.png")});
    EXPECT_THAT(plainReport.out, Not(HasSubstr("Shifted")));
    // Both forms of output are tried, since a tolerance of 0 must add neither a JSON key nor a
    // report line.
    for (const char* option : {"--json", "--report"}) {
        SCOPED_TRACE(option);
        const Outcome without = runCli({option, at("b 写真.png"), at("moved 📷.png")});
        const Outcome zero =
            runCli({option, "--shift-tolerance", "0", at("b 写真.png"), at("moved 📷.png")});
        EXPECT_EQ(zero.out, without.out);
        EXPECT_EQ(zero.status, without.status);
    }
}

TEST_F(FiguresCliTest, bad_values_are_usage_errors_that_write_nothing) {
    // These files have to exist before the listing is taken, so that a name found later can only
    // come from a run. The mask is half as wide as the pair, and the tiny images are below the
    // smallest size of both SSIM and GMSD.
    test::writePng(at("small mask.png"), test::uniformImage(20, 30, kWhite));
    test::writeText(at("broken.png"), "not an image");
    test::writePng(at("tiny-a.png"), test::uniformImage(5, 5, kGrey));
    test::writePng(at("tiny-b.png"), test::uniformImage(5, 5, kWhite));
    // nan has rows of its own because each ordered comparison with it is false, so a range test
    // written as "too small or too large" would let it through. The --mask rows go from the file's
    // extension through its absence and its content to its size.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--threshold", "-0.1"}, "--threshold: -0.1 is not a number from 0 to 1"},
        {{"--threshold", "1.5"}, "--threshold: 1.5 is not a number from 0 to 1"},
        {{"--threshold", "nan"}, "--threshold: nan is not a number from 0 to 1"},
        {{"--threshold", "much"}, "--threshold: much is not a number from 0 to 1"},
        {{"--max-changed-pixels", "-1"},
         "--max-changed-pixels: -1 is not a whole number of 0 or more"},
        {{"--max-changed-pixels", "1.5"},
         "--max-changed-pixels: 1.5 is not a whole number of 0 or more"},
        {{"--max-changed-percent", "101"}, "--max-changed-percent: 101 is not a number"},
        {{"--max-changed-percent", "nan"}, "--max-changed-percent: nan is not a number"},
        {{"--min-psnr", "-3"}, "--min-psnr: -3 is not a finite number of 0 or more"},
        {{"--min-psnr", "inf"}, "--min-psnr: inf is not a finite number of 0 or more"},
        {{"--min-ssim", "1.01"}, "--min-ssim: 1.01 is not a number from -1 to 1"},
        {{"--min-ssim", "nan"}, "--min-ssim: nan is not a number from -1 to 1"},
        {{"--max-gmsd", "1.5"}, "--max-gmsd: 1.5 is not a number from 0 to 1"},
        {{"--colour-metric", "lab"}, "--colour-metric: lab not in {yiq,ciede2000}"},
        {{"--colour-metric", "ciede2000", "--threshold", "-1"},
         "--threshold: -1 is not a finite number of 0 or more"},
        {{"--colour-metric", "ciede2000", "--threshold", "inf"},
         "--threshold: inf is not a finite number of 0 or more"},
        // ΔE units belong to ciede2000 alone: the YIQ tolerance stays 0 to 1.
        {{"--threshold", "2"}, "--threshold: 2 is not a number from 0 to 1"},
        {{"--max-regions", "-2"}, "--max-regions: -2 is not a whole number of 0 or more"},
        {{"--shift-tolerance", "9"}, "--shift-tolerance: 9 is not a whole number from 0 to 8"},
        {{"--shift-tolerance", "-1"}, "--shift-tolerance: -1 is not a whole number from 0 to 8"},
        {{"--shift-tolerance", "1.5"}, "--shift-tolerance: 1.5 is not a whole number from 0 to 8"},
        {{"--shift-tolerance", ""}, "--shift-tolerance: \"\" is not a whole number from 0 to 8"},
        {{"--size-mismatch", "crop"}, "--size-mismatch"},
        {{"--ignore", "1,1,0,5"}, "--ignore: 1,1,0,5 is not a box X,Y,W,H"},
        {{"--ignore", "-1,0,5,5"}, "--ignore: -1,0,5,5 is not a box"},
        {{"--ignore", "1,2,3"}, "--ignore: 1,2,3 is not a box"},
        {{"--ignore", "1, 2,3,4"}, "--ignore: 1, 2,3,4 is not a box"},
        {{"--ignore", "40,0,5,5"},
         "--ignore 40,0,5,5: the box lies outside the 40 x 30 image a.png"},
        {{"--ignore", "0,30,5,5"}, "the box lies outside"},
        {{"--mask", at("mask.xcf")}, "is not a " + extensionList(", ", " or ") + " file"},
        {{"--mask", at("missing.png")}, "--mask: failed to load missing.png - can't fopen"},
        {{"--mask", at("broken.png")}, "--mask: failed to load broken.png - unknown image type"},
        {{"--mask", at("small mask.png")}, "--mask: small mask.png is 20 x 30, a.png is 40 x 30"},
    };
    const auto before = test::listing(dir_.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = c.args;
        // The bad option comes before two files that would compare, so the option is the only
        // reason to stop.
        args.insert(args.end(), {at("a.png"), at("b.png")});
        const Outcome run = runCli(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_THAT(run.err, HasSubstr(c.message));
        EXPECT_THAT(run.err, HasSubstr("--help"));
        // The pair's default output would be diff-a.b.jpg in this folder, so an equal listing
        // shows that no difference image was written.
        EXPECT_EQ(test::listing(dir_.path()), before);
    }
    // The difference file may not replace the mask either.
    const auto maskBytes = test::readBytes(at("small mask.png"));
    // This mask also has the wrong size, 20 x 30, but the message is about the output path: that
    // check comes first.
    const Outcome overMask = runCli({"--mask", at("small mask.png"), "--output",
                                     at("small mask.png"), at("a.png"), at("b.png")});
    EXPECT_EQ(overMask.status, 2);
    EXPECT_EQ(overMask.err, "duoglance-cli: The difference file would replace an input file: " +
                                at("small mask.png") + "\n");
    EXPECT_EQ(test::readBytes(at("small mask.png")), maskBytes);

    // With a gate on SSIM an image too small to measure is an error with status 2, not a failed
    // gate with status 1.
    const Outcome tiny = runCli({"--min-ssim", "0.5", at("tiny-a.png"), at("tiny-b.png")});
    EXPECT_EQ(tiny.status, 2);
    EXPECT_THAT(tiny.err, HasSubstr("--min-ssim: SSIM needs images of at least 11 x 11 pixels; "
                                    "tiny-a.png is 5 x 5"));
    EXPECT_EQ(test::listing(dir_.path()), before);
    // GMSD has a smaller minimum than SSIM, 6 x 6, which 5 x 5 just misses.
    const Outcome tinyGmsd = runCli({"--max-gmsd", "0.5", at("tiny-a.png"), at("tiny-b.png")});
    EXPECT_EQ(tinyGmsd.status, 2);
    EXPECT_THAT(tinyGmsd.err, HasSubstr("--max-gmsd: GMSD needs images of at least 6 x 6 pixels; "
                                        "tiny-a.png is 5 x 5"));
    EXPECT_EQ(test::listing(dir_.path()), before);
    // Without the gate a tiny pair is compared, SSIM unmeasured.
    const auto j = json({"--ssim", at("tiny-a.png"), at("tiny-b.png")});
    EXPECT_TRUE(j["ssim"].is_null());
    // All 5 * 5 pixels go from grey to white.
    EXPECT_EQ(j["changedPixels"], 25);
}

// With ciede2000 the threshold is in ΔE units, 2 when not given: the red block and the white
// pixel of the pair change by different ΔE00, so thresholds between them split the count. The
// other figures stay those of the YIQ run.
TEST_F(FiguresCliTest, the_ciede2000_metric_counts_in_delta_e_units) {
    // Computed by the engine's own function, so the rows need no fixed digits; they hold for
    // whatever values come out, as long as the two assertions below do.
    const double red = deltaE00(kGrey, {255, 100, 100, 255});
    const double white = deltaE00(kGrey, kWhite);
    // The table rests on these: the block has to lie above the default 2 to be counted there, and
    // if the two values were equal no threshold could separate them.
    ASSERT_GT(red, 2.0);
    ASSERT_NE(red, white);
    const auto text = [](double v) {
        std::ostringstream out;
        out << std::setprecision(std::numeric_limits<double>::max_digits10) << v;
        return out.str();
    };
    // Halfway between the two, so just the spot with the larger difference stays counted: 6 pixels
    // if that is the red block, 1 if it is the white pixel.
    const double between = (red + white) / 2.0;
    const std::uint64_t aboveBetween = red > white ? 6 : 1;
    // At threshold 0 the count is 7 and not 1200, and at the larger of the two differences it is
    // 0: a pixel counts only when it lies strictly above the threshold.
    const struct {
        std::vector<std::string> options;
        double threshold;
        std::uint64_t changed;
    } rows[] = {
        {{}, 2.0, 7},
        {{"--threshold", "0"}, 0.0, 7},
        {{"--threshold", text(between)}, between, aboveBetween},
        {{"--threshold", text(std::max(red, white))}, std::max(red, white), 0},
        {{"--threshold", "250"}, 250.0, 0},
    };
    // The run without the option is the reference for the figures that must not move.
    const auto yiq = json({at("a.png"), at("b.png")});
    EXPECT_FALSE(yiq.contains("colourMetric"));
    for (const auto& row : rows) {
        std::vector<std::string> args = row.options;
        // The first row has no options, and back() on an empty vector is undefined.
        SCOPED_TRACE(args.empty() ? std::string("default") : args.back());
        args.insert(args.end(), {"--colour-metric", "ciede2000", at("a.png"), at("b.png")});
        const auto j = json(args);
        EXPECT_EQ(j["threshold"], row.threshold);
        EXPECT_EQ(j["colourMetric"], "ciede2000");
        EXPECT_EQ(j["schema"], 3);
        EXPECT_EQ(j["changedPixels"], row.changed);
        // The default gate allows no changed pixel, so passed follows directly from the count.
        EXPECT_EQ(j["passed"], row.changed == 0);
        for (const char* same : {"ratio", "maxDifference", "psnr", "ignoredPixels"}) {
            EXPECT_EQ(j[same], yiq[same]) << same;
        }
        // Keys in the order of schema 2, colourMetric right after the threshold.
        auto keys = j.items().begin();
        // Steps to the threshold and then looks at the key after it; ordered_json walks the keys
        // in the order of the text.
        while (keys.key() != "threshold") {
            ++keys;
        }
        EXPECT_EQ((++keys).key(), "colourMetric");
    }
    const Outcome report =
        runCli({"--report", "--colour-metric", "ciede2000", at("a.png"), at("b.png")});
    EXPECT_THAT(report.out,
                HasSubstr("\nChanged pixels: 7 of 1200 (0.583%) at threshold 2 (CIEDE2000 "
                          "Delta E)\n"));
}

// GMSD only when asked: its key, its --report line and its gate, which asks for it.
TEST_F(FiguresCliTest, gmsd_is_measured_when_asked_and_gated) {
    // Unlike ssim, which is null when not measured, gmsd is left out of the object altogether.
    EXPECT_FALSE(json({at("a.png"), at("b.png")}).contains("gmsd"));
    // GMSD grows with the difference: identical images give exactly 0, which is why its gate is a
    // maximum where PSNR and SSIM have a minimum.
    EXPECT_EQ(json({"--gmsd", at("a.png"), at("same.png")})["gmsd"], 0.0);
    const auto j = json({"--gmsd", at("a.png"), at("b.png")});
    ASSERT_TRUE(j["gmsd"].is_number());
    // The value itself is not fixed here; it is read once, and the report, the error line and the
    // gates are checked against it.
    const double value = j["gmsd"].get<double>();
    EXPECT_GT(value, 0.0);
    EXPECT_LT(value, 1.0);
    // After ssim, as the table orders them.
    auto keys = j.items().begin();
    while (keys.key() != "ssim") {
        ++keys;
    }
    EXPECT_EQ((++keys).key(), "gmsd");

    const Outcome report = runCli({"--report", "--gmsd", at("a.png"), at("b.png")});
    EXPECT_THAT(report.out, HasSubstr("\nGMSD: " + fixed(value, 6) + "\n"));
    EXPECT_THAT(runCli({"--report", at("a.png"), at("b.png")}).out, Not(HasSubstr("GMSD")));

    // dump() writes a double so that it reads back as the same value, so the second row puts the
    // limit exactly at the measurement. The limit 0 fails because the value was found to be above
    // 0.
    const struct {
        std::string limit;
        int status;
        std::string err;
    } gates[] = {
        {"1", 0, ""},
        {j["gmsd"].dump(), 0, ""},  // the exact value is within
        {"0", 1, "duoglance-cli: GMSD " + fixed(value, 6) + " > 0 (--max-gmsd)\n"},
    };
    for (const auto& gate : gates) {
        SCOPED_TRACE(gate.limit);
        const Outcome run = runCli({"--max-gmsd", gate.limit, at("a.png"), at("b.png")});
        EXPECT_EQ(run.status, gate.status);
        EXPECT_EQ(run.err, gate.err);
        const auto gated = json({"--max-gmsd", gate.limit, at("a.png"), at("b.png")});
        EXPECT_EQ(gated["gmsd"], j["gmsd"]);
        // failed is an array in both cases, an empty one when the gate passes.
        EXPECT_EQ(gated["failed"], gate.status == 0 ? nlohmann::ordered_json::array()
                                                    : nlohmann::ordered_json::array({"gmsd"}));
    }
}

TEST_F(FiguresCliTest, a_size_mismatch_can_be_refused) {
    test::writePng(at("other.png"), test::uniformImage(23, 17, kGrey));
    const auto before = test::listing(dir_.path());
    // A refused pair is not compared: a line about the sizes takes the place of the summary, and
    // the status is 1 like that of a failed gate, not the 2 of an error.
    const Outcome line = runCli({"--size-mismatch", "fail", at("a.png"), at("other.png")});
    EXPECT_EQ(line.status, 1);
    EXPECT_EQ(line.out, "Image sizes differ: a.png is 40 x 30, other.png is 23 x 17\n");
    EXPECT_EQ(line.err, "duoglance-cli: sizes 40 x 30 and 23 x 17 differ (--size-mismatch fail)\n");
    const Outcome run = runCli({"--json", "--size-mismatch", "fail", at("a.png"), at("other.png")});
    EXPECT_EQ(run.status, 1);
    const auto j = nlohmann::ordered_json::parse(run.out);
    // "size" stands alone: no figure was measured, so the default gate on changed pixels is not
    // listed.
    EXPECT_EQ(j["failed"], nlohmann::ordered_json::parse(R"(["size"])"));
    EXPECT_EQ(j["passed"], false);
    // Fields without a value stay in the object as null, while width still gives the first image's
    // 40.
    EXPECT_TRUE(j["output"].is_null());
    EXPECT_TRUE(j["ratio"].is_null());
    EXPECT_TRUE(j["changedPixels"].is_null());
    EXPECT_EQ(j["width"], 40);
    EXPECT_EQ(test::listing(dir_.path()), before);
    // Equal sizes pass the policy; resample stays the default.
    EXPECT_EQ(runCli({"--size-mismatch", "fail", at("a.png"), at("same.png")}).status, 0);
    const auto resampled = json({at("a.png"), at("other.png")});
    EXPECT_EQ(resampled["resized"], true);
}

// Pixels (0, 0), (5, 4) and (30, 20): one the same, one in the block, the white one.
TEST_F(FiguresCliTest, each_style_draws_the_classes_of_the_figures) {
    const Pixel red{255, 0, 0, 255};
    const Pixel grey{116, 116, 116, 255};  // 100 + 155 * 0.1 = 115.5, rounded up
    // Half of 116 is 58 for red and green, and (116 + 255) / 2 = 185.5 rounds up to 186 for blue.
    const Pixel tinted{58, 58, 186, 255};  // grey halfway to blue
    // Alpha 0: the mask leaves places that are equal or ignored transparent.
    const Pixel clear{0, 0, 0, 0};
    // Expected colours at the three places. At --threshold 1 nothing counts as changed, so all
    // three turn into faded grey. An ignored place gets the tint in highlight and stays clear in
    // mask, even where it had changed.
    const struct {
        std::vector<std::string> args;
        Pixel same, block, spot;
    } cases[] = {
        {{"--style", "highlight"}, grey, red, red},
        {{"--style", "highlight", "--fade", "0", "--diff-color", "#00Ff80"},
         {100, 100, 100, 255},
         {0, 255, 128, 255},
         {0, 255, 128, 255}},
        {{"--style", "highlight", "--fade", "1"}, {255, 255, 255, 255}, red, red},
        // The tolerance decides even when no figure is printed.
        {{"--style", "highlight", "--threshold", "1"}, grey, grey, grey},
        {{"--style", "highlight", "--ignore", "0,0,1,1", "--ignore", "5,4,3,2"},
         tinted,
         tinted,
         red},
        {{"--style", "mask"}, clear, red, red},
        {{"--style", "mask", "--diff-color", "#0000ff", "--ignore", "30,20,1,1"},
         clear,
         {0, 0, 255, 255},
         clear},
        {{"--style", "abs"}, {0, 0, 0, 255}, {155, 0, 0, 255}, {155, 155, 155, 255}},
    };
    for (const auto& c : cases) {
        std::string trace;
        for (const std::string& arg : c.args) {
            trace += arg + " ";
        }
        SCOPED_TRACE(trace);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--output", at("out.png"), at("a.png"), at("b.png")});
        const Outcome run = runCli(args);
        // Compared (at --threshold 1 nothing changed): a failed default gate says so on err.
        ASSERT_LE(run.status, 1) << run.err;
        // Ties the two together in both directions: a status of 1 needs the gate's line, and the
        // line needs that status.
        EXPECT_EQ(run.status == 1, run.err.find("changed pixels") != std::string::npos) << run.err;
        const Image written = loadImage(at("out.png"));
        // Fatal, because the indices below assume rows of 40 and at least 21 of them.
        ASSERT_EQ(written.width, 40);
        ASSERT_EQ(written.height, 30);
        EXPECT_EQ(written.data[0], c.same);
        EXPECT_EQ(written.data[4 * 40 + 5], c.block);
        EXPECT_EQ(written.data[20 * 40 + 30], c.spot);
    }
    // As JPEG the mask is opaque black where nothing changed.
    ASSERT_EQ(runCli({"--style", "mask", "-o", at("out.jpg"), at("a.png"), at("b.png")}).status, 1);
    const Image jpeg = loadImage(at("out.jpg"));
    EXPECT_EQ(jpeg.width, 40);
    // Pixel (20, 25) lies well away from both spots. JPEG is lossy, so a deviation of up to 3 from
    // black is allowed, while alpha must be full because JPEG stores none.
    for (int channel = 0; channel < 3; ++channel) {
        EXPECT_LE(jpeg.data[25 * 40 + 20][channel], 3);
    }
    EXPECT_EQ(jpeg.data[25 * 40 + 20][3], 255);
}

// Only the difference file tells a style: the line, the JSON and abs's file stay as they were.
TEST_F(FiguresCliTest, a_style_changes_nothing_but_the_difference_file) {
    const Outcome line = runCli({at("a.png"), at("b.png")});
    const Outcome json = runCli({"--json", at("a.png"), at("b.png")});
    // Both runs above write to the same default name, so these are the bytes of the default style,
    // taken before the loop overwrites the file.
    const auto absBytes = test::readBytes(at("diff-a.b.jpg"));
    for (const std::string style : {"abs", "highlight", "mask"}) {
        SCOPED_TRACE(style);
        const Outcome styledLine = runCli({"--style", style, at("a.png"), at("b.png")});
        EXPECT_EQ(styledLine.status, 1);
        EXPECT_EQ(styledLine.out, line.out);
        const auto bytes = test::readBytes(at("diff-a.b.jpg"));
        // Equal bytes for abs show that it is the default; the other two must differ, or the
        // option would have had no effect.
        EXPECT_EQ(bytes == absBytes, style == "abs");
        const Outcome styledJson = runCli({"--style", style, "--json", at("a.png"), at("b.png")});
        EXPECT_EQ(styledJson.out, json.out);
        // Checked again after the --json run, which writes the file anew: the form of the output
        // must not change the picture.
        EXPECT_EQ(test::readBytes(at("diff-a.b.jpg")), bytes);
    }
}

TEST_F(FiguresCliTest, bad_styles_colours_and_fades_are_usage_errors_that_write_nothing) {
    // The last three rows use values that are valid in themselves; the error is that the chosen
    // style, or the default abs, makes no use of them. "Highlight" shows that the letter case of a
    // style counts.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--style", "bright"}, "--style: bright not in {abs,highlight,mask}"},
        {{"--style", "Highlight"}, "--style"},
        {{"--style", "highlight", "--fade", "1.5"}, "--fade: 1.5 is not a number from 0 to 1"},
        {{"--style", "highlight", "--fade", "-0.1"}, "--fade: -0.1 is not a number"},
        {{"--style", "highlight", "--fade", "nan"}, "--fade: nan is not a number"},
        {{"--style", "highlight", "--fade", "much"}, "--fade"},
        {{"--style", "highlight", "--diff-color", "red"},
         "--diff-color: red is not a colour #RRGGBB"},
        {{"--style", "mask", "--diff-color", "#12345"}, "--diff-color: #12345 is not a colour"},
        {{"--style", "mask", "--diff-color", "#12345g"}, "--diff-color: #12345g is not a colour"},
        {{"--style", "mask", "--diff-color", "ff0000"}, "--diff-color: ff0000 is not a colour"},
        {{"--fade", "0.5"}, "--fade: applies to --style highlight only"},
        {{"--style", "mask", "--fade", "0.5"}, "--fade: applies to --style highlight only"},
        {{"--diff-color", "#ff0000"}, "--diff-color: applies to --style highlight or mask only"},
    };
    const auto before = test::listing(dir_.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {at("a.png"), at("b.png")});
        const Outcome run = runCli(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_THAT(run.err, StartsWith("duoglance-cli: "));
        EXPECT_THAT(run.err, HasSubstr(c.message));
        EXPECT_THAT(run.err, HasSubstr("--help"));
        EXPECT_EQ(test::listing(dir_.path()), before);
    }
    // The input's bytes are compared, since writing over it would add no new name to the folder.
    const auto firstBytes = test::readBytes(at("a.png"));
    const Outcome over =
        runCli({"--style", "mask", "--output", at("a.png"), at("a.png"), at("b.png")});
    EXPECT_EQ(over.status, 2);
    EXPECT_EQ(over.err, "duoglance-cli: The difference file would replace an input file: " +
                            at("a.png") + "\n");
    EXPECT_EQ(test::readBytes(at("a.png")), firstBytes);
}

TEST_F(FiguresCliTest, styles_write_beside_files_of_any_name) {
    const std::vector<std::string>& names = test::kUnusualNames;
    // Neighbouring names form the pairs, so each name but the first and the last is used once on
    // either side. The test k + 1 < size() also holds up for an empty list, where size() - 1 would
    // wrap around.
    for (std::size_t k = 0; k + 1 < names.size(); ++k) {
        const std::string& firstName = names[k];
        const std::string& secondName = names[k + 1];
        SCOPED_TRACE(firstName + " " + secondName);
        // Both files are written anew in each round, because the second name of one round is the
        // first of the next and has to change its content from second_ to first_.
        test::writePng(at(firstName), first_);
        test::writePng(at(secondName), second_);
        const Outcome highlight = runCli({"--style", "highlight", at(firstName), at(secondName)});
        ASSERT_EQ(highlight.status, 1) << highlight.err;
        EXPECT_EQ(highlight.out, "99.886% Similarity - " + firstName + " " + secondName + "\n");
        // The default name joins both names without their extensions, as a.png and b.png give
        // diff-a.b.jpg.
        const Image picture = loadImage(
            at("diff-" + splitPath(firstName).name + "." + splitPath(secondName).name + ".jpg"));
        EXPECT_EQ(picture.width, 40);
        // Takes the unusual name into the output path as well, through -o instead of the default
        // name.
        const std::string maskPath = at("mask " + secondName);
        ASSERT_EQ(runCli({"--style", "mask", "-o", maskPath, at(firstName), at(secondName)}).status,
                  1);
        // The extra parentheses keep the commas of the initialiser from splitting the macro's
        // arguments.
        EXPECT_EQ(loadImage(maskPath).data[4 * 40 + 5], (Pixel{255, 0, 0, 255}));
    }
}

TEST_F(FiguresCliTest, version_prints_the_name_and_version) {
    const Outcome run = runCli({"--version"});
    EXPECT_EQ(run.status, 0);
    // Compared in full, so this line has to change together with the program's version.
    EXPECT_EQ(run.out, "duoglance-cli 20.02\n");
    const Outcome help = runCli({"--help"});
    EXPECT_EQ(help.status, 0);
    // Only these pieces of the help are pinned; the rest of its wording may change. The braces
    // after --style list the values in the same order as the error for an unknown style.
    for (const char* text : {"Gates (exit status 1 when one fails):", "--threshold", "--ignore",
                             "--mask", "--report", "--version", "--size-mismatch",
                             "--style TEXT:{abs,highlight,mask}", "--fade", "--diff-color"}) {
        EXPECT_THAT(help.out, HasSubstr(text));
    }
}

}  // namespace
}  // namespace duoglance
