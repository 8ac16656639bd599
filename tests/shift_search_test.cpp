#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/colour_delta.hpp"
#include "engine/figures.hpp"
#include "engine/ignore_mask.hpp"
#include "engine/picture_style.hpp"
#include "engine/shift_search.hpp"
#include "images/helper_threads.hpp"

namespace duoglance {
namespace {

// An image drawn from rows of characters: '.' white, '#' black, 'r' red, 'g' a light grey.
Image drawn(const std::vector<std::string>& rows) {
    Image image = initImage(static_cast<std::int32_t>(rows.front().size()),
                            static_cast<std::int32_t>(rows.size()));
    for (std::size_t y = 0; y < rows.size(); ++y) {
        for (std::size_t x = 0; x < rows[y].size(); ++x) {
            const char c = rows[y][x];
            image.data[y * rows[y].size() + x] = c == '#'   ? Pixel{0, 0, 0, 255}
                                                 : c == 'r' ? Pixel{255, 0, 0, 255}
                                                 : c == 'g' ? Pixel{200, 200, 200, 255}
                                                            : Pixel{255, 255, 255, 255};
        }
    }
    return image;
}

// Whether p is within the threshold of a pixel of other at Chebyshev distance 1 to n from
// (x, y), outside the ignored pixels: every offset of the square tried, in no clever order.
bool nearByDefinition(const Pixel& p, const Image& other, const IgnoreMask& mask, int n,
                      std::int32_t x, std::int32_t y, double maxDelta) {
    for (int dy = -n; dy <= n; ++dy) {
        for (int dx = -n; dx <= n; ++dx) {
            const std::int32_t px = x + dx;
            const std::int32_t py = y + dy;
            if ((dx == 0 && dy == 0) || px < 0 || py < 0 || px >= other.width ||
                py >= other.height) {
                continue;
            }
            const auto k = static_cast<std::size_t>(py) * static_cast<std::size_t>(other.width) +
                           static_cast<std::size_t>(px);
            if (!mask.empty() && mask.ignored[k] != 0) {
                continue;
            }
            if (yiqDelta(p, other.data[k]) <= maxDelta) {
                return true;
            }
        }
    }
    return false;
}

// The classes by the definition: the pixels the comparison without a tolerance finds changed,
// each turned shifted when both of its colours are found nearby in the other image.
std::vector<PixelClass> classesByDefinition(const Image& a, const Image& b,
                                            const MeasureOptions& options) {
    MeasureOptions without = options;
    without.shiftTolerance = 0;
    std::vector<PixelClass> classes =
        classifyPixels(measureDifference(a, b, without), without, a.width, a.height);
    static const IgnoreMask kNone;
    const IgnoreMask& mask = options.ignore ? *options.ignore : kNone;
    const double maxDelta = maxDeltaFor(options.threshold);
    for (std::int32_t y = 0; y < a.height; ++y) {
        for (std::int32_t x = 0; x < a.width; ++x) {
            const auto k = static_cast<std::size_t>(y) * static_cast<std::size_t>(a.width) +
                           static_cast<std::size_t>(x);
            const int n = options.shiftTolerance;
            if (classes[k] == PixelClass::changed &&
                nearByDefinition(a.data[k], b, mask, n, x, y, maxDelta) &&
                nearByDefinition(b.data[k], a, mask, n, x, y, maxDelta)) {
                classes[k] = PixelClass::shifted;
            }
        }
    }
    return classes;
}

std::uint64_t countOf(const std::vector<PixelClass>& classes, PixelClass kind) {
    std::uint64_t count = 0;
    for (const PixelClass c : classes) {
        count += c == kind ? 1 : 0;
    }
    return count;
}

// Checks the figures at options against the definition, class by class.
void expectAsDefined(const Image& a, const Image& b, const MeasureOptions& options) {
    const DifferenceFigures f = measureDifference(a, b, options);
    const std::vector<PixelClass> expected = classesByDefinition(a, b, options);
    EXPECT_EQ(classifyPixels(f, options, a.width, a.height), expected);
    EXPECT_EQ(f.changedPixels, countOf(expected, PixelClass::changed));
    if (options.shiftTolerance > 0) {
        EXPECT_EQ(f.shiftedPixels, countOf(expected, PixelClass::shifted));
    } else {
        EXPECT_FALSE(f.shiftedPixels.has_value());
    }
}

// An L of black, three high, at column 2 of a 9 x 5 image; moved right by one and by two.
const std::vector<std::string> kGlyph = {
    ".........", "..#......", "..#......", "..###....", ".........",
};
const std::vector<std::string> kGlyphBy1 = {
    ".........", "...#.....", "...#.....", "...###...", ".........",
};
const std::vector<std::string> kGlyphBy2 = {
    ".........", "....#....", "....#....", "....###..", ".........",
};
const std::vector<std::string> kGlyphDiagonal = {
    ".........", ".........", "...#.....", "...#.....", "...###...",
};
const std::vector<std::string> kGlyphRed = {
    ".........", "..r......", "..r......", "..rrr....", ".........",
};
const std::vector<std::string> kBlank = {
    ".........", ".........", ".........", ".........", ".........",
};
// A bar on the left edge, moved inwards by one, and moved out of the image.
const std::vector<std::string> kEdgeBar = {".......", "#......", "#......", "#......", "......."};
const std::vector<std::string> kEdgeBarIn = {".......", ".#.....", ".#.....", ".#.....", "......."};
const std::vector<std::string> kEdgeBlank = {".......", ".......", ".......", ".......", "......."};

struct ShiftCase {
    const char* name;
    const std::vector<std::string>* a;
    const std::vector<std::string>* b;
    int tolerance;
    std::uint64_t changed;
    std::uint64_t shifted;
};

// The counts worked out by hand from the definition; the test holds the engine to the
// brute-force definition as well.
const ShiftCase kCases[] = {
    {"glyph moved by 1, no tolerance", &kGlyph, &kGlyphBy1, 0, 6, 0},
    {"glyph moved by 1, tolerance 1", &kGlyph, &kGlyphBy1, 1, 0, 6},
    {"glyph moved by 1, tolerance 2", &kGlyph, &kGlyphBy1, 2, 0, 6},
    {"glyph moved by 2, no tolerance", &kGlyph, &kGlyphBy2, 0, 8, 0},
    // Only the pixels next to the other image's glyph find it one pixel away.
    {"glyph moved by 2, tolerance 1", &kGlyph, &kGlyphBy2, 1, 5, 3},
    {"glyph moved by 2, tolerance 2", &kGlyph, &kGlyphBy2, 2, 0, 8},
    {"glyph moved diagonally, tolerance 1", &kGlyph, &kGlyphDiagonal, 1, 0, 8},
    // Red is not within the threshold of black or white: a colour change is no shift.
    {"glyph recoloured, tolerance 2", &kGlyph, &kGlyphRed, 2, 5, 0},
    // The second image's white is found in the first one, its black nowhere: one direction.
    {"glyph only in the second image", &kBlank, &kGlyph, 2, 5, 0},
    {"glyph only in the first image", &kGlyph, &kBlank, 2, 5, 0},
    {"bar moved off the left edge", &kEdgeBarIn, &kEdgeBar, 1, 0, 6},
    {"bar moved out of the image", &kEdgeBar, &kEdgeBlank, 1, 3, 0},
};

TEST(shift_search, counts_of_moved_recoloured_and_lone_shapes_follow_the_definition) {
    for (const ShiftCase& row : kCases) {
        SCOPED_TRACE(row.name);
        const Image a = drawn(*row.a);
        const Image b = drawn(*row.b);
        MeasureOptions options;
        options.shiftTolerance = row.tolerance;
        const DifferenceFigures f = measureDifference(a, b, options);
        EXPECT_EQ(f.changedPixels, row.changed);
        EXPECT_EQ(f.shiftedPixels.value_or(0), row.shifted);
        expectAsDefined(a, b, options);
        // The bounds and the regions see only what is still changed.
        EXPECT_EQ(f.changedBounds.has_value(), row.changed > 0);
        std::uint64_t inRegions = 0;
        for (const Region& region : f.regions) {
            inRegions += region.pixels;
        }
        EXPECT_EQ(inRegions, row.changed);
        // Both ways round the same pixels are shifted: the definition is symmetric.
        const DifferenceFigures swapped = measureDifference(b, a, options);
        EXPECT_EQ(swapped.changedPixels, f.changedPixels);
        EXPECT_EQ(swapped.shiftedPixels, f.shiftedPixels);
    }
}

// An ignored pixel is never a match: the glyph's new place ignored leaves the old one changed.
TEST(shift_search, ignored_neighbours_excuse_nothing) {
    const Image a = drawn(kGlyph);
    const Image b = drawn(kGlyphBy1);
    MeasureOptions options;
    options.shiftTolerance = 1;
    options.ignore =
        std::make_shared<const IgnoreMask>(makeIgnoreMask(a.width, a.height, {Box{3, 0, 1, 5}}));
    const DifferenceFigures f = measureDifference(a, b, options);
    EXPECT_EQ(f.ignoredPixels, 5u);
    // (2, 1) and (2, 2) would find their black only in the ignored column: changed. (2, 3)
    // finds it in the ignored column too, and (5, 3) finds black at (4, 3) in both images.
    expectAsDefined(a, b, options);
    EXPECT_EQ(f.changedPixels, 3u);
    EXPECT_EQ(f.shiftedPixels, 1u);
}

// Anti-aliasing is left out first: its count is the same with a tolerance, and the shift search
// takes only what it left changed.
TEST(shift_search, anti_aliasing_is_left_out_before_the_search) {
    const std::vector<std::string> soft = {
        "..........", "..gg......", "..g#g.....", "..g##g....", "...ggg....", "..........",
    };
    const std::vector<std::string> softBy1 = {
        "..........", "...gg.....", "...g#g....", "...g##g...", "....ggg...", "..........",
    };
    const Image a = drawn(soft);
    const Image b = drawn(softBy1);
    for (const int tolerance : {0, 1, 2}) {
        SCOPED_TRACE(tolerance);
        MeasureOptions options;
        options.ignoreAntialiasing = true;
        options.shiftTolerance = tolerance;
        MeasureOptions without = options;
        without.shiftTolerance = 0;
        const DifferenceFigures f = measureDifference(a, b, options);
        EXPECT_EQ(f.antialiasedPixels, measureDifference(a, b, without).antialiasedPixels);
        expectAsDefined(a, b, options);
    }
}

// A large pair of many changed pixels, in bands on helper threads and on this thread alone:
// the same runs as the definition, at every tolerance and threshold.
TEST(shift_search, bands_on_threads_give_the_definitions_classes) {
    std::mt19937 random(7);
    const std::int32_t width = 300;
    const std::int32_t height = 200;
    Image a = initImage(width, height);
    const Pixel palette[] = {
        {0, 0, 0, 255}, {255, 255, 255, 255}, {40, 90, 200, 255}, {250, 250, 248, 255}};
    for (Pixel& p : a.data) {
        p = palette[random() % 4];
    }
    // Each row of the second moved by 0 to 2 pixels, and a few pixels recoloured.
    Image b = a;
    for (std::int32_t y = 0; y < height; ++y) {
        const auto shift = static_cast<std::int32_t>(random() % 3);
        const auto row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        for (std::int32_t x = 0; x < width; ++x) {
            const std::int32_t from = x >= shift ? x - shift : 0;
            b.data[row + static_cast<std::size_t>(x)] =
                a.data[row + static_cast<std::size_t>(from)];
        }
    }
    for (int k = 0; k < 500; ++k) {
        b.data[random() % b.data.size()] = Pixel{255, 0, 0, 255};
    }
    for (const double threshold : {0.0, 0.1}) {
        for (const int tolerance : {1, 3}) {
            SCOPED_TRACE(std::to_string(threshold) + " at " + std::to_string(tolerance));
            MeasureOptions options;
            options.threshold = threshold;
            options.shiftTolerance = tolerance;
            expectAsDefined(a, b, options);
            const DifferenceFigures many = measureDifference(a, b, options);
            const NoHelperThreads alone;
            const DifferenceFigures one = measureDifference(a, b, options);
            EXPECT_EQ(one.changedRuns, many.changedRuns);
            EXPECT_EQ(one.shiftedRuns, many.shiftedRuns);
            EXPECT_GT(*many.shiftedPixels, 0u);
        }
    }
}

// The highlight picture draws shifted pixels in their own colour; the mask leaves them black.
TEST(shift_search, highlight_draws_shifted_pixels_green_and_the_mask_leaves_them_out) {
    const Image a = drawn(kGlyph);
    const Image b = drawn(kGlyphBy2);
    MeasureOptions options;
    options.shiftTolerance = 1;
    const DifferenceFigures f = measureDifference(a, b, options);
    const std::vector<PixelClass> classes = classifyPixels(f, options, a.width, a.height);
    const Image highlight = highlightPicture(a, classes, StyleOptions{});
    const Image mask = maskPicture(a.width, a.height, classes, StyleOptions{}, false);
    for (std::size_t k = 0; k < classes.size(); ++k) {
        SCOPED_TRACE(k);
        if (classes[k] == PixelClass::shifted) {
            EXPECT_EQ(highlight.data[k], kShiftedColour);
            EXPECT_EQ(mask.data[k], (Pixel{0, 0, 0, 255}));
        } else if (classes[k] == PixelClass::changed) {
            EXPECT_EQ(highlight.data[k], StyleOptions{}.diffColour);
        }
    }
    EXPECT_EQ(countOf(classes, PixelClass::shifted), 3u);
}

}  // namespace
}  // namespace duoglance
