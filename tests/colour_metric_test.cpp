// The CIEDE2000 colour metric, its pass over two images and the GMSD figure.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/ciede2000_pass.hpp"
#include "engine/colour_delta.hpp"
#include "engine/colour_metric.hpp"
#include "engine/figures.hpp"
#include "engine/gmsd.hpp"
#include "images/helper_threads.hpp"
#include "tests/test_support.hpp"

namespace duoglance {
namespace {

// The 34 pairs of Sharma, Wu and Dalal (2005), table 1: L, a, b of each colour and ΔE00 to
// four decimals.
struct SharmaPair {
    Lab first;
    Lab second;
    double deltaE;
};

constexpr SharmaPair kSharmaPairs[] = {
    {{50.0000, 2.6772, -79.7751}, {50.0000, 0.0000, -82.7485}, 2.0425},
    {{50.0000, 3.1571, -77.2803}, {50.0000, 0.0000, -82.7485}, 2.8615},
    {{50.0000, 2.8361, -74.0200}, {50.0000, 0.0000, -82.7485}, 3.4412},
    {{50.0000, -1.3802, -84.2814}, {50.0000, 0.0000, -82.7485}, 1.0000},
    {{50.0000, -1.1848, -84.8006}, {50.0000, 0.0000, -82.7485}, 1.0000},
    {{50.0000, -0.9009, -85.5211}, {50.0000, 0.0000, -82.7485}, 1.0000},
    {{50.0000, 0.0000, 0.0000}, {50.0000, -1.0000, 2.0000}, 2.3669},
    {{50.0000, -1.0000, 2.0000}, {50.0000, 0.0000, 0.0000}, 2.3669},
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0009}, 7.1792},
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0010}, 7.1792},
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0011}, 7.2195},
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0012}, 7.2195},
    {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0009, -2.4900}, 4.8045},
    {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0010, -2.4900}, 4.8045},
    {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0011, -2.4900}, 4.7461},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 0.0000, -2.5000}, 4.3065},
    {{50.0000, 2.5000, 0.0000}, {73.0000, 25.0000, -18.0000}, 27.1492},
    {{50.0000, 2.5000, 0.0000}, {61.0000, -5.0000, 29.0000}, 22.8977},
    {{50.0000, 2.5000, 0.0000}, {56.0000, -27.0000, -3.0000}, 31.9030},
    {{50.0000, 2.5000, 0.0000}, {58.0000, 24.0000, 15.0000}, 19.4535},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 3.1736, 0.5854}, 1.0000},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 3.2972, 0.0000}, 1.0000},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 1.8634, 0.5757}, 1.0000},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 3.2592, 0.3350}, 1.0000},
    {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
    {{63.0109, -31.0961, -5.8663}, {62.8187, -29.7946, -4.0864}, 1.2630},
    {{61.2901, 3.7196, -5.3901}, {61.4292, 2.2480, -4.9620}, 1.8731},
    {{35.0831, -44.1164, 3.7933}, {35.0232, -40.0716, 1.5901}, 1.8645},
    {{22.7233, 20.0904, -46.6940}, {23.0331, 14.9730, -42.5619}, 2.0373},
    {{36.4612, 47.8580, 18.3852}, {36.2715, 50.5065, 21.2231}, 1.4146},
    {{90.8027, -2.0831, 1.4410}, {91.1528, -1.6435, 0.0447}, 1.4441},
    {{90.9257, -0.5406, -0.9208}, {88.6381, -0.8985, -0.7239}, 1.5381},
    {{6.7747, -0.2908, -2.4247}, {5.8714, -0.0985, -2.2286}, 0.6377},
    {{2.0776, 0.0795, -1.1350}, {0.9033, -0.0636, -0.5514}, 0.9082},
};

// Both ways round: the formula is symmetric, though its steps are not written so.
TEST(ciede2000, gives_the_published_differences_of_the_34_test_pairs) {
    for (std::size_t k = 0; k < std::size(kSharmaPairs); ++k) {
        const SharmaPair& pair = kSharmaPairs[k];
        SCOPED_TRACE("pair " + std::to_string(k + 1));
        EXPECT_NEAR(ciede2000(pair.first, pair.second), pair.deltaE, 1e-4);
        EXPECT_NEAR(ciede2000(pair.second, pair.first), pair.deltaE, 1e-4);
    }
    EXPECT_EQ(ciede2000({50.0, 2.5, 0.0}, {50.0, 2.5, 0.0}), 0.0);
}

// CIELAB of sRGB colours against D65, as colour science tables give them to four places; white
// exactly neutral, and a pixel blended over white by its alpha first.
TEST(ciede2000, converts_srgb_to_cielab_against_d65_after_blending_over_white) {
    const struct {
        Pixel pixel;
        Lab lab;
        double tolerance;
    } rows[] = {
        {{255, 255, 255, 255}, {100.0, 0.0, 0.0}, 1e-9},
        {{0, 0, 0, 255}, {0.0, 0.0, 0.0}, 1e-9},
        {{255, 0, 0, 255}, {53.2408, 80.0925, 67.2032}, 2e-3},
        {{0, 255, 0, 255}, {87.7347, -86.1827, 83.1793}, 2e-3},
        {{0, 0, 255, 255}, {32.2970, 79.1875, -107.8602}, 2e-3},
        {{128, 128, 128, 255}, {53.5850, 0.0, 0.0}, 2e-3},
        // Transparent is white whatever its colour; half-transparent black is a mid grey.
        {{12, 200, 7, 0}, {100.0, 0.0, 0.0}, 1e-9},
        {{0, 0, 0, 128}, labOf({127, 127, 127, 255}), 1e-12},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.pixel[0]) + "," + std::to_string(row.pixel[1]) + "," +
                     std::to_string(row.pixel[2]) + "," + std::to_string(row.pixel[3]));
        const Lab lab = labOf(row.pixel);
        EXPECT_NEAR(lab.l, row.lab.l, row.tolerance);
        EXPECT_NEAR(lab.a, row.lab.a, row.tolerance);
        EXPECT_NEAR(lab.b, row.lab.b, row.tolerance);
    }
    // Blending is exact, not rounded to whole numbers: 1 at 128 of 255 over white is 127.5.
    EXPECT_GT(deltaE00({1, 1, 1, 128}, {127, 127, 127, 255}), 0.0);
    EXPECT_GT(deltaE00({1, 1, 1, 128}, {128, 128, 128, 255}), 0.0);
    EXPECT_EQ(deltaE00({1, 2, 3, 0}, {200, 100, 50, 0}), 0.0);
}

// The one definition of "beyond the threshold" for both metrics.
TEST(colour_metric, exceeds_threshold_in_each_metrics_own_units) {
    const Pixel grey{100, 100, 100, 255};
    const Pixel lighter{102, 100, 100, 255};
    const double dE = deltaE00(grey, lighter);
    ASSERT_GT(dE, 0.0);
    const struct {
        ColourMetric metric;
        double threshold;
        Pixel other;
        bool exceeds;
    } rows[] = {
        {ColourMetric::ciede2000, 0.0, grey, false},  // equal pixels never
        {ColourMetric::ciede2000, 0.0, lighter, true},
        {ColourMetric::ciede2000, dE, lighter, false},  // the exact value is still within
        {ColourMetric::ciede2000, std::nextafter(dE, 0.0), lighter, true},
        {ColourMetric::ciede2000, 2.0, {255, 255, 255, 255}, true},
        {ColourMetric::yiq, 0.0, lighter, true},
        {ColourMetric::yiq, 0.1, lighter, false},
        {ColourMetric::yiq, 0.1, {255, 255, 255, 255}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(colourMetricName(row.metric)) + " at " +
                     std::to_string(row.threshold));
        EXPECT_EQ(exceedsThreshold(row.metric, row.threshold, grey, row.other), row.exceeds);
        if (row.metric == ColourMetric::yiq) {
            EXPECT_EQ(row.exceeds, yiqDelta(grey, row.other) > maxDeltaFor(row.threshold));
        }
    }
}

// The changed pixels of a pair as exceedsThreshold finds them one by one.
std::vector<PixelRun> changedOneByOne(const Image& a, const Image& b, double threshold,
                                      const IgnoreMask& mask) {
    std::vector<PixelRun> runs;
    for (std::int32_t y = 0; y < a.height; ++y) {
        for (std::int32_t x = 0; x < a.width; ++x) {
            const std::size_t k = static_cast<std::size_t>(y) * a.width + x;
            if ((!mask.empty() && mask.ignored[k] != 0) ||
                !exceedsThreshold(ColourMetric::ciede2000, threshold, a.data[k], b.data[k])) {
                continue;
            }
            if (!runs.empty() && runs.back().y == y && runs.back().x + runs.back().length == x) {
                ++runs.back().length;
            } else {
                runs.push_back({y, x, 1});
            }
        }
    }
    return runs;
}

// A screenshot-like pair: few colours, repeated along edges, with changes here and there, and
// a few transparent pixels.
Image fewColours(std::int32_t width, std::int32_t height, std::uint32_t seed) {
    constexpr Pixel kPalette[] = {{255, 255, 255, 255}, {30, 30, 30, 255}, {0, 120, 215, 255},
                                  {240, 240, 240, 255}, {31, 30, 30, 255}, {0, 121, 214, 255},
                                  {200, 40, 40, 128},   {10, 200, 90, 0}};
    std::mt19937 random(seed);
    Image image = test::uniformImage(width, height, kPalette[0]);
    for (Pixel& p : image.data) {
        p = kPalette[random() % std::size(kPalette)];
    }
    return image;
}

// The pass's tables and whole-block skips change no verdict: every width around the 16-pixel
// block, masks, noise and few-colour pairs, thresholds from exact to lenient; and noise of far
// more colours than the tables hold, so that colours and pairs meet in one slot.
TEST(ciede2000_pass, finds_what_the_per_pixel_definition_finds) {
    for (const std::int32_t width : {1, 15, 16, 17, 33, 70, 1024}) {
        const std::int32_t height = width > 100 ? 96 : 9;
        const Image noiseA = test::randomImage(width, height, 7);
        const Image noiseB = test::randomImage(width, height, 8);
        Image nearA = fewColours(width, height, 1);
        Image nearB = nearA;
        for (std::size_t k = 0; k < nearB.data.size(); k += 3) {
            nearB.data[k] = fewColours(1, 1, static_cast<std::uint32_t>(k)).data[0];
        }
        const IgnoreMask none;
        const IgnoreMask boxes =
            makeIgnoreMask(width, height, {{0, 2, 5, 3}, {width / 2, 0, 3, 9}});
        for (const double threshold : {0.0, 0.5, 1.0, 2.0, 5.0, 40.0}) {
            for (const IgnoreMask* mask : {&none, &boxes}) {
                SCOPED_TRACE("width " + std::to_string(width) + " threshold " +
                             std::to_string(threshold) + (mask->empty() ? "" : " masked"));
                EXPECT_EQ(changedByCiede2000(noiseA, noiseB, threshold, *mask),
                          changedOneByOne(noiseA, noiseB, threshold, *mask));
                EXPECT_EQ(changedByCiede2000(nearA, nearB, threshold, *mask),
                          changedOneByOne(nearA, nearB, threshold, *mask));
            }
        }
    }
}

// A pair of more differing pixels than one band holds is judged in bands on helper threads:
// the same runs as one thread gives, and as the definition.
TEST(ciede2000_pass, bands_on_helper_threads_give_the_runs_of_one_thread) {
    const Image a = test::randomImage(1024, 640, 21);
    Image b = a;
    for (std::size_t k = 0; k < b.data.size(); ++k) {
        if (k % 7 != 0) {  // equal pixels here and there break the rows into many runs
            b.data[k][k % 3] = static_cast<std::uint8_t>(b.data[k][k % 3] ^ (k % 13));
        }
    }
    const std::vector<PixelRun> spread = changedByCiede2000(a, b, 1.0, IgnoreMask{});
    std::vector<PixelRun> alone;
    {
        const NoHelperThreads oneThread;
        alone = changedByCiede2000(a, b, 1.0, IgnoreMask{});
    }
    EXPECT_EQ(spread, alone);
    EXPECT_EQ(spread, changedOneByOne(a, b, 1.0, IgnoreMask{}));
}

// Only the changed pixels follow the metric: the sums, PSNR and the largest difference are the
// YIQ run's, and the anti-aliasing test leaves out of ciede2000's changed pixels what it would
// leave out of any.
TEST(ciede2000_pass, changes_the_changed_pixels_alone) {
    const Image a = fewColours(64, 40, 3);
    Image b = a;
    for (std::size_t k = 0; k < b.data.size(); k += 5) {
        b.data[k] = fewColours(1, 1, static_cast<std::uint32_t>(k + 11)).data[0];
    }
    for (const bool antialiasing : {false, true}) {
        SCOPED_TRACE(antialiasing ? "anti-aliasing left out" : "every pixel");
        MeasureOptions yiq;
        yiq.ignoreAntialiasing = antialiasing;
        MeasureOptions lab = yiq;
        lab.colourMetric = ColourMetric::ciede2000;
        lab.threshold = 1.0;
        const DifferenceFigures f = measureDifference(a, b, yiq);
        const DifferenceFigures g = measureDifference(a, b, lab);
        EXPECT_EQ(g.colourMetric, ColourMetric::ciede2000);
        EXPECT_EQ(g.differenceSum, f.differenceSum);
        EXPECT_EQ(g.psnr, f.psnr);
        EXPECT_EQ(g.maxDifference.value, f.maxDifference.value);
        EXPECT_EQ(g.maxDifference.x, f.maxDifference.x);
        EXPECT_EQ(g.maxDifference.y, f.maxDifference.y);
        std::vector<PixelRun> all = changedOneByOne(a, b, 1.0, IgnoreMask{});
        std::uint64_t allPixels = 0;
        for (const PixelRun& run : all) {
            allPixels += static_cast<std::uint64_t>(run.length);
        }
        EXPECT_EQ(g.changedPixels + g.antialiasedPixels.value_or(0), allPixels);
        if (!antialiasing) {
            EXPECT_EQ(g.changedRuns, all);
        } else {
            EXPECT_GT(*g.antialiasedPixels, 0u);
        }
    }
}

// An image of grey columns: the luma of column x is columns[x].
Image greyColumns(const std::vector<std::uint8_t>& columns, std::int32_t height) {
    Image image =
        test::uniformImage(static_cast<std::int32_t>(columns.size()), height, {0, 0, 0, 255});
    for (std::size_t k = 0; k < image.data.size(); ++k) {
        const std::uint8_t v = columns[k % columns.size()];
        image.data[k] = {v, v, v, 255};
    }
    return image;
}

// Worked by hand: 8 x 6 pixels average to 4 x 3, with two positions of a full neighbourhood. An
// edge at the last column gives the first image gradients of 0 and 255 there, the flat second
// 0 and 0: similarities 1 and c / (255^2 + c), whose deviation is half their distance.
TEST(gmsd, follows_the_paper_on_a_pair_worked_by_hand) {
    const Image edge = greyColumns({0, 0, 0, 0, 0, 0, 255, 255}, 6);
    const Image flat = greyColumns({0, 0, 0, 0, 0, 0, 0, 0}, 6);
    const double low = kGmsdConstant / (255.0 * 255.0 + kGmsdConstant);
    EXPECT_NEAR(*gmsd(edge, flat, IgnoreMask{}), (1.0 - low) / 2.0, 1e-12);
    EXPECT_NEAR(*gmsd(flat, edge, IgnoreMask{}), (1.0 - low) / 2.0, 1e-12);
    // An odd last column and row are left out: a change there is not seen.
    Image wider = greyColumns({0, 0, 0, 0, 0, 0, 0, 0, 0}, 7);
    Image widerChanged = wider;
    widerChanged.data.back() = {255, 255, 255, 255};
    EXPECT_EQ(gmsd(wider, widerChanged, IgnoreMask{}), 0.0);
}

// What GMSD sees and does not: nothing for alike images or a uniform change of brightness
// (gradients stay), more for more structure changed; none below 6 x 6; alpha plays no part;
// ignored pixels read the first image's.
TEST(gmsd, measures_structure_not_brightness) {
    const Image a = test::randomImage(40, 30, 5);
    Image brighter = a;
    for (Pixel& p : brighter.data) {
        for (int c = 0; c < 3; ++c) {
            p[c] = static_cast<std::uint8_t>(p[c] / 2 + 20);
        }
    }
    Image halved = a;
    for (Pixel& p : halved.data) {
        for (int c = 0; c < 3; ++c) {
            p[c] = static_cast<std::uint8_t>(p[c] / 2);
        }
    }
    EXPECT_EQ(gmsd(a, a, IgnoreMask{}), 0.0);
    EXPECT_NEAR(*gmsd(halved, brighter, IgnoreMask{}), 0.0, 1e-12);
    const Image noise = test::randomImage(40, 30, 6);
    EXPECT_GT(*gmsd(a, noise, IgnoreMask{}), *gmsd(a, halved, IgnoreMask{}));

    for (const auto& [width, height, measured] :
         {std::tuple{5, 30, false}, std::tuple{30, 5, false}, std::tuple{6, 6, true}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        const Image small = test::randomImage(width, height, 1);
        EXPECT_EQ(gmsd(small, test::randomImage(width, height, 2), IgnoreMask{}).has_value(),
                  measured);
    }

    Image seeThrough = a;
    for (Pixel& p : seeThrough.data) {
        p[3] = 7;
    }
    EXPECT_EQ(gmsd(a, seeThrough, IgnoreMask{}), 0.0);

    Image changed = a;
    const IgnoreMask mask = makeIgnoreMask(40, 30, {{10, 10, 8, 8}});
    for (std::int32_t y = 10; y < 18; ++y) {
        for (std::int32_t x = 10; x < 18; ++x) {
            changed.data[static_cast<std::size_t>(y) * 40 + x] = {255, 0, 255, 255};
        }
    }
    EXPECT_GT(*gmsd(a, changed, IgnoreMask{}), 0.0);
    EXPECT_EQ(gmsd(a, changed, mask), 0.0);
}

}  // namespace
}  // namespace duoglance
