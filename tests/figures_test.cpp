#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/change_pass.hpp"
#include "engine/colour_delta.hpp"
#include "engine/difference.hpp"
#include "engine/figures.hpp"
#include "engine/ignore_mask.hpp"
#include "engine/regions.hpp"
#include "engine/ssim.hpp"
#include "front/gates.hpp"
#include "images/error.hpp"
#include "tests/kernel_cases.hpp"
#include "tests/test_support.hpp"

namespace duoglance {
namespace {

constexpr Pixel kBlack{0, 0, 0, 255};
constexpr Pixel kWhite{255, 255, 255, 255};

// An image drawn from rows of characters: '.' white, '#' black, 'g' mid grey, 'r' red.
Image drawn(const std::vector<std::string>& rows) {
    // The width comes from the first row, while each row's own length serves as its stride below.
    // So rows must not be empty and must have equal lengths, or pixels would land in the wrong
    // place.
    Image image = initImage(static_cast<std::int32_t>(rows.front().size()),
                            static_cast<std::int32_t>(rows.size()));
    for (std::size_t y = 0; y < rows.size(); ++y) {
        for (std::size_t x = 0; x < rows[y].size(); ++x) {
            const char c = rows[y][x];
            image.data[y * rows[y].size() + x] = c == '#'   ? kBlack
                                                 : c == 'g' ? Pixel{128, 128, 128, 255}
                                                 : c == 'r' ? Pixel{255, 0, 0, 255}
                                                            : kWhite;
        }
    }
    return image;
}

// Only the threshold is set; anti-aliasing, SSIM and the mask keep their defaults, so a test that
// passes this on measures the plain figures.
MeasureOptions withThreshold(double threshold) {
    MeasureOptions options;
    options.threshold = threshold;
    return options;
}

TEST(colour_delta, equal_pixels_give_zero_and_opposite_corners_the_largest_delta) {
    EXPECT_EQ(yiqDelta({9, 80, 200, 255}, {9, 80, 200, 255}), 0.0);
    EXPECT_EQ(yiqDelta({9, 80, 200, 7}, {9, 80, 200, 7}), 0.0);
    // Red against cyan gives a larger delta than black against white below, 35214.749 against
    // 32857.133, because colour counts as well as brightness. It must still stay under
    // kMaxYiqDelta, the top of the scale.
    EXPECT_NEAR(yiqDelta({255, 0, 0, 255}, {0, 255, 255, 255}), 35214.749, 1e-3);
    EXPECT_LT(yiqDelta({255, 0, 0, 255}, {0, 255, 255, 255}), kMaxYiqDelta);
    EXPECT_NEAR(yiqDelta(kBlack, kWhite), 32857.133, 1e-3);
    // Blended over white, anything fully transparent is white.
    EXPECT_EQ(yiqDelta({0, 0, 0, 0}, kWhite), 0.0);
    // At alpha 0 the colour bytes have no say, so two quite different colours give exactly 0.
    EXPECT_EQ(yiqDelta({12, 200, 7, 0}, {250, 3, 90, 0}), 0.0);
    // Black at alpha 128 over white leaves 255 - 128 = 127 in each channel, so it should measure
    // like opaque grey 127. The tolerance of 1.0 leaves room for rounding in the blend.
    EXPECT_NEAR(yiqDelta({0, 0, 0, 128}, kWhite), yiqDelta({127, 127, 127, 255}, kWhite), 1.0);
}

// The vector passes are held to the plain one on every kind of pixel pair, length and mask (the
// widths this processor lacks fall back to the plain one), and the plain one to the exact delta:
// their whole-number shortcuts may never change a decision.
TEST(change_pass, the_vector_form_matches_the_plain_one) {
    std::mt19937 random(4);
    for (const auto& [width, height] : {std::pair{1, 1}, std::pair{3, 2}, std::pair{17, 5},
                                        std::pair{64, 9}, std::pair{131, 37}, std::pair{1000, 3}}) {
        for (const int kind : {0, 1, 2}) {
            SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + " kind " +
                         std::to_string(kind));
            Image a = test::randomImage(width, height, static_cast<std::uint32_t>(random()));
            Image b = a;
            for (std::size_t k = 0; k < b.data.size(); ++k) {
                const auto bits = random();
                if (bits % 3 == 0) {
                    continue;  // equal pixels between the others
                }
                for (int c = 0; c < 4; ++c) {
                    // kind 0 small steps near the usual thresholds, 1 anything, 2 opaque
                    const int step = kind == 1 ? static_cast<int>(random() % 256)
                                               : static_cast<int>(random() % 61) - 30;
                    b.data[k][c] =
                        static_cast<std::uint8_t>(std::clamp(a.data[k][c] + step, 0, 255));
                }
                if (kind != 1) {
                    a.data[k][3] = b.data[k][3] = 255;
                }
            }
            const IgnoreMask none;
            const IgnoreMask some = makeIgnoreMask(width, height, {{1, 0, 5, 2}, {0, 3, 1, 9}});
            for (const double threshold : {0.0, 0.001, 0.05, 0.1, 0.2, 0.5, 1.0}) {
                for (const IgnoreMask* mask : {&none, &some}) {
                    const PassTotals plain = detail::runChangePassPlain(a, b, threshold, *mask);
                    for (const auto kernel : {detail::Kernel::sse2, detail::Kernel::avx2}) {
                        ASSERT_EQ(detail::runChangePassWith(kernel, a, b, threshold, *mask), plain)
                            << threshold << " kernel " << static_cast<int>(kernel);
                    }
                    ASSERT_EQ(runChangePass(a, b, threshold, *mask), plain);
                }
            }
        }
    }
}

TEST(change_pass, whole_number_bounds_agree_with_the_exact_delta_on_every_difference) {
    // Every opaque difference on a grid of steps of 5 in each channel, as one image pair.
    Image a = initImage(103 * 103, 103);
    // From -255 to 255 in steps of 5 there are 103 values per channel, so 103 * 103 * 103 =
    // 1092727 combinations fill the image exactly, with k as the running pixel index.
    Image b = a;
    std::size_t k = 0;
    for (int dr = -255; dr <= 255; dr += 5) {
        for (int dg = -255; dg <= 255; dg += 5) {
            for (int db = -255; db <= 255; db += 5) {
                const int d[3] = {dr, dg, db};
                for (int c = 0; c < 3; ++c) {
                    // A signed difference cannot be stored in a byte, so its positive part goes to
                    // the first image and its negative part to the second. A difference of -40
                    // gives 0 and 40, and first minus second is -40 again.
                    a.data[k][c] = static_cast<std::uint8_t>(std::max(d[c], 0));
                    b.data[k][c] = static_cast<std::uint8_t>(std::max(-d[c], 0));
                }
                // Opaque pixels are not altered by blending over white, so the difference that is
                // measured is the one on the grid.
                a.data[k][3] = b.data[k][3] = 255;
                ++k;
            }
        }
    }
    for (const double threshold : {0.0, 0.02, 0.1, 0.25, 0.5, 0.75, 0.999}) {
        SCOPED_TRACE(threshold);
        const PassTotals totals = runChangePass(a, b, threshold, IgnoreMask{});
        std::uint64_t expected = 0;
        for (std::size_t p = 0; p < a.data.size(); ++p) {
            // The comparison is strict: a delta equal to the limit counts as unchanged, and the
            // whole-number bounds must round the same way.
            expected += yiqDelta(a.data[p], b.data[p]) > maxDeltaFor(threshold) ? 1 : 0;
        }
        // The pass reports runs, so the lengths are added up to get a pixel count that can be held
        // against the per-pixel one.
        std::uint64_t counted = 0;
        for (const PixelRun& run : totals.changed) {
            counted += static_cast<std::uint64_t>(run.length);
        }
        EXPECT_EQ(counted, expected);
    }
}

TEST(measure_difference, figures_of_small_pairs) {
    // Each case is small enough to count. In the diagonal one the changed pixels are (0,0), (1,1)
    // and (3,2): the first two touch at a corner and form one region, while the third is two
    // columns further on and forms another, so the count is 2.
    const struct {
        const char* name;
        Image a, b;
        double threshold;
        std::uint64_t changed;
        // Empty when nothing counts as changed, which is not the same as a box of zero size.
        std::optional<Box> bounds;
        std::uint64_t regions;
        // Value, channel, x and y, with -1 for the last three when the images are equal. It does
        // not depend on the threshold: at threshold 1 nothing is changed, yet the maximum is still
        // 255.
        MaxDifference max;
        // Empty for equal images, where the ratio would be infinite. Black against red differs in
        // one of three channels, so the mean square error is 255 * 255 / 3 and the result 10 *
        // log10(3); 3 of 12 pixels turned from black to white give 10 * log10(4).
        std::optional<double> psnr;
    } cases[] = {
        {"identical",
         drawn({"#.#", ".#."}),
         drawn({"#.#", ".#."}),
         0.0,
         0,
         std::nullopt,
         0,
         {0, -1, -1, -1},
         std::nullopt},
        {"all changed",
         drawn({"###", "###"}),
         drawn({"...", "..."}),
         0.1,
         6,
         Box{0, 0, 3, 2},
         1,
         {255, 0, 0, 0},
         0.0},
        {"one pixel",
         drawn({"#"}),
         drawn({"r"}),
         0.1,
         1,
         Box{0, 0, 1, 1},
         1,
         {255, 0, 0, 0},
         10.0 * std::log10(3.0)},
        {"threshold 1 admits everything",
         drawn({"#."}),
         drawn({".#"}),
         1.0,
         0,
         std::nullopt,
         0,
         {255, 0, 0, 0},
         0.0},
        {"diagonal neighbours are one region",
         drawn({"#...", ".#..", "...#"}),
         drawn({"....", "....", "...."}),
         0.1,
         3,
         Box{0, 0, 4, 3},
         2,
         {255, 0, 0, 0},
         10.0 * std::log10(4.0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DifferenceFigures f = measureDifference(c.a, c.b, withThreshold(c.threshold));
        EXPECT_EQ(f.changedPixels, c.changed);
        EXPECT_DOUBLE_EQ(f.changedPercent, 100.0 * static_cast<double>(c.changed) /
                                               static_cast<double>(c.a.data.size()));
        EXPECT_EQ(f.changedBounds, c.bounds);
        EXPECT_EQ(f.regionCount, c.regions);
        EXPECT_EQ(f.maxDifference.value, c.max.value);
        EXPECT_EQ(f.maxDifference.channel, c.max.channel);
        EXPECT_EQ(f.maxDifference.x, c.max.x);
        EXPECT_EQ(f.maxDifference.y, c.max.y);
        // This has to stop the test on a mismatch, since the next step reads both values.
        ASSERT_EQ(f.psnr.has_value(), c.psnr.has_value());
        if (c.psnr) {
            EXPECT_NEAR(*f.psnr, *c.psnr, 1e-12);
        }
        // Without the anti-aliasing option the count is absent, not 0, so a caller can tell "not
        // measured" from "none found".
        EXPECT_FALSE(f.antialiasedPixels.has_value());
        EXPECT_EQ(f.ignoredPixels, 0u);
        // Compared for exact equality: the ratio taken from the summed differences must be the
        // very number diffRatio gives, or two displays of one comparison could disagree.
        EXPECT_EQ(ratioOfSum(f.differenceSum, f.pixels), diffRatio(c.a, c.b));
    }
}

TEST(measure_difference, threshold_zero_counts_every_difference_but_never_equal_pixels) {
    Image a = test::randomImage(20, 10, 3);
    // Made opaque first, so that the one-level change in alpha below is the only transparency in
    // the pair.
    for (Pixel& p : a.data) {
        p[3] = 255;
    }
    Image b = a;
    // Flipping the lowest bit changes green by exactly one level, up or down, and cannot overflow.
    // Index 7 in an image 20 wide is x 7, y 0.
    b.data[7][1] = static_cast<std::uint8_t>(b.data[7][1] ^ 1);
    b.data[150][3] = 254;  // alpha alone, by one level
    EXPECT_EQ(measureDifference(a, a, withThreshold(0.0)).changedPixels, 0u);
    const DifferenceFigures f = measureDifference(a, b, withThreshold(0.0));
    EXPECT_EQ(f.changedPixels, 2u);
    EXPECT_EQ(f.maxDifference.value, 1);
    // Pixel 150 is also off by one level, in alpha, but the place reported is the green change at
    // pixel 7, which comes first.
    EXPECT_EQ(f.maxDifference.channel, 1);
    EXPECT_EQ(f.maxDifference.x, 7);
    EXPECT_EQ(f.maxDifference.y, 0);
    // Even a threshold as small as 0.01 admits both one-level changes, so only a threshold of 0 is
    // this strict.
    EXPECT_EQ(measureDifference(a, b, withThreshold(0.01)).changedPixels, 0u);
}

TEST(measure_difference, semi_transparent_pixels_are_blended_over_white) {
    // Transparent black and opaque white look the same over white: not changed, though their
    // bytes differ by 255 in every channel.
    Image a = test::uniformImage(2, 1, {0, 0, 0, 0});
    Image b = test::uniformImage(2, 1, kWhite);
    // The second pixel becomes opaque black against transparent black. Their colour bytes are
    // equal, but over white one shows black and the other white, so this is the pixel that counts.
    b.data[1] = {0, 0, 0, 255};
    const DifferenceFigures f = measureDifference(a, b, withThreshold(0.0));
    EXPECT_EQ(f.changedPixels, 1u);
    EXPECT_EQ(f.changedBounds, (Box{1, 0, 1, 1}));
    EXPECT_EQ(f.maxDifference.value, 255);
}

// An edge anti-aliased in both images: a grey column between black and white, darker in the
// second. Its pixels change but look anti-aliased.
TEST(measure_difference, anti_aliased_edges_are_left_out_when_asked) {
    const Image a = drawn({"###g...", "###g...", "###g...", "###g...", "###g..."});
    Image b = a;
    for (std::int32_t y = 0; y < 5; ++y) {
        // Only the grey column, index 3 of each 7 pixel row, goes from 128 to 60, which is far
        // enough to count as changed at the default threshold.
        b.data[static_cast<std::size_t>(y) * 7 + 3] = {60, 60, 60, 255};
    }
    b.data[5 * 7 - 1] = {255, 0, 0, 255};  // a real change, in a flat area
    MeasureOptions options;
    // Five edge pixels and the red one. With the option on, the same six split into 1 changed and
    // 5 anti-aliased, and the bounds shrink to the red pixel.
    EXPECT_EQ(measureDifference(a, b, options).changedPixels, 6u);
    options.ignoreAntialiasing = true;
    const DifferenceFigures f = measureDifference(a, b, options);
    EXPECT_EQ(f.changedPixels, 1u);
    EXPECT_EQ(f.antialiasedPixels, 5u);
    EXPECT_EQ(f.changedBounds, (Box{6, 4, 1, 1}));
    // The classes are worked out from the figures, so they need the same options the figures were
    // measured with, and the size to lay them out row by row.
    const auto classes = classifyPixels(f, options, 7, 5);
    EXPECT_EQ(classes[3], PixelClass::antialiased);
    EXPECT_EQ(classes[5 * 7 - 1], PixelClass::changed);
    EXPECT_EQ(classes[0], PixelClass::same);
}

TEST(measure_difference, ignored_pixels_count_as_equal_everywhere) {
    const Image a = drawn({"#####", "#####", "#####", "#####"});
    const Image b = drawn({"....#", "#####", "#####", "####."});
    MeasureOptions options;
    options.ssim = true;
    // Boxes reaching past the borders are clipped: the top-left and the bottom-right corner.
    options.ignore =
        std::make_shared<const IgnoreMask>(makeIgnoreMask(5, 4, {{0, 0, 4, 1}, {3, 2, 40, 40}}));
    // The first box covers four pixels of the top row, the second is cut down to columns 3 and 4
    // of rows 2 and 3. Together these eight hold all the differences of the pair, so the figures
    // must come out as for equal images.
    const DifferenceFigures f = measureDifference(a, b, options);
    EXPECT_EQ(f.ignoredPixels, 4u + 4u);
    EXPECT_EQ(f.changedPixels, 0u);
    EXPECT_FALSE(f.changedBounds);
    EXPECT_FALSE(f.psnr);
    EXPECT_EQ(f.maxDifference.value, 0);
    EXPECT_EQ(f.differenceSum, 0u);
    EXPECT_FALSE(f.ssim);  // smaller than the window
    const auto classes = classifyPixels(f, options, 5, 4);
    EXPECT_EQ(classes[0], PixelClass::ignored);
    EXPECT_EQ(classes[19], PixelClass::ignored);
    EXPECT_EQ(classes[5], PixelClass::same);
    // The difference image and the ratio are made from the second image with the first one's
    // pixels where ignored.
    const Image taken = takeIgnoredFromFirst(a, b, *options.ignore);
    // With the ignored pixels copied from the first image the pair is identical, so diffRatio
    // needs no knowledge of the mask to agree with the figures.
    EXPECT_EQ(diffRatio(a, taken), 0.0);
}

// The last pixel of a row and the first of the next follow each other in storage order but are
// not neighbours: two runs, two regions, and the box spans the rows.
TEST(measure_difference, a_row_end_and_the_next_row_start_are_not_neighbours) {
    const Image a = drawn({"....", "....", "...."});
    const Image b = drawn({"...#", "#...", "...."});
    MeasureOptions options;
    const DifferenceFigures f = measureDifference(a, b, options);
    EXPECT_EQ(f.changedRuns, (std::vector<PixelRun>{{0, 3, 1}, {1, 0, 1}}));
    EXPECT_EQ(f.changedBounds, (Box{0, 0, 4, 2}));
    EXPECT_EQ(f.regionCount, 2u);
    EXPECT_EQ(f.regions, (std::vector<Region>{{{3, 0, 1, 1}, 1}, {{0, 1, 1, 1}, 1}}));
    options.maxRegions = 1;
    const DifferenceFigures capped = measureDifference(a, b, options);
    EXPECT_EQ(capped.regionCount, 2u);
    EXPECT_EQ(capped.regions, (std::vector<Region>{{{3, 0, 1, 1}, 1}}));
}

// changedPercent is over width x height: ignored pixels stay in the divisor, as in every share.
TEST(measure_difference, changed_percent_keeps_ignored_pixels_in_the_divisor) {
    const Image a = drawn({".....", ".....", ".....", "....."});
    const Image b = drawn({"#####", "##...", "..#..", "....#"});
    const struct {
        const char* name;
        std::vector<Box> ignored;
        std::uint64_t ignoredPixels, changed;
    } cases[] = {
        {"nothing ignored", {}, 0, 9},
        {"the top row", {{0, 0, 5, 1}}, 5, 4},
        {"the top half", {{0, 0, 5, 2}}, 10, 2},
        {"all but the last pixel", {{0, 0, 5, 3}, {0, 3, 4, 1}}, 19, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MeasureOptions options;
        options.ignore = std::make_shared<const IgnoreMask>(makeIgnoreMask(5, 4, c.ignored));
        const DifferenceFigures f = measureDifference(a, b, options);
        EXPECT_EQ(f.pixels, 20u);
        EXPECT_EQ(f.ignoredPixels, c.ignoredPixels);
        EXPECT_EQ(f.changedPixels, c.changed);
        EXPECT_EQ(f.changedPercent, 100.0 * static_cast<double>(c.changed) / 20.0);
        // So does PSNR's mean: 255^2 over the squared errors (255^2 in three channels for each
        // changed pixel) shared among all 3 x 20 values.
        ASSERT_TRUE(f.psnr);
        EXPECT_NEAR(*f.psnr, 10.0 * std::log10(60.0 / (3.0 * static_cast<double>(c.changed))),
                    1e-12);
    }
}

// PSNR is over red, green and blue alone: alpha neither adds to the squared errors nor to the
// count of values they are the mean of.
TEST(measure_difference, psnr_leaves_alpha_out) {
    const struct {
        const char* name;
        Pixel second;
        std::optional<double> psnr;  // of a 4 x 1 pair whose first pixel differs
    } cases[] = {
        {"alpha alone", {10, 20, 30, 0}, std::nullopt},
        {"alpha alone, by one level", {10, 20, 30, 254}, std::nullopt},
        // 255^2 / (40^2 / 12)
        {"red by 40, alpha too", {50, 20, 30, 7}, 10.0 * std::log10(65025.0 * 12 / 1600)},
        {"blue by 1, alpha not", {10, 20, 31, 255}, 10.0 * std::log10(65025.0 * 12)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Image a = test::uniformImage(4, 1, {10, 20, 30, 255});
        Image b = a;
        b.data[0] = c.second;
        const DifferenceFigures f = measureDifference(a, b, MeasureOptions{});
        ASSERT_EQ(f.psnr.has_value(), c.psnr.has_value());
        if (c.psnr) {
            EXPECT_NEAR(*f.psnr, *c.psnr, 1e-12);
        }
    }
}

// Gates with one limit set, the gate's by gateIndex.
Gates only(std::size_t gate, GateLimit limit) {
    Gates gates;
    gates.limits[gate] = limit;
    return gates;
}

// Every gate at its limit: the figure equal to the limit keeps it, the nearest double past it
// fails. The figures are a measured pair's, so the limits are values the program meets.
TEST(gates, a_figure_equal_to_its_limit_passes_and_one_past_it_fails) {
    const Image a = test::randomImage(30, 20, 8);
    Image b = a;
    for (std::size_t k = 0; k < b.data.size(); k += 7) {
        b.data[k][1] = static_cast<std::uint8_t>(b.data[k][1] + 90);
    }
    MeasureOptions options;
    options.ssim = true;
    const DifferenceFigures f = measureDifference(a, b, options);
    ASSERT_TRUE(f.psnr && f.ssim);
    ASSERT_GT(f.changedPixels, 0u);
    const double ratio = diffRatio(a, b);
    const double similarity = 100.0 - ratio * 100.0;
    const double up = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        Gates gates;
        std::vector<std::string_view> failed;
    } cases[] = {
        {"changed pixels at the limit", only(gateIndex("changedPixels"), f.changedPixels), {}},
        {"changed pixels one past",
         only(gateIndex("changedPixels"), f.changedPixels - 1),
         {"changedPixels"}},
        {"changed percent at the limit", only(gateIndex("changedPercent"), f.changedPercent), {}},
        {"changed percent just past",
         only(gateIndex("changedPercent"), std::nextafter(f.changedPercent, -up)),
         {"changedPercent"}},
        {"PSNR at the limit", only(gateIndex("psnr"), *f.psnr), {}},
        {"PSNR just short", only(gateIndex("psnr"), std::nextafter(*f.psnr, up)), {"psnr"}},
        {"SSIM at the limit", only(gateIndex("ssim"), *f.ssim), {}},
        {"SSIM just short", only(gateIndex("ssim"), std::nextafter(*f.ssim, up)), {"ssim"}},
        {"similarity at the limit", only(gateIndex("similarity"), similarity), {}},
        {"similarity just short",
         only(gateIndex("similarity"), std::nextafter(similarity, up)),
         {"similarity"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failedGates(c.gates, ratio, &f), c.failed);
    }
}

TEST(ignore_mask, light_opaque_mask_pixels_ignore_and_other_sizes_are_refused) {
    // A mask pixel ignores when its alpha is at least 128 and its luma at least 128, without
    // rounding up. Green 219 gives 0.587 * 219 = 128.55 and passes; 218 gives 127.97 and does not,
    // nor does (127,128,128) with 127.70.
    const struct {
        Pixel p;
        bool ignores;
    } cases[] = {{{255, 255, 255, 255}, true},  {{0, 0, 0, 255}, false},
                 {{255, 255, 255, 127}, false}, {{255, 255, 255, 128}, true},
                 {{128, 128, 128, 255}, true},  {{127, 128, 128, 255}, false},
                 {{0, 219, 0, 255}, true},      {{0, 218, 0, 255}, false}};
    for (const auto& c : cases) {
        // The channels are bytes and would be printed as characters without the conversion to int.
        EXPECT_EQ(isIgnoringMaskPixel(c.p), c.ignores)
            << int(c.p[0]) << "," << int(c.p[1]) << "," << int(c.p[2]) << "," << int(c.p[3]);
    }
    Image maskImage = test::uniformImage(4, 3, kBlack);
    maskImage.data[5] = kWhite;
    // Boxes and mask image add up: white pixel 5 of the mask image and the box at (3,2), which is
    // index 2 * 4 + 3 = 11, give a count of 2.
    const IgnoreMask mask = makeIgnoreMask(4, 3, {{3, 2, 1, 1}}, &maskImage);
    EXPECT_EQ(mask.count, 2u);
    EXPECT_EQ(mask.ignored[5], 1);
    EXPECT_EQ(mask.ignored[11], 1);
    EXPECT_THROW(makeIgnoreMask(4, 4, {}, &maskImage), IndexError);
    // Partial overlap is enough. A box that starts at column 4 of an image 4 wide lies outside,
    // and one of zero width covers nothing wherever it is.
    EXPECT_TRUE(overlapsImage({3, 2, 5, 5}, 4, 3));
    EXPECT_FALSE(overlapsImage({4, 0, 1, 1}, 4, 3));
    EXPECT_FALSE(overlapsImage({0, 0, 0, 3}, 4, 3));
}

TEST(regions, runs_join_across_rows_at_sides_and_corners) {
    const struct {
        const char* name;
        std::vector<PixelRun> runs;
        std::vector<Region> regions;
        std::uint64_t count;
    } cases[] = {
        {"none", {}, {}, 0},
        {"corner to corner", {{0, 0, 1}, {1, 1, 1}, {2, 2, 2}}, {{{0, 0, 4, 3}, 4}}, 1},
        {"a gap of one column", {{0, 0, 2}, {1, 3, 1}}, {{{0, 0, 2, 1}, 2}, {{3, 1, 1, 1}, 1}}, 2},
        {"a gap of one row", {{0, 0, 1}, {2, 0, 3}}, {{{0, 2, 3, 1}, 3}, {{0, 0, 1, 1}, 1}}, 2},
        {"a U joined at its foot",
         {{0, 0, 1}, {0, 4, 1}, {1, 0, 1}, {1, 4, 1}, {2, 0, 5}},
         {{{0, 0, 5, 3}, 9}},
         1},
        {"equal sizes in the order met",
         {{0, 5, 2}, {3, 0, 2}},
         {{{5, 0, 2, 1}, 2}, {{0, 3, 2, 1}, 2}},
         2},
        // A run meets the row above at its corners and no further: on each side, the last
        // column that still touches and the first that does not.
        {"above ends at the corner left of it", {{0, 0, 2}, {1, 2, 1}}, {{{0, 0, 3, 2}, 3}}, 1},
        {"above starts at the corner right of it", {{0, 3, 2}, {1, 1, 2}}, {{{1, 0, 4, 2}, 4}}, 1},
        {"above starts one past the corner right of it",
         {{0, 4, 2}, {1, 1, 2}},
         {{{4, 0, 2, 1}, 2}, {{1, 1, 2, 1}, 2}},
         2},
        {"one run below joins two above at both its corners",
         {{0, 0, 1}, {0, 4, 1}, {1, 1, 3}},
         {{{0, 0, 5, 2}, 5}},
         1},
        // Each run below is held to the runs above it that are still in reach, not only the
        // first: the second below skips two that end too early and meets the third at a corner.
        {"runs above that end before it are passed by",
         {{0, 0, 1}, {0, 3, 1}, {0, 8, 1}, {1, 5, 2}, {1, 9, 1}},
         {{{8, 0, 2, 2}, 2}, {{5, 1, 2, 1}, 2}, {{0, 0, 1, 1}, 1}, {{3, 0, 1, 1}, 1}},
         4},
        // Later runs reach further left, and the first run is not the widest: the box takes
        // the least start and the greatest end of every run.
        {"a staircase down to the left",
         {{0, 6, 1}, {1, 5, 1}, {2, 3, 2}, {3, 0, 3}},
         {{{0, 0, 7, 4}, 7}},
         1},
        {"a wide top over a narrow foot", {{0, 0, 6}, {1, 2, 1}}, {{{0, 0, 6, 2}, 7}}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RegionList list = findRegions(c.runs, 20);
        EXPECT_EQ(list.count, c.count);
        EXPECT_EQ(list.largest, c.regions);
    }
    const RegionList two = findRegions({{0, 0, 1}, {0, 2, 3}, {0, 6, 2}}, 2);
    EXPECT_EQ(two.count, 3u);
    ASSERT_EQ(two.largest.size(), 2u);
    EXPECT_EQ(two.largest[0].pixels, 3u);
    EXPECT_EQ(two.largest[1].pixels, 2u);
    EXPECT_EQ(findRegions({{0, 0, 1}}, 0).largest.size(), 0u);
}

TEST(regions, the_list_is_the_largest_first_cut_at_the_cap_and_counts_them_all) {
    // Four regions in one row: sizes 1, 3, 1, 3. Of equal sizes the one met first leads, also
    // where the cap falls between two of equal size.
    const std::vector<PixelRun> runs{{0, 0, 1}, {0, 2, 3}, {0, 6, 1}, {0, 8, 3}};
    const std::vector<Region> ordered{
        {{2, 0, 3, 1}, 3}, {{8, 0, 3, 1}, 3}, {{0, 0, 1, 1}, 1}, {{6, 0, 1, 1}, 1}};
    for (const std::size_t cap : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3},
                                  std::size_t{4}, std::size_t{5}, SIZE_MAX}) {
        SCOPED_TRACE(cap);
        const RegionList list = findRegions(runs, cap);
        EXPECT_EQ(list.count, 4u);
        const std::size_t listed = std::min(cap, ordered.size());
        EXPECT_EQ(list.largest, std::vector<Region>(ordered.begin(), ordered.begin() + listed));
    }
}

TEST(regions, bounds_hold_every_run) {
    const struct {
        const char* name;
        std::vector<PixelRun> runs;
        std::optional<Box> bounds;
    } cases[] = {
        {"none", {}, std::nullopt},
        {"one pixel", {{3, 4, 1}}, Box{4, 3, 1, 1}},
        {"later runs further left", {{0, 6, 1}, {1, 5, 1}, {4, 0, 3}}, Box{0, 0, 7, 5}},
        {"the first run the furthest right", {{2, 1, 9}, {3, 4, 1}, {5, 0, 2}}, Box{0, 2, 10, 4}},
        {"runs of one row", {{7, 2, 2}, {7, 9, 1}}, Box{2, 7, 8, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(boundsOf(c.runs), c.bounds);
    }
}

// SSIM straight from its definition: every window summed in two dimensions.
double directSsim(const Image& a, const Image& b) {
    // One side of an 11 tap Gaussian with sigma 1.5. The weights are not normalised here, so their
    // sum is kept and divided out, squared, for the two dimensions.
    double w[11];
    double sum = 0;
    for (int k = 0; k < 11; ++k) {
        w[k] = std::exp(-(k - 5) * (k - 5) / (2 * 1.5 * 1.5));
        sum += w[k];
    }
    auto luma = [](const Pixel& p) { return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]; };
    // The customary SSIM constants for 8 bit values, (0.01 * 255)^2 and (0.03 * 255)^2. They keep
    // the quotient defined where a window is flat or black.
    const double c1 = 6.5025, c2 = 58.5225;
    double total = 0;
    // Only centres at least 5 pixels from the border are used, so a window never reaches outside.
    // The images must have equal sizes of at least 11 by 11, or the mean below would have no
    // windows to divide by.
    for (int r = 5; r < a.height - 5; ++r) {
        for (int c = 5; c < a.width - 5; ++c) {
            double mx = 0, my = 0, xx = 0, yy = 0, xy = 0;
            for (int i = -5; i <= 5; ++i) {
                for (int j = -5; j <= 5; ++j) {
                    const double weight = w[i + 5] * w[j + 5] / (sum * sum);
                    const std::size_t k = static_cast<std::size_t>(r + i) * a.width + (c + j);
                    const double x = luma(a.data[k]), y = luma(b.data[k]);
                    mx += weight * x;
                    my += weight * y;
                    xx += weight * x * x;
                    yy += weight * y * y;
                    xy += weight * x * y;
                }
            }
            // Variances and covariance as the weighted mean of the products minus the product of
            // the weighted means, which holds only because the weights add up to 1.
            const double vx = xx - mx * mx, vy = yy - my * my, vxy = xy - mx * my;
            total +=
                (2 * mx * my + c1) * (2 * vxy + c2) / ((mx * mx + my * my + c1) * (vx + vy + c2));
        }
    }
    return total / ((a.height - 10.0) * (a.width - 10.0));
}

TEST(ssim, equals_its_definition_and_the_shortcut_changes_nothing) {
    const Image a = test::randomImage(150, 83, 21);
    // None, few and many changes, so that the shortcut is exercised with windows that are all
    // equal, mostly equal and hardly ever equal. 20000 changes on 150 * 83 = 12450 pixels hit many
    // pixels more than once.
    const struct {
        const char* name;
        int changes;
    } cases[] = {{"identical", 0}, {"a few changes", 3}, {"changes everywhere", 20000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Image b = a;
        std::mt19937 random(22);
        for (int k = 0; k < c.changes; ++k) {
            b.data[random() % b.data.size()][random() % 3] = static_cast<std::uint8_t>(random());
        }
        const auto shortcut = meanSsim(a, b, IgnoreMask{});
        const auto every = detail::meanSsimEveryWindow(a, b, IgnoreMask{});
        ASSERT_TRUE(shortcut && every);
        EXPECT_NEAR(*shortcut, *every, 1e-12);
        EXPECT_NEAR(*shortcut, directSsim(a, b), 1e-12);
        if (c.changes == 0) {
            // Equal images must give exactly 1, not just a value close to it.
            EXPECT_EQ(*shortcut, 1.0);
        }
    }
}

// Each vector kernel of the tile sums against the plain one, to the bit: every count of window
// positions across a row from one to past two tiles of 64 (so each vector width meets every
// tail), a few counts of rows, and pixels ignored.
class ssim_kernel : public test::VectorKernelTest {};

TEST_P(ssim_kernel, matches_the_plain_kernel_at_every_width_across_the_lanes) {
    const detail::Kernel kernel = GetParam();
    const std::int32_t columns[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  15,
                                    16, 17, 31, 32, 33, 63, 64, 65, 66, 129};
    for (const std::int32_t outColumns : columns) {
        for (const std::int32_t outRows : {1, 2, 65}) {
            const std::int32_t width = outColumns + kSsimWindow - 1;
            const std::int32_t height = outRows + kSsimWindow - 1;
            const Image a = test::randomImage(width, height, static_cast<std::uint32_t>(width));
            const Image b = test::randomImage(width, height, static_cast<std::uint32_t>(height));
            const IgnoreMask none;
            const IgnoreMask some = makeIgnoreMask(width, height, {{width / 2, 0, 3, height}});
            for (const IgnoreMask* mask : {&none, &some}) {
                SCOPED_TRACE(std::string(test::kernelName(kernel)) + " " + std::to_string(width) +
                             "x" + std::to_string(height) + (mask == &none ? "" : " masked"));
                const auto want = detail::meanSsimWith(detail::Kernel::plain, a, b, *mask);
                const auto got = detail::meanSsimWith(kernel, a, b, *mask);
                ASSERT_TRUE(want && got);
                EXPECT_EQ(*got, *want);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(vector_forms, ssim_kernel, test::kVectorKernels, test::kernelParamName);

// The shortcut counts a window as 1 when no pixel it covers differs in colour, looking at tiles
// of windows and cells of pixels. One changed pixel, on a flat grey where every window it reaches
// moves, at the places where a tile's reach or a cell ends: the last pixel a window covers and
// the one past it, the right and the bottom edge (which begin a cell at these sizes: 17 and 81
// are one past a multiple of 8), each channel alone. The shortcut must give the computed value.
TEST(ssim, the_shortcut_sees_a_change_at_the_edge_of_a_windows_reach) {
    const struct {
        std::int32_t width, height;
        std::vector<std::int32_t> places;  // columns, and rows, to change a pixel at
    } sizes[] = {
        {17, 17, {0, 5, 7, 8, 10, 11, 15, 16}},
        {81, 81, {0, 7, 8, 63, 64, 70, 71, 72, 73, 74, 79, 80}},
        {88, 83, {0, 63, 64, 73, 74, 79, 80, 82, 87}},
    };
    for (const auto& size : sizes) {
        const Image a = test::uniformImage(size.width, size.height, {120, 120, 120, 255});
        for (const std::int32_t place : size.places) {
            for (const bool column : {true, false}) {
                const std::int32_t x = column ? place : size.width / 2;
                const std::int32_t y = column ? size.height / 2 : place;
                if (x >= size.width || y >= size.height) {
                    continue;
                }
                for (const int channel : {0, 1, 2}) {
                    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) +
                                 " at " + std::to_string(x) + "," + std::to_string(y) +
                                 " channel " + std::to_string(channel));
                    Image b = a;
                    b.data[static_cast<std::size_t>(y) * size.width + x][channel] = 250;
                    const auto shortcut = meanSsim(a, b, IgnoreMask{});
                    const auto every = detail::meanSsimEveryWindow(a, b, IgnoreMask{});
                    ASSERT_TRUE(shortcut && every);
                    ASSERT_LT(*every, 1.0 - 1e-9);  // the change is seen where it is computed
                    EXPECT_NEAR(*shortcut, *every, 1e-13);
                }
            }
        }
    }
    // The computed value itself is the definition's, on one of these pairs.
    const Image a = test::uniformImage(17, 17, {120, 120, 120, 255});
    Image b = a;
    b.data[16 * 17 + 16][2] = 0;
    EXPECT_NEAR(*meanSsim(a, b, IgnoreMask{}), directSsim(a, b), 1e-12);
    // Alpha plays no part: a change in alpha alone leaves every window at exactly 1.
    Image alpha = a;
    alpha.data[8 * 17 + 8][3] = 0;
    EXPECT_EQ(meanSsim(a, alpha, IgnoreMask{}), 1.0);
}

// Both sides must reach 11 pixels, the window size; 10x40 and 40x10 show that one long side does
// not make up for a short one. At 11x11 there is a single window, and its value is checked against
// the definition below.
TEST(ssim, needs_images_of_the_window_size) {
    for (const auto& [width, height, measured] :
         {std::tuple{10, 40, false}, std::tuple{40, 10, false}, std::tuple{11, 11, true},
          std::tuple{1, 1, false}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        const Image a = test::randomImage(width, height, 5);
        const Image b = test::randomImage(width, height, 6);
        EXPECT_EQ(meanSsim(a, b, IgnoreMask{}).has_value(), measured);
    }
    const Image a = test::randomImage(11, 11, 5);
    const Image b = test::randomImage(11, 11, 6);
    EXPECT_NEAR(*meanSsim(a, b, IgnoreMask{}), directSsim(a, b), 1e-12);
}

// By default twenty regions are listed, and all are counted.
TEST(regions, twenty_are_listed_by_default) {
    Image a = test::uniformImage(50, 2, {0, 0, 0, 255});
    Image b = a;
    for (std::size_t x = 0; x < 50; x += 2) {
        b.data[x] = {255, 255, 255, 255};  // 25 changed pixels with a gap between each two
    }
    const DifferenceFigures f = measureDifference(a, b, MeasureOptions{});
    EXPECT_EQ(f.regionCount, 25u);
    EXPECT_EQ(f.regions.size(), 20u);
}

// SSIM sees the first image's pixel where a pixel is ignored, as every other figure does: a
// change under the mask alone leaves SSIM at 1, and beside a change outside it counts as the
// first image's pixel.
TEST(ssim, ignored_pixels_show_the_first_images_pixel) {
    const Image a = test::randomImage(24, 24, 3);
    Image b = a;
    for (std::int32_t y = 5; y < 9; ++y) {
        for (std::int32_t x = 10; x < 14; ++x) {
            b.data[static_cast<std::size_t>(y) * 24 + x] = {0, 0, 0, 255};
        }
    }
    const IgnoreMask mask = makeIgnoreMask(24, 24, {{10, 5, 4, 4}});
    EXPECT_EQ(meanSsim(a, b, mask), 1.0);
    EXPECT_LT(*meanSsim(a, b, IgnoreMask{}), 1.0);
    b.data[7 * 24 + 15] = {255, 255, 255, 255};  // two pixels right of the box, not ignored
    EXPECT_EQ(meanSsim(a, b, mask), meanSsim(a, takeIgnoredFromFirst(a, b, mask), IgnoreMask{}));
}

// A pair without SSIM (smaller than the window) fails an SSIM gate: no figure is no pass.
TEST(gates, a_missing_ssim_fails_the_ssim_gate) {
    DifferenceFigures figures;
    figures.ssim = std::nullopt;
    Gates gates;
    gates.limits[gateIndex("ssim")] = -1.0;
    EXPECT_EQ(failedGates(gates, 0.0, &figures), std::vector<std::string_view>{"ssim"});
    figures.ssim = -1.0;
    EXPECT_TRUE(failedGates(gates, 0.0, &figures).empty());
}

TEST(measure_difference, images_of_other_sizes_are_an_index_error) {
    EXPECT_THROW(measureDifference(initImage(3, 2), initImage(2, 3), MeasureOptions{}), IndexError);
    MeasureOptions options;
    options.ignore = std::make_shared<const IgnoreMask>(makeIgnoreMask(4, 4, {{0, 0, 1, 1}}));
    EXPECT_THROW(measureDifference(initImage(3, 2), initImage(3, 2), options), IndexError);
    EXPECT_THROW(equalImageFigures(3, 2, options), IndexError);
}

// The figures of equal images from their size alone are the measured ones, to the bit, for
// every figure option, sizes on both sides of SSIM's and GMSD's least sizes, with and without
// ignored regions.
TEST(equal_image_figures, are_the_measured_figures_of_an_image_against_itself) {
    const struct {
        std::int32_t width;
        std::int32_t height;
    } sizes[] = {{1, 1}, {5, 6}, {6, 6}, {10, 11}, {11, 11}, {37, 23}, {300, 200}};
    std::vector<std::pair<std::string, MeasureOptions>> options(8);
    options[0].first = "defaults";
    options[1] = {"threshold 0, anti-aliasing, shifts", withThreshold(0)};
    options[1].second.ignoreAntialiasing = true;
    options[1].second.shiftTolerance = 3;
    options[2].first = "ciede2000";
    options[2].second.colourMetric = ColourMetric::ciede2000;
    options[2].second.threshold = 0;
    options[3].first = "ssim and gmsd";
    options[3].second.ssim = options[3].second.gmsd = true;
    for (std::size_t k = 0; k < 4; ++k) {
        options[4 + k] = {options[k].first + ", a box ignored", options[k].second};
    }
    for (const auto& size : sizes) {
        const Image image = test::randomImage(size.width, size.height, 17);
        for (auto [name, option] : options) {
            SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height) + ", " +
                         name);
            if (name.ends_with("ignored")) {
                option.ignore = std::make_shared<const IgnoreMask>(
                    makeIgnoreMask(size.width, size.height, {{0, 0, 3, 2}}));
                option.ssim = option.gmsd = true;
            }
            const DifferenceFigures measured = measureDifference(image, image, option);
            const DifferenceFigures told = equalImageFigures(size.width, size.height, option);
            EXPECT_EQ(told.threshold, measured.threshold);
            EXPECT_EQ(told.colourMetric, measured.colourMetric);
            EXPECT_EQ(told.pixels, measured.pixels);
            EXPECT_EQ(told.changedPixels, measured.changedPixels);
            EXPECT_EQ(told.changedPercent, measured.changedPercent);
            EXPECT_EQ(told.antialiasedPixels, measured.antialiasedPixels);
            EXPECT_EQ(told.ignoredPixels, measured.ignoredPixels);
            EXPECT_EQ(told.maxDifference.value, measured.maxDifference.value);
            EXPECT_EQ(told.maxDifference.channel, measured.maxDifference.channel);
            EXPECT_EQ(told.maxDifference.x, measured.maxDifference.x);
            EXPECT_EQ(told.maxDifference.y, measured.maxDifference.y);
            EXPECT_EQ(told.changedBounds.has_value(), measured.changedBounds.has_value());
            EXPECT_EQ(told.regions.size(), measured.regions.size());
            EXPECT_EQ(told.regionCount, measured.regionCount);
            EXPECT_EQ(told.psnr, measured.psnr);
            EXPECT_EQ(told.ssim, measured.ssim);
            EXPECT_EQ(told.gmsd, measured.gmsd);
            EXPECT_EQ(told.differenceSum, measured.differenceSum);
            EXPECT_EQ(told.changedRuns.size(), measured.changedRuns.size());
            EXPECT_EQ(told.antialiasedRuns.size(), measured.antialiasedRuns.size());
            EXPECT_EQ(told.shiftedPixels, measured.shiftedPixels);
            EXPECT_EQ(told.shiftedRuns.size(), measured.shiftedRuns.size());
        }
    }
}

}  // namespace
}  // namespace duoglance
