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
#include <functional>
#include <limits>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/antialiasing.hpp"
#include "engine/colour_delta.hpp"
#include "engine/figures.hpp"
#include "images/image_file.hpp"
#include "tests/test_support.hpp"

namespace duoglance {
namespace {

// One row is one run of the matcher on a pair. The test subtracts without from counted as unsigned
// numbers, so without must not be the larger: text-shift-x at 0.1 has 111 and 56, which leaves 55
// pixels expected as anti-aliased.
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

// Ends in a slash because the tests append file names to it directly.
const std::string kFixtures = std::string(DUOGLANCE_TEST_DATA) + "/antialias/";

// The classes as rows of characters ('.' same, '#' changed, 'a' anti-aliased), so that a
// failing row shows which pixels the engine decided otherwise.
std::string drawnClasses(const std::vector<PixelClass>& classes, std::int32_t width) {
    std::string text;
    for (std::size_t k = 0; k < classes.size(); ++k) {
        text += classes[k] == PixelClass::changed       ? '#'
                : classes[k] == PixelClass::antialiased ? 'a'
                                                        : '.';
        // The classes lie row by row, so with a width of 3 a line ends after k = 2, 5 and so on.
        // The width must not be zero, or the remainder is undefined.
        if ((k + 1) % static_cast<std::size_t>(width) == 0) {
            text += '\n';
        }
    }
    return text;
}

// Counts from the class of each pixel, which lets the test below hold the per-pixel map against
// the totals that the figures report.
std::uint64_t countOf(const std::vector<PixelClass>& classes, PixelClass kind) {
    std::uint64_t count = 0;
    for (const PixelClass c : classes) {
        count += c == kind ? 1 : 0;
    }
    return count;
}

class MatchesMatcher : public testing::TestWithParam<MatcherCount> {};

// Measures the same pair twice, first with anti-aliased pixels counted and then with them left
// out. The first run relies on ignoreAntialiasing being off in a default MeasureOptions; only the
// threshold is set before it.
TEST_P(MatchesMatcher, with_and_without_antialiasing) {
    const MatcherCount& row = GetParam();
    const Image a = loadImage(kFixtures + row.fixture + "-a.png");
    const Image b = loadImage(kFixtures + row.fixture + "-b.png");
    MeasureOptions options;
    options.threshold = row.threshold;

    const DifferenceFigures counted = measureDifference(a, b, options);
    EXPECT_EQ(counted.changedPixels, row.counted);
    // Without the anti-aliasing test the figure has to be absent, not zero, so that it differs
    // from a run that looked for such pixels and found none.
    EXPECT_FALSE(counted.antialiasedPixels.has_value());

    options.ignoreAntialiasing = true;
    const DifferenceFigures without = measureDifference(a, b, options);
    // Takes the same options and figures as the second run, so the map describes that run and not
    // the first one. The size comes from the first image, as both images of a pair are equally
    // large.
    const auto classes = classifyPixels(without, options, a.width, a.height);
    EXPECT_EQ(without.changedPixels, row.without) << "what the engine left out ('a'):\n"
                                                  << drawnClasses(classes, a.width);
    // The pixels left out must be just the ones the two counts differ by: edge-soft-moved has 12
    // and 0, so 12 are expected. An empty optional does not equal any number, so a missing figure
    // fails here too.
    EXPECT_EQ(without.antialiasedPixels, row.counted - row.without);
    // The map and the totals must agree for both classes; a right total with pixels drawn in the
    // wrong class would otherwise pass.
    EXPECT_EQ(countOf(classes, PixelClass::changed), without.changedPixels);
    EXPECT_EQ(countOf(classes, PixelClass::antialiased), without.antialiasedPixels);
}

// GoogleTest wants parameter names that are unique and made of letters, digits and underscores.
// "edge-moved" at 0.1 starts as edge-moved_t0.100000, loses its trailing zeros to become
// edge-moved_t0.1, and ends as edge_moved_t0_1.
std::string rowName(const testing::TestParamInfo<MatcherCount>& info) {
    std::string name =
        std::string(info.param.fixture) + "_t" + std::to_string(info.param.threshold);
    // std::to_string gives six decimals: 0.050000 becomes 0_05, 0.000000 becomes 0.
    while (name.back() == '0') {
        name.pop_back();
    }
    // The decimal point stops the loop above, which keeps the zero in front of it: threshold 0
    // goes from _t0.000000 to _t0. and here to _t0.
    if (name.back() == '.') {
        name.pop_back();
    }
    for (char& c : name) {
        c = (c == '-' || c == '.') ? '_' : c;
    }
    return name;
}

// Each row of the table becomes a test of its own, so a failure names its fixture and threshold
// and the other rows still run.
INSTANTIATE_TEST_SUITE_P(Antialiasing, MatchesMatcher, testing::ValuesIn(kMatcherCounts), rowName);

// A fixture drawn but left out of the table, or a row whose files are gone, would go unseen.
TEST(antialias_fixtures, every_pair_has_counts_and_every_count_its_pair) {
    // A set, because a fixture has one row per threshold and its name must count once. It also
    // makes the order of the table and of the directory listing, which is unspecified, irrelevant
    // to the comparison.
    std::set<std::string> inTable;
    for (const MatcherCount& row : kMatcherCounts) {
        inTable.insert(row.fixture);
    }
    std::set<std::string> onDisk;
    for (const auto& entry : std::filesystem::directory_iterator(kFixtures)) {
        const std::string file = entry.path().filename().string();
        // "-a.png" is six characters long. Asking for more than six keeps the subtraction from
        // wrapping below zero and the fixture name from being empty: row-7x1-a.png has 13
        // characters, and its first 7 give row-7x1.
        if (file.size() > 6 && file.compare(file.size() - 6, 6, "-a.png") == 0) {
            const std::string name = file.substr(0, file.size() - 6);
            onDisk.insert(name);
            // Pairs are found through their first image, so the second is looked up by name.
            EXPECT_TRUE(std::filesystem::exists(kFixtures + name + "-b.png")) << name;
        }
    }
    // Equality covers both directions at once: a pair without rows and rows without a pair each
    // make the sets differ.
    EXPECT_EQ(onDisk, inTable);
}

// The banded pass against the pixel-by-pixel test: for each pair, the changed runs split by
// isAntialiased one pixel at a time (in double arithmetic) must be what splitAntialiased gives
// in one band, and what it gives in bands of every size below (cut within rows, at row ends and
// across them, so that anti-aliased pixels' neighbourhoods cross band boundaries), on threads.

Image opaqueNoise(std::int32_t width, std::int32_t height, std::uint32_t seed, int levels = 256) {
    Image image = initImage(width, height);
    // The output of mt19937 for a given seed is fixed by the C++ standard, and the plain remainder
    // below adds nothing that depends on the library, as a standard distribution would. The same
    // seed therefore draws the same noise on every platform.
    std::mt19937 random(seed);
    for (Pixel& p : image.data) {
        for (int c = 0; c < 3; ++c) {
            // levels below 256 repeat colours: equal neighbours, siblings and tied extremes.
            const auto level = static_cast<int>(random() % static_cast<std::uint32_t>(levels));
            // Spreads the levels over the whole range from 0 to 255: two levels give 0 and 255,
            // three give 0, 127 and 255. At least two levels are needed, as one would divide by
            // zero.
            p[static_cast<std::size_t>(c)] =
                static_cast<std::uint8_t>(levels == 256 ? level : level * 255 / (levels - 1));
        }
        p[3] = 255;
    }
    return image;
}

// Soft-edged discs and a diagonal band, grey on white, centred at cx + shift: anti-aliased edges
// that move when shift does. alpha below 255 makes the right half translucent.
Image softShapes(std::int32_t width, std::int32_t height, double shift, std::uint8_t alpha = 255) {
    Image image = initImage(width, height);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            const double dx = x - (width / 2.0 + shift);
            const double dy = y - height / 2.0;
            // Ink is full inside the disc and fades to none over the last pixel of its radius. At
            // 64 x 48 the radius is 16, so a distance of 15 gives 1, 15.5 gives 0.5 and 16 gives
            // 0.
            const double disc =
                std::clamp(std::min(width, height) / 3.0 - std::hypot(dx, dy), 0.0, 1.0);
            // The band follows x = shift + 0.7 y, solid up to one pixel to either side and gone at
            // two. In row 5 with no shift its centre is at 3.5, so x = 5 is 1.5 away and gets half
            // the ink.
            const double band = std::clamp(2.0 - std::abs(x - shift - y * 0.7), 0.0, 1.0);
            // The larger of the two, not their sum, keeps ink within 0 to 1 where disc and band
            // overlap. Grey then stays between 55 for full ink and 255 for none, so the cast to a
            // byte cannot overflow.
            const double ink = std::max(disc, band);
            const auto grey = static_cast<std::uint8_t>(255.0 - 200.0 * ink);
            image.data[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                       static_cast<std::size_t>(x)] = {grey, grey, grey,
                                                       x * 2 >= width ? alpha : std::uint8_t{255}};
        }
    }
    return image;
}

// The images come from a function, so they are drawn when the case runs and not while the table is
// being initialised. Both images of a pair must have the same size, since the test takes width and
// height from the first.
struct BandCase {
    const char* name;
    std::function<std::pair<Image, Image>()> pair;
    double threshold;
    bool ignoreCentre;    // an ignore mask over the middle of the images
    bool findsSomething;  // the pair must have anti-aliased pixels, or the case tests little
};

void PrintTo(const BandCase& row, std::ostream* os) {
    *os << row.name;
}

// The pixel-by-pixel split, as the public test gives it.
AntialiasingSplit onePixelAtATime(const Image& a, const Image& b, const IgnoreMask& mask,
                                  const std::vector<PixelRun>& changed) {
    const PixelSource first{&a, nullptr, nullptr};
    // An empty mask is passed as a null pointer explicitly, because data() of an empty vector is
    // not bound to return null.
    const PixelSource second{&b, &a, mask.empty() ? nullptr : mask.ignored.data()};
    AntialiasingSplit split;
    for (const PixelRun& run : changed) {
        for (std::int32_t x = run.x; x < run.x + run.length; ++x) {
            // A changed pixel counts as anti-aliased if the test holds in either direction, with
            // each image in turn as the one examined. The result therefore does not depend on
            // which image comes first.
            const bool aa = isAntialiased(first, second, x, run.y, a.width, a.height) ||
                            isAntialiased(second, first, x, run.y, a.width, a.height);
            std::vector<PixelRun>& runs = aa ? split.antialiased : split.changed;
            // Joins the pixel to the last run of its class only if it follows directly in the same
            // row. If a run at x = 3 of length 4 has an anti-aliased pixel at 5, changed gets 3 to
            // 4 and then 6 alone, and antialiased gets 5. The test compares run lists for
            // equality, so splitAntialiased has to cut and join its runs in the same way.
            if (!runs.empty() && runs.back().y == run.y &&
                runs.back().x + runs.back().length == x) {
                ++runs.back().length;
            } else {
                runs.push_back({run.y, x, 1});
            }
        }
    }
    return split;
}

// Marks the middle third in each direction, with the upper bounds excluded. For 40 x 40 that is 13
// to 25 both ways, 169 pixels. The ignored count goes up with each byte set, so the two stay in
// step.
IgnoreMask centreIgnored(std::int32_t width, std::int32_t height) {
    IgnoreMask mask{width, height,
                    std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height), 0};
    for (std::int32_t y = height / 3; y < height * 2 / 3; ++y) {
        for (std::int32_t x = width / 3; x < width * 2 / 3; ++x) {
            mask.ignored[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x] = 1;
            ++mask.count;
        }
    }
    return mask;
}

class BandedAntialiasing : public testing::TestWithParam<BandCase> {};

// Splits one list of changed runs in several ways and expects equal results. The change pass runs
// once, so a difference can only come from the split. The checks are EXPECTs, which let the
// remaining band sizes run after a failure.
TEST_P(BandedAntialiasing, matches_one_band_and_the_pixel_test) {
    const BandCase& row = GetParam();
    const auto [a, b] = row.pair();
    const IgnoreMask mask = row.ignoreCentre ? centreIgnored(a.width, a.height) : IgnoreMask{};
    const std::vector<PixelRun> changed = runChangePass(a, b, row.threshold, mask).changed;

    const AntialiasingSplit reference = onePixelAtATime(a, b, mask, changed);
    // The largest possible band size takes in all the pixels, so there is no boundary between
    // bands. This separates the rule for a pixel from the cutting into bands, which is tested
    // further down.
    const AntialiasingSplit single =
        splitAntialiased(a, b, mask, changed, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(single.changed, reference.changed);
    EXPECT_EQ(single.antialiased, reference.antialiased);
    // A split only sorts pixels into two classes, so none may be lost or appear twice.
    EXPECT_EQ(pixelsIn(single.changed) + pixelsIn(single.antialiased), pixelsIn(changed));
    // Both classes must occur in these cases: if one were empty, a split that put everything on
    // the other side would pass. Cases without the flag may have both classes too; it is just not
    // demanded of them.
    if (row.findsSomething) {
        EXPECT_GT(pixelsIn(single.antialiased), 0U);
        EXPECT_GT(pixelsIn(single.changed), 0U);
    }
    const auto w = static_cast<std::uint64_t>(a.width);
    // The sizes around the width put the cuts just before, at and just after the row ends. For a
    // width of 64 they are 63, 64 and 65, and 3 * w + 2 gives 194, a little over three rows.
    // Images one pixel wide make w - 1 zero, so splitAntialiased is called with a band size of 0
    // as well.
    for (const std::uint64_t band :
         {std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{3}, std::uint64_t{7}, w - 1, w, w + 1,
          3 * w + 2, kAntialiasingBandPixels}) {
        // Adds the band size to any failure message inside the loop, since the expectations
        // themselves read the same for every size.
        SCOPED_TRACE("bands of " + std::to_string(band) + " pixels");
        const AntialiasingSplit banded = splitAntialiased(a, b, mask, changed, band);
        // Compared with the single band, which has already been held against the reference. A
        // failure here alone points to the band boundaries and not to the test of a pixel.
        EXPECT_EQ(banded.changed, single.changed);
        EXPECT_EQ(banded.antialiased, single.antialiased);
    }
}

// Two different seeds make the images unrelated, while keeping them the same on each run.
std::pair<Image, Image> noisePair(std::int32_t width, std::int32_t height, int levels) {
    return {opaqueNoise(width, height, 1, levels), opaqueNoise(width, height, 2, levels)};
}

// A shift of 0.6 is not a whole pixel, so the edges take on other shades of grey instead of the
// same ones one place further on.
std::pair<Image, Image> movedShapes(std::int32_t width, std::int32_t height, std::uint8_t alpha) {
    return {softShapes(width, height, 0.0, alpha), softShapes(width, height, 0.6, alpha)};
}

// Noise with few levels is full of equal neighbours, and the moved shapes supply real soft edges.
// In the images one pixel wide or tall and in the 2 x 2 one, every pixel lies on a border, so no
// neighbourhood is complete. findsSomething is set for the cases that must yield both classes.
const BandCase kBandCases[] = {
    {"every_pixel_changed_noise", [] { return noisePair(67, 41, 256); }, 0.1, false, false},
    {"noise_of_three_levels", [] { return noisePair(53, 47, 3); }, 0.0, false, false},
    {"noise_of_two_levels_ignoring_the_centre", [] { return noisePair(40, 40, 2); }, 0.0, true,
     true},
    {"translucent_noise",
     [] {
         return std::pair{test::randomImage(45, 38, 3), test::randomImage(45, 38, 4)};
     },
     0.0, false, false},
    {"soft_edges_moved", [] { return movedShapes(64, 48, 255); }, 0.0, false, true},
    {"soft_edges_moved_half_translucent", [] { return movedShapes(64, 48, 128); }, 0.0, false,
     true},
    {"soft_edges_moved_ignoring_the_centre", [] { return movedShapes(64, 48, 255); }, 0.05, true,
     true},
    {"one_pixel_wide", [] { return noisePair(1, 90, 3); }, 0.0, false, false},
    {"one_pixel_tall", [] { return noisePair(90, 1, 3); }, 0.0, false, false},
    {"one_pixel", [] { return noisePair(1, 1, 256); }, 0.0, false, false},
    {"two_by_two", [] { return noisePair(2, 2, 2); }, 0.0, false, false},
    {"three_wide_soft_edges", [] { return movedShapes(3, 40, 255); }, 0.0, false, false},
    {"three_tall_noise", [] { return noisePair(40, 3, 3); }, 0.0, false, false},
};

// The names go to GoogleTest unchanged, so in the table above they must be unique and use only
// letters, digits and underscores.
std::string caseName(const testing::TestParamInfo<BandCase>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Pairs, BandedAntialiasing, testing::ValuesIn(kBandCases), caseName);

}  // namespace
}  // namespace duoglance
