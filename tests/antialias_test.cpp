// The anti-aliasing test held to the JavaScript matcher it follows: for each kept fixture pair
// and threshold, the changed pixels with anti-aliasing counted must be pixelmatch 7's count with
// includeAA true, and those left after it is left out its count with includeAA false.
//
// The pairs in tests/data/antialias and the counts below come from
// scripts/make-antialias-fixtures (drawing in scripts/oracles/antialias_fixtures.mjs); run it
// again after changing a fixture. Each fixture aims at one rule of the test in one image only
// (its swapped twin at the other), so a rule dropped or moved by one changes a count.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "engine/figures.hpp"
#include "images/image_file.hpp"

namespace duoglance {
namespace {

struct MatcherCount {
    const char* fixture;    // tests/data/antialias/FIXTURE-a.png and FIXTURE-b.png
    double threshold;       // as passed to both tools
    std::uint64_t counted;  // pixelmatch 7, includeAA true
    std::uint64_t without;  // pixelmatch 7, includeAA false
};

// clang-format off
const MatcherCount kMatcherCounts[] = {
// BEGIN matcher counts
    {"text-shift-x", 0, 134, 70},
    {"text-shift-x", 0.05, 134, 70},
    {"text-shift-x", 0.1, 111, 56},
    {"text-shift-x", 0.3, 97, 49},
    {"text-shift-x-swapped", 0, 134, 70},
    {"text-shift-x-swapped", 0.05, 134, 70},
    {"text-shift-x-swapped", 0.1, 111, 56},
    {"text-shift-x-swapped", 0.3, 97, 49},
    {"text-shift-y", 0, 133, 52},
    {"text-shift-y", 0.05, 133, 52},
    {"text-shift-y", 0.1, 112, 43},
    {"text-shift-y", 0.3, 82, 25},
    {"text-shift-y-swapped", 0, 133, 52},
    {"text-shift-y-swapped", 0.05, 133, 52},
    {"text-shift-y-swapped", 0.1, 112, 43},
    {"text-shift-y-swapped", 0.3, 82, 25},
    {"text-subpixel", 0, 124, 44},
    {"text-subpixel", 0.05, 105, 37},
    {"text-subpixel", 0.1, 92, 33},
    {"text-subpixel", 0.3, 35, 6},
    {"text-alpha-shift-x", 0, 134, 70},
    {"text-alpha-shift-x", 0.05, 134, 70},
    {"text-alpha-shift-x", 0.1, 111, 56},
    {"text-alpha-shift-x", 0.3, 97, 49},
    {"text-hard-and-soft", 0, 108, 40},
    {"text-hard-and-soft", 0.05, 108, 40},
    {"text-hard-and-soft", 0.1, 85, 35},
    {"text-hard-and-soft", 0.3, 42, 8},
    {"edge-moved", 0, 6, 6},
    {"edge-moved", 0.05, 6, 6},
    {"edge-moved", 0.1, 6, 6},
    {"edge-moved", 0.3, 6, 6},
    {"edge-soft-moved", 0, 12, 0},
    {"edge-soft-moved", 0.05, 12, 0},
    {"edge-soft-moved", 0.1, 12, 0},
    {"edge-soft-moved", 0.3, 12, 0},
    {"edge-soft-darker", 0, 1, 0},
    {"edge-soft-darker", 0.05, 1, 0},
    {"edge-soft-darker", 0.1, 1, 0},
    {"edge-soft-darker", 0.3, 0, 0},
    {"diagonal-soft-in-second", 0, 15, 0},
    {"diagonal-soft-in-second", 0.05, 15, 0},
    {"diagonal-soft-in-second", 0.1, 12, 0},
    {"diagonal-soft-in-second", 0.3, 5, 0},
    {"diagonal-soft-in-second-swapped", 0, 15, 0},
    {"diagonal-soft-in-second-swapped", 0.05, 15, 0},
    {"diagonal-soft-in-second-swapped", 0.1, 12, 0},
    {"diagonal-soft-in-second-swapped", 0.3, 5, 0},
    {"diagonal-steep-shift", 0, 14, 0},
    {"diagonal-steep-shift", 0.05, 13, 0},
    {"diagonal-steep-shift", 0.1, 11, 0},
    {"diagonal-steep-shift", 0.3, 0, 0},
    {"ramp-nudged", 0, 64, 64},
    {"ramp-nudged", 0.05, 32, 32},
    {"ramp-nudged", 0.1, 0, 0},
    {"ramp-nudged", 0.3, 0, 0},
    {"darkest-has-three-equal", 0, 1, 0},
    {"darkest-has-three-equal", 0.05, 1, 0},
    {"darkest-has-three-equal", 0.1, 1, 0},
    {"darkest-has-three-equal", 0.3, 0, 0},
    {"darkest-has-three-equal-swapped", 0, 1, 0},
    {"darkest-has-three-equal-swapped", 0.05, 1, 0},
    {"darkest-has-three-equal-swapped", 0.1, 1, 0},
    {"darkest-has-three-equal-swapped", 0.3, 0, 0},
    {"darkest-has-two-equal", 0, 1, 1},
    {"darkest-has-two-equal", 0.05, 1, 1},
    {"darkest-has-two-equal", 0.1, 1, 1},
    {"darkest-has-two-equal", 0.3, 0, 0},
    {"darkest-has-two-equal-swapped", 0, 1, 1},
    {"darkest-has-two-equal-swapped", 0.05, 1, 1},
    {"darkest-has-two-equal-swapped", 0.1, 1, 1},
    {"darkest-has-two-equal-swapped", 0.3, 0, 0},
    {"pixel-has-two-equal", 0, 1, 0},
    {"pixel-has-two-equal", 0.05, 1, 0},
    {"pixel-has-two-equal", 0.1, 1, 0},
    {"pixel-has-two-equal", 0.3, 1, 0},
    {"pixel-has-two-equal-swapped", 0, 1, 0},
    {"pixel-has-two-equal-swapped", 0.05, 1, 0},
    {"pixel-has-two-equal-swapped", 0.1, 1, 0},
    {"pixel-has-two-equal-swapped", 0.3, 1, 0},
    {"pixel-has-three-equal", 0, 1, 1},
    {"pixel-has-three-equal", 0.05, 1, 1},
    {"pixel-has-three-equal", 0.1, 1, 1},
    {"pixel-has-three-equal", 0.3, 1, 1},
    {"pixel-has-three-equal-swapped", 0, 1, 1},
    {"pixel-has-three-equal-swapped", 0.05, 1, 1},
    {"pixel-has-three-equal-swapped", 0.1, 1, 1},
    {"pixel-has-three-equal-swapped", 0.3, 1, 1},
    {"darkest-loses-an-equal-in-other", 0, 2, 2},
    {"darkest-loses-an-equal-in-other", 0.05, 2, 2},
    {"darkest-loses-an-equal-in-other", 0.1, 2, 2},
    {"darkest-loses-an-equal-in-other", 0.3, 1, 1},
    {"darkest-loses-an-equal-in-other-swapped", 0, 2, 2},
    {"darkest-loses-an-equal-in-other-swapped", 0.05, 2, 2},
    {"darkest-loses-an-equal-in-other-swapped", 0.1, 2, 2},
    {"darkest-loses-an-equal-in-other-swapped", 0.3, 1, 1},
    {"darkest-only-in-other", 0, 2, 1},
    {"darkest-only-in-other", 0.05, 2, 1},
    {"darkest-only-in-other", 0.1, 2, 1},
    {"darkest-only-in-other", 0.3, 1, 1},
    {"darkest-only-in-other-swapped", 0, 2, 1},
    {"darkest-only-in-other-swapped", 0.05, 2, 1},
    {"darkest-only-in-other-swapped", 0.1, 2, 1},
    {"darkest-only-in-other-swapped", 0.3, 1, 1},
    {"brightest-gains-an-equal-in-other", 0, 2, 2},
    {"brightest-gains-an-equal-in-other", 0.05, 2, 2},
    {"brightest-gains-an-equal-in-other", 0.1, 2, 2},
    {"brightest-gains-an-equal-in-other", 0.3, 2, 2},
    {"brightest-gains-an-equal-in-other-swapped", 0, 2, 2},
    {"brightest-gains-an-equal-in-other-swapped", 0.05, 2, 2},
    {"brightest-gains-an-equal-in-other-swapped", 0.1, 2, 2},
    {"brightest-gains-an-equal-in-other-swapped", 0.3, 2, 2},
    {"border-flat-left", 0, 1, 1},
    {"border-flat-left", 0.05, 1, 1},
    {"border-flat-left", 0.1, 1, 1},
    {"border-flat-left", 0.3, 1, 1},
    {"border-darkest-left", 0, 1, 0},
    {"border-darkest-left", 0.05, 1, 0},
    {"border-darkest-left", 0.1, 1, 0},
    {"border-darkest-left", 0.3, 1, 0},
    {"border-flat-right", 0, 1, 1},
    {"border-flat-right", 0.05, 1, 1},
    {"border-flat-right", 0.1, 1, 1},
    {"border-flat-right", 0.3, 1, 1},
    {"border-darkest-right", 0, 1, 0},
    {"border-darkest-right", 0.05, 1, 0},
    {"border-darkest-right", 0.1, 1, 0},
    {"border-darkest-right", 0.3, 1, 0},
    {"border-flat-top", 0, 1, 1},
    {"border-flat-top", 0.05, 1, 1},
    {"border-flat-top", 0.1, 1, 1},
    {"border-flat-top", 0.3, 1, 1},
    {"border-darkest-top", 0, 1, 0},
    {"border-darkest-top", 0.05, 1, 0},
    {"border-darkest-top", 0.1, 1, 0},
    {"border-darkest-top", 0.3, 1, 0},
    {"border-flat-bottom", 0, 1, 1},
    {"border-flat-bottom", 0.05, 1, 1},
    {"border-flat-bottom", 0.1, 1, 1},
    {"border-flat-bottom", 0.3, 1, 1},
    {"border-darkest-bottom", 0, 1, 0},
    {"border-darkest-bottom", 0.05, 1, 0},
    {"border-darkest-bottom", 0.1, 1, 0},
    {"border-darkest-bottom", 0.3, 1, 0},
    {"corner-top-left", 0, 1, 0},
    {"corner-top-left", 0.05, 1, 0},
    {"corner-top-left", 0.1, 1, 0},
    {"corner-top-left", 0.3, 1, 0},
    {"corner-top-right", 0, 1, 0},
    {"corner-top-right", 0.05, 1, 0},
    {"corner-top-right", 0.1, 1, 0},
    {"corner-top-right", 0.3, 1, 0},
    {"corner-bottom-left", 0, 1, 0},
    {"corner-bottom-left", 0.05, 1, 0},
    {"corner-bottom-left", 0.1, 1, 0},
    {"corner-bottom-left", 0.3, 1, 0},
    {"corner-bottom-right", 0, 1, 0},
    {"corner-bottom-right", 0.05, 1, 0},
    {"corner-bottom-right", 0.1, 1, 0},
    {"corner-bottom-right", 0.3, 1, 0},
    {"corner-top-left-transposed", 0, 1, 0},
    {"corner-top-left-transposed", 0.05, 1, 0},
    {"corner-top-left-transposed", 0.1, 1, 0},
    {"corner-top-left-transposed", 0.3, 1, 0},
    {"corner-bottom-right-transposed", 0, 1, 0},
    {"corner-bottom-right-transposed", 0.05, 1, 0},
    {"corner-bottom-right-transposed", 0.1, 1, 0},
    {"corner-bottom-right-transposed", 0.3, 1, 0},
    {"column-1x7", 0, 2, 2},
    {"column-1x7", 0.05, 2, 2},
    {"column-1x7", 0.1, 2, 2},
    {"column-1x7", 0.3, 1, 1},
    {"row-7x1", 0, 3, 3},
    {"row-7x1", 0.05, 3, 3},
    {"row-7x1", 0.1, 3, 3},
    {"row-7x1", 0.3, 2, 2},
    {"square-2x2", 0, 1, 1},
    {"square-2x2", 0.05, 1, 1},
    {"square-2x2", 0.1, 1, 1},
    {"square-2x2", 0.3, 0, 0},
    {"square-2x2-flat", 0, 1, 1},
    {"square-2x2-flat", 0.05, 1, 1},
    {"square-2x2-flat", 0.1, 1, 1},
    {"square-2x2-flat", 0.3, 0, 0},
    {"pixel-1x1", 0, 1, 1},
    {"pixel-1x1", 0.05, 1, 1},
    {"pixel-1x1", 0.1, 1, 1},
    {"pixel-1x1", 0.3, 0, 0},
    {"strip-2x6", 0, 3, 2},
    {"strip-2x6", 0.05, 3, 2},
    {"strip-2x6", 0.1, 3, 2},
    {"strip-2x6", 0.3, 1, 1},
    {"blocks-1", 0, 6, 3},
    {"blocks-1", 0.05, 5, 2},
    {"blocks-1", 0.1, 4, 2},
    {"blocks-1", 0.3, 3, 2},
    {"blocks-2", 0, 11, 6},
    {"blocks-2", 0.05, 9, 6},
    {"blocks-2", 0.1, 8, 5},
    {"blocks-2", 0.3, 4, 4},
    {"blocks-3", 0, 3, 3},
    {"blocks-3", 0.05, 3, 3},
    {"blocks-3", 0.1, 2, 2},
    {"blocks-3", 0.3, 2, 2},
    {"blocks-4", 0, 10, 8},
    {"blocks-4", 0.05, 7, 5},
    {"blocks-4", 0.1, 6, 4},
    {"blocks-4", 0.3, 3, 2},
    {"blocks-7", 0, 1, 0},
    {"blocks-7", 0.05, 1, 0},
    {"blocks-7", 0.1, 1, 0},
    {"blocks-7", 0.3, 0, 0},
// END matcher counts
};
// clang-format on

// What ctest lists for a row, instead of its bytes.
void PrintTo(const MatcherCount& row, std::ostream* os) {
    *os << row.fixture << " at threshold " << row.threshold;
}

const std::string kFixtures = std::string(DUOGLANCE_TEST_DATA) + "/antialias/";

// The classes as rows of characters ('.' same, '#' changed, 'a' anti-aliased), so that a
// failing row shows which pixels the engine decided otherwise.
std::string drawnClasses(const std::vector<PixelClass>& classes, std::int32_t width) {
    std::string text;
    for (std::size_t k = 0; k < classes.size(); ++k) {
        text += classes[k] == PixelClass::changed       ? '#'
                : classes[k] == PixelClass::antialiased ? 'a'
                                                        : '.';
        if ((k + 1) % static_cast<std::size_t>(width) == 0) {
            text += '\n';
        }
    }
    return text;
}

std::uint64_t countOf(const std::vector<PixelClass>& classes, PixelClass kind) {
    std::uint64_t count = 0;
    for (const PixelClass c : classes) {
        count += c == kind ? 1 : 0;
    }
    return count;
}

class MatchesMatcher : public testing::TestWithParam<MatcherCount> {};

TEST_P(MatchesMatcher, with_and_without_antialiasing) {
    const MatcherCount& row = GetParam();
    const Image a = loadImage(kFixtures + row.fixture + "-a.png");
    const Image b = loadImage(kFixtures + row.fixture + "-b.png");
    MeasureOptions options;
    options.threshold = row.threshold;

    const DifferenceFigures counted = measureDifference(a, b, options);
    EXPECT_EQ(counted.changedPixels, row.counted);
    EXPECT_FALSE(counted.antialiasedPixels.has_value());

    options.ignoreAntialiasing = true;
    const DifferenceFigures without = measureDifference(a, b, options);
    const auto classes = classifyPixels(without, options, a.width, a.height);
    EXPECT_EQ(without.changedPixels, row.without) << "what the engine left out ('a'):\n"
                                                  << drawnClasses(classes, a.width);
    EXPECT_EQ(without.antialiasedPixels, row.counted - row.without);
    EXPECT_EQ(countOf(classes, PixelClass::changed), without.changedPixels);
    EXPECT_EQ(countOf(classes, PixelClass::antialiased), without.antialiasedPixels);
}

std::string rowName(const testing::TestParamInfo<MatcherCount>& info) {
    std::string name =
        std::string(info.param.fixture) + "_t" + std::to_string(info.param.threshold);
    // std::to_string gives six decimals: 0.050000 becomes 0_05, 0.000000 becomes 0.
    while (name.back() == '0') {
        name.pop_back();
    }
    if (name.back() == '.') {
        name.pop_back();
    }
    for (char& c : name) {
        c = (c == '-' || c == '.') ? '_' : c;
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Antialiasing, MatchesMatcher, testing::ValuesIn(kMatcherCounts), rowName);

// A fixture drawn but left out of the table, or a row whose files are gone, would go unseen.
TEST(antialias_fixtures, every_pair_has_counts_and_every_count_its_pair) {
    std::set<std::string> inTable;
    for (const MatcherCount& row : kMatcherCounts) {
        inTable.insert(row.fixture);
    }
    std::set<std::string> onDisk;
    for (const auto& entry : std::filesystem::directory_iterator(kFixtures)) {
        const std::string file = entry.path().filename().string();
        if (file.size() > 6 && file.compare(file.size() - 6, 6, "-a.png") == 0) {
            const std::string name = file.substr(0, file.size() - 6);
            onDisk.insert(name);
            EXPECT_TRUE(std::filesystem::exists(kFixtures + name + "-b.png")) << name;
        }
    }
    EXPECT_EQ(onDisk, inTable);
}

}  // namespace
}  // namespace duoglance
