// The size policies overlap and pad and --align-rows on the command line, on real files: the
// counts, the difference file's size, the JSON's sizes and rows, the report lines, the refusals,
// and what folder mode records of them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/command_line.hpp"
#include "images/image_file.hpp"
#include "tests/cli_run.hpp"
#include "tests/test_support.hpp"

namespace duoglance {
namespace {

using ::testing::HasSubstr;
using Json = nlohmann::ordered_json;
using test::Outcome;
using test::runCli;

constexpr Pixel kGrey{100, 100, 100, 255};
constexpr Pixel kWhite{255, 255, 255, 255};
constexpr Pixel kClear{7, 7, 7, 0};

// A width x height image of grey, but outside the top-left grey area of its size: outside.
Image framedImage(std::int32_t width, std::int32_t height, std::int32_t greyWidth,
                  std::int32_t greyHeight, Pixel outside) {
    Image image = test::uniformImage(width, height, outside);
    for (std::int32_t y = 0; y < greyHeight; ++y) {
        for (std::int32_t x = 0; x < greyWidth; ++x) {
            image.data[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x] = kGrey;
        }
    }
    return image;
}

// One colour per row: a screenshot of a page whose rows are its content.
Image pageImage(const std::vector<int>& rows, std::int32_t width = 8) {
    Image image = initImage(width, static_cast<std::int32_t>(rows.size()));
    for (std::size_t y = 0; y < rows.size(); ++y) {
        const Pixel p{static_cast<std::uint8_t>(rows[y] * 40 % 256),
                      static_cast<std::uint8_t>(255 - rows[y] * 23 % 256),
                      static_cast<std::uint8_t>(rows[y] * 71 % 256), 255};
        std::fill_n(image.data.data() + y * static_cast<std::size_t>(width), width, p);
    }
    return image;
}

class FramesCliTest : public ::testing::Test {
protected:
    test::TempDir dir_;
    std::string at(const std::string& name) const { return dir_.file(name); }

    Json json(std::vector<std::string> args) {
        args.insert(args.begin(), "--json");
        const Outcome run = runCli(args);
        EXPECT_LE(run.status, 1) << run.err;
        return run.status <= 1 ? Json::parse(run.out) : Json();
    }
};

struct SizeCase {
    const char* name;
    Image first;
    Image second;
    const char* policy;
    std::uint64_t changed;
    std::int32_t width;  // of the canvas and the difference file
    std::int32_t height;
};

TEST_F(FramesCliTest, overlap_and_pad_compare_on_the_larger_size) {
    const Image grey6x4 = test::uniformImage(6, 4, kGrey);
    const Image grey3x2 = test::uniformImage(3, 2, kGrey);
    const SizeCase cases[] = {
        {"overlap, first larger", grey6x4, grey3x2, "overlap", 18, 6, 4},
        {"overlap, second larger", grey3x2, grey6x4, "overlap", 18, 6, 4},
        {"pad, first larger", grey6x4, grey3x2, "pad", 18, 6, 4},
        {"pad, second larger", grey3x2, grey6x4, "pad", 18, 6, 4},
        {"overlap, width only", grey6x4, test::uniformImage(4, 4, kGrey), "overlap", 8, 6, 4},
        {"pad, width only", test::uniformImage(4, 4, kGrey), grey6x4, "pad", 8, 6, 4},
        {"overlap, height only", grey6x4, test::uniformImage(6, 1, kGrey), "overlap", 18, 6, 4},
        {"pad, height only", test::uniformImage(6, 1, kGrey), grey6x4, "pad", 18, 6, 4},
        {"overlap, each larger one way", test::uniformImage(6, 2, kGrey),
         test::uniformImage(3, 4, kGrey), "overlap", 18, 6, 4},
        // The padding is transparent, which blended over white is white: pad sees no change
        // where the larger one is white or transparent, overlap counts every pixel outside.
        {"pad, white outside", framedImage(6, 4, 3, 2, kWhite), grey3x2, "pad", 0, 6, 4},
        {"overlap, white outside", framedImage(6, 4, 3, 2, kWhite), grey3x2, "overlap", 18, 6, 4},
        {"pad, transparent outside", grey3x2, framedImage(6, 4, 3, 2, kClear), "pad", 0, 6, 4},
        {"overlap, transparent outside", grey3x2, framedImage(6, 4, 3, 2, kClear), "overlap", 18, 6,
         4},
        {"overlap, equal sizes", grey6x4, grey6x4, "overlap", 0, 6, 4},
    };
    for (const SizeCase& row : cases) {
        SCOPED_TRACE(row.name);
        test::writePng(at("a.png"), row.first);
        test::writePng(at("b.png"), row.second);
        const Json got =
            json({"--size-mismatch", row.policy, "-o", at("d.png"), at("a.png"), at("b.png")});
        EXPECT_EQ(got["changedPixels"], row.changed);
        EXPECT_EQ(got["width"], row.width);
        EXPECT_EQ(got["height"], row.height);
        EXPECT_EQ(got["resized"], false);
        EXPECT_TRUE(got["resampled"].is_null());
        EXPECT_EQ(got["sizes"]["first"]["width"], row.first.width);
        EXPECT_EQ(got["sizes"]["first"]["height"], row.first.height);
        EXPECT_EQ(got["sizes"]["second"]["width"], row.second.width);
        EXPECT_EQ(got["sizes"]["second"]["height"], row.second.height);
        EXPECT_EQ(got["sizes"]["policy"], row.policy);
        EXPECT_FALSE(got.contains("rows"));
        const Image picture = loadImage(at("d.png"));
        EXPECT_EQ(picture.width, row.width);
        EXPECT_EQ(picture.height, row.height);
    }
}

// Outside the common area nothing is anti-aliased, and an ignored box still ignores.
TEST_F(FramesCliTest, missing_pixels_are_changed_unless_ignored) {
    test::writePng(at("a.png"), test::uniformImage(6, 4, kGrey));
    test::writePng(at("b.png"), test::uniformImage(3, 4, kGrey));
    const Json ignored = json({"--size-mismatch", "overlap", "--ignore", "3,0,2,4",
                               "--ignore-antialiasing", at("a.png"), at("b.png")});
    EXPECT_EQ(ignored["changedPixels"], 4);
    EXPECT_EQ(ignored["ignoredPixels"], 8);
    EXPECT_EQ(ignored["antialiasedPixels"], 0);
    EXPECT_EQ(ignored["changedBounds"], Json::parse(R"({"x":5,"y":0,"width":1,"height":4})"));
}

TEST_F(FramesCliTest, the_report_and_the_summary_name_the_sizes_and_the_rows) {
    const std::string& name = test::kUnusualNames[4];
    test::writePng(at(name), pageImage({0, 1, 2, 3, 4, 5}));
    test::writePng(at("b.png"), pageImage({0, 1, 9, 9, 2, 3, 4, 5}));
    const Outcome run = runCli({"--report", "--align-rows", at(name), at("b.png")});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_THAT(run.out, HasSubstr("\nChanged pixels: 16 of 64 "));
    EXPECT_THAT(run.out, HasSubstr("\nSizes: 8 x 6 and 8 x 8 (resample)\n"));
    EXPECT_THAT(run.out,
                HasSubstr("\nAligned rows: 2 inserted in 1 band, 0 removed in 0 bands, 2 matched "
                          "runs\n"));
    const Outcome sized = runCli({"--report", "--size-mismatch", "pad", at(name), at("b.png")});
    EXPECT_THAT(sized.out, HasSubstr("\nSizes: 8 x 6 and 8 x 8 (pad)\n"));
    EXPECT_THAT(sized.out, ::testing::Not(HasSubstr("Aligned rows")));
}

TEST_F(FramesCliTest, aligned_rows_compare_the_content_below_a_banner_with_its_moved_rows) {
    test::writePng(at("a.png"), pageImage({0, 1, 2, 3, 4, 5, 6, 7}));
    test::writePng(at("b.png"), pageImage({0, 1, 9, 9, 9, 2, 3, 6, 7}));
    const Json got =
        json({"--align-rows", "--style", "highlight", "-o", at("d.png"), at("a.png"), at("b.png")});
    // Three rows inserted, two removed: 5 rows of 8 pixels, nothing else changed.
    EXPECT_EQ(got["changedPixels"], 40);
    EXPECT_EQ(got["height"], 11);
    EXPECT_EQ(got["rows"], Json::parse(R"({"insertedRows":3,"removedRows":2,
        "inserted":[{"y":2,"height":3}],"removed":[{"y":4,"height":2}],
        "matched":[{"firstY":0,"secondY":0,"height":2,"offset":0},
                   {"firstY":2,"secondY":5,"height":2,"offset":3},
                   {"firstY":6,"secondY":7,"height":2,"offset":1}]})"));
    // The highlight shows the inserted and removed rows as bands of the diff colour.
    const Image picture = loadImage(at("d.png"));
    ASSERT_EQ(picture.height, 11);
    for (std::int32_t y = 0; y < 11; ++y) {
        const bool band = (y >= 2 && y < 5) || (y >= 7 && y < 9);
        SCOPED_TRACE(y);
        EXPECT_EQ(picture.data[static_cast<std::size_t>(y) * 8 + 3] == Pixel({255, 0, 0, 255}),
                  band);
    }
    // An ignored box follows the first image's rows: here the removed ones.
    const Json ignored = json({"--align-rows", "--ignore", "0,4,8,2", at("a.png"), at("b.png")});
    EXPECT_EQ(ignored["changedPixels"], 24);
    EXPECT_EQ(ignored["ignoredPixels"], 16);
    // Without the alignment everything below the banner differs.
    const Json plain = json({"--size-mismatch", "pad", at("a.png"), at("b.png")});
    EXPECT_GT(plain["changedPixels"].get<int>(), 40);
}

struct PageCase {
    const char* name;  // of the screenshot in tests/data/pages
    std::int64_t inserted;
    std::int64_t removed;
    std::size_t matchedRuns;
};

// Full-page screenshots from headless chromium (scripts/make-page-screenshots): 320 pixels wide,
// a header of 48 rows, paragraphs of 54, a banner of 40. The page is 404 rows high.
TEST_F(FramesCliTest, full_page_screenshots_align_around_a_banner_and_a_removed_paragraph) {
    const std::string pages = std::string(DUOGLANCE_SOURCE_DIR) + "/tests/data/pages/";
    const PageCase cases[] = {
        {"banner", 40, 0, 2},
        {"removed", 0, 54, 2},
        {"both", 40, 54, 3},
        {"page", 0, 0, 1},
    };
    // Copied through the tests' own UTF-8 paths, which every system takes.
    const auto copy = [](const std::string& from, const std::string& to) {
        const std::vector<std::uint8_t> bytes = test::readBytes(from);
        test::writeText(to, std::string(bytes.begin(), bytes.end()));
    };
    copy(pages + "page.png", at(test::kUnusualNames[3]));
    for (const PageCase& row : cases) {
        SCOPED_TRACE(row.name);
        copy(pages + row.name + ".png", at(std::string(row.name) + ".png"));
        const Json got = json({"--align-rows", "--size-mismatch", "pad", at(test::kUnusualNames[3]),
                               at(std::string(row.name) + ".png")});
        const Json& rows = got["rows"];
        EXPECT_EQ(rows["insertedRows"], row.inserted);
        EXPECT_EQ(rows["removedRows"], row.removed);
        EXPECT_EQ(rows["matched"].size(), row.matchedRuns);
        // Every other row found its counterpart byte for byte: only the bands changed.
        EXPECT_EQ(got["changedPixels"], (row.inserted + row.removed) * 320);
        EXPECT_EQ(got["height"], 404 + row.inserted);
        if (row.inserted > 0) {
            EXPECT_EQ(rows["inserted"], Json::parse(R"([{"y":48,"height":40}])"));
            EXPECT_EQ(rows["matched"][1]["offset"], row.inserted);
        }
        if (row.removed > 0) {
            // The paragraph's first rows are blank like the next one's: the band may start
            // anywhere in those, between rows 156 and 166.
            EXPECT_EQ(rows["removed"].size(), 1u);
            EXPECT_GE(rows["removed"][0]["y"], 156);
            EXPECT_LE(rows["removed"][0]["y"], 166);
            EXPECT_EQ(rows["matched"].back()["offset"], row.inserted - row.removed);
        }
        // Unaligned, the text below the first difference counts as well.
        if (row.inserted + row.removed > 0) {
            const Json padded = json({"--size-mismatch", "pad", at(test::kUnusualNames[3]),
                                      at(std::string(row.name) + ".png")});
            EXPECT_GT(padded["changedPixels"], got["changedPixels"]);
        }
    }
}

TEST_F(FramesCliTest, aligned_rows_and_the_size_policies) {
    test::writePng(at("a.png"), pageImage({0, 1, 2, 3}, 8));
    test::writePng(at("taller.png"), pageImage({0, 1, 5, 2, 3}, 8));
    test::writePng(at("wider.png"), pageImage({0, 1, 5, 2, 3}, 10));
    // fail: the heights are the alignment's to match, the widths are refused.
    const Json failed = json({"--align-rows", "--size-mismatch", "fail", "--max-changed-pixels",
                              "8", at("a.png"), at("taller.png")});
    EXPECT_EQ(failed["passed"], true);
    EXPECT_EQ(failed["sizes"]["policy"], "fail");
    const Outcome narrow =
        runCli({"--align-rows", "--size-mismatch", "fail", at("a.png"), at("wider.png")});
    EXPECT_EQ(narrow.status, 1);
    EXPECT_THAT(narrow.err, HasSubstr("sizes 8 x 4 and 10 x 5 differ (--size-mismatch fail)"));
    // resample: rows of different widths are not resampled, nothing is written.
    const Outcome resampled = runCli({"--align-rows", at("a.png"), at("wider.png")});
    EXPECT_EQ(resampled.status, 2);
    EXPECT_THAT(resampled.err,
                HasSubstr("--align-rows: a.png is 8 pixels wide, wider.png 10; rows of different "
                          "widths need --size-mismatch overlap or pad"));
    EXPECT_FALSE(std::filesystem::exists(at("diff-a.wider.jpg")));
    // overlap counts the two columns beyond the narrower one on every row; pad finds them
    // changed by their colour against transparent.
    const Json overlap =
        json({"--align-rows", "--size-mismatch", "overlap", at("a.png"), at("wider.png")});
    EXPECT_EQ(overlap["changedPixels"], 10 + 4 * 2);
    EXPECT_EQ(overlap["width"], 10);
    EXPECT_EQ(overlap["sizes"]["policy"], "overlap");
    const Json pad = json({"--align-rows", "--size-mismatch", "pad", at("a.png"), at("wider.png")});
    EXPECT_EQ(pad["changedPixels"], 10 + 4 * 2);
}

TEST_F(FramesCliTest, rows_that_differ_beyond_the_bound_are_refused) {
    // One pixel a row, each row of both images a colour of its own.
    Image first = initImage(1, 2100);
    Image second = initImage(1, 2100);
    for (std::size_t k = 0; k < 2100; ++k) {
        first.data[k] =
            Pixel{static_cast<std::uint8_t>(k & 255), static_cast<std::uint8_t>(k >> 8), 0, 255};
        second.data[k] =
            Pixel{static_cast<std::uint8_t>(k & 255), static_cast<std::uint8_t>(k >> 8), 200, 255};
    }
    test::writePng(at("a.png"), first);
    test::writePng(at("b.png"), second);
    const Outcome run = runCli({"--align-rows", at("a.png"), at("b.png")});
    EXPECT_EQ(run.status, 2);
    EXPECT_THAT(run.err, HasSubstr("--align-rows: matching the rows of a.png and b.png needs "
                                   "more than 2000 inserted and removed rows"));
    EXPECT_FALSE(std::filesystem::exists(at("diff-a.b.jpg")));
}

// report.json records the policy and the alignment, reports that differ in them do not merge,
// and the page shows the figures.
TEST_F(FramesCliTest, folder_reports_record_the_alignment_and_refuse_to_merge_without_it) {
    for (const char* side : {"base", "cur"}) {
        std::filesystem::create_directories(at(side));
    }
    test::writePng(at("base/page.png"), pageImage({0, 1, 2, 3}));
    test::writePng(at("cur/page.png"), pageImage({0, 7, 1, 2, 3}));
    const Outcome aligned =
        runCli({"--align-rows", "--size-mismatch", "pad", at("base"), at("cur"), "-o", at("one")});
    EXPECT_EQ(aligned.status, 1) << aligned.err;
    std::ifstream in(at("one/report.json"));
    const Json report = Json::parse(in);
    EXPECT_EQ(report["settings"]["sizeMismatch"], "pad");
    EXPECT_EQ(report["settings"]["alignRows"], true);
    EXPECT_EQ(report["pairs"][0]["rows"]["insertedRows"], 1);
    std::ifstream pageIn(at("one/index.html"));
    const std::string page{std::istreambuf_iterator<char>(pageIn), {}};
    EXPECT_THAT(page, HasSubstr("<th>Aligned rows</th><td>1 inserted in 1 band, 0 removed in 0 "
                                "bands, 2 matched runs</td>"));
    EXPECT_THAT(page, HasSubstr("<th>Sizes</th><td>8 x 4 and 8 x 5 (pad)</td>"));
    for (const char* shard : {"1/2", "2/2"}) {
        std::vector<std::string> args{
            "--size-mismatch", "pad",     "--shard", shard,
            at("base"),        at("cur"), "-o",      at(std::string("shard ") + shard[0])};
        if (shard[0] == '1') {
            args.insert(args.begin(), "--align-rows");
        }
        EXPECT_LE(runCli(args).status, 1);
    }
    const Outcome merge =
        runCli({"--merge-reports", at("shard 1"), at("shard 2"), "-o", at("merged")});
    EXPECT_EQ(merge.status, 2);
    EXPECT_THAT(merge.err, HasSubstr("alignRows"));
}

}  // namespace
}  // namespace duoglance
