/*
 * Holds the resampling methods to exact bytes and exact error texts. Small cases worked out by
 * hand fix the sampled positions, cubic weights, mip sizes, method names and the message of the
 * first read past the end. Larger random pictures then go both through the library and through
 * slow one-pixel-at-a-time versions, with outcomeOf turning each run into an image or an error
 * text so that failures are compared as well. The library's plain kernels are checked against
 * those slow versions and the vector kernels against the plain ones, which ties all of them to the
 * same formulas. Peak memory is measured separately, in child processes.
 */
#include "engine/resize.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "images/error.hpp"
#include "tests/kernel_cases.hpp"
#include "tests/test_support.hpp"
#include "tests/test_system.hpp"

namespace duoglance {
namespace {

// The methods written plainly, one pixel at a time, straight from their formulas: what the
// optimised versions must reproduce to the bit, errors included.
namespace reference {

// Works in 16.16 fixed point on 32-bit integers, so a source side must stay below 32768 for the
// shift to fit. The largest one given to it, 30000, becomes 1966080000.
Image nearest(const Image& s, std::int32_t tw, std::int32_t th) {
    Image t = initImage(tw, th);
    // The ratio is rounded down, which can move a pick one pixel back. For 10 to 6 it is 655360 /
    // 6 = 109226, and x = 3 gives 327678 >> 16 = 4, although 3 * 10 / 6 is exactly 5.
    const std::int32_t hratio = (s.width << 16) / tw;
    const std::int32_t vratio = (s.height << 16) / th;
    for (std::int32_t y = 0; y < th; ++y) {
        for (std::int32_t x = 0; x < tw; ++x) {
            // No bounds check is needed: y is below th and vratio is rounded down, so y * vratio
            // stays under s.height << 16 and sy under s.height.
            const std::int32_t sy = (y * vratio) >> 16;
            const std::int32_t sx = (x * hratio) >> 16;
            t.data[y * tw + x] = s.data[sx + sy * s.width];
        }
    }
    return t;
}

Image nearestFloat(const Image& s, std::int32_t tw, std::int32_t th) {
    Image t = initImage(tw, th);
    const double hr = static_cast<double>(s.width) / tw;
    const double vr = static_cast<double>(s.height) / th;
    for (std::int32_t y = 0; y < th; ++y) {
        for (std::int32_t x = 0; x < tw; ++x) {
            const auto sy = static_cast<std::int32_t>(std::trunc(y * vr));
            // In doubles, x = 3 of 10 to 6 comes to 5.0 and picks column 5, where the fixed-point
            // rule picks 4. This is why the two methods need separate references.
            const auto sx = static_cast<std::int32_t>(std::trunc(x * hr));
            t.data[y * tw + x] = s.data[sx + sy * s.width];
        }
    }
    return t;
}

// Reads four neighbours for each target pixel and weighs them by the fractions xd and yd. The same
// function serves both passes of trilinear, so an error from either pass has the same form.
Image bilinear(const Image& s, std::int32_t tw, std::int32_t th) {
    Image t = initImage(tw, th);
    // The span is width - 1, not width, so with two or more columns xi stays at most width - 2 and
    // a right neighbour exists. For 4 to 4 the step is 0.75 and the positions are 0, 0.75, 1.5 and
    // 2.25. With one column the step is 0.
    const double hr = static_cast<double>(s.width - 1) / tw;
    const double vr = static_cast<double>(s.height - 1) / th;
    const auto count = static_cast<std::int64_t>(s.data.size());
    // Checks the flat index against the end of the data only, not against the end of the row. In a
    // one-pixel-wide source, i + 1 is therefore the pixel below and raises no error until the data
    // runs out.
    const auto read = [&](std::int64_t i) -> const Pixel& {
        if (i >= count) {
            throw IndexError("index " + std::to_string(i) + " not in 0 .. " +
                             std::to_string(count - 1));
        }
        return s.data[static_cast<std::size_t>(i)];
    };
    for (std::int32_t y = 0; y < th; ++y) {
        const double fy = y * vr;
        const auto yi = static_cast<std::int32_t>(std::trunc(fy));
        const double yd = fy - yi;
        for (std::int32_t x = 0; x < tw; ++x) {
            const double fx = x * hr;
            const auto xi = static_cast<std::int32_t>(std::trunc(fx));
            const double xd = fx - xi;
            const std::int64_t i = std::int64_t{yi} * s.width + xi;
            // All four reads happen, in this order, even where a weight is 0, because the error
            // names the first index past the end. For 1x10 to 1x9 the last row has i = 8 and reads
            // 8, 9, 9 and then 10, which gives "index 10 not in 0 .. 9".
            const Pixel& p00 = read(i);
            const Pixel& p10 = read(i + 1);
            const Pixel& p01 = read(i + s.width);
            const Pixel& p11 = read(i + s.width + 1);
            for (int c = 0; c < 4; ++c) {
                // The weights sum to 1 up to rounding, so the result fits a byte. Keep the order
                // of the factors and terms: regrouping doubles can change the last bit, and
                // truncation can turn that into a different byte.
                t.data[y * tw + x][c] = static_cast<std::uint8_t>(
                    std::trunc(p00[c] * (1 - xd) * (1 - yd) + p10[c] * xd * (1 - yd) +
                               p01[c] * (1 - xd) * yd + p11[c] * xd * yd));
            }
        }
    }
    return t;
}

Pixel blend(const Pixel& a, const Pixel& b, float t, double d) {
    Pixel out{};
    for (int c = 0; c < 4; ++c) {
        // Multiplies by t before dividing by d and truncates the finished sum, not the step. Going
        // from 255 to 0 at one half gives 127.5, hence 127.
        out[c] = static_cast<std::uint8_t>(std::trunc(a[c] + (b[c] - a[c]) * double{t} / d));
    }
    return out;
}

// Averages a bilinear pass over the source with a bilinear pass over a mip level made by
// nearestFloat. The pass over the source must come first, so that its error is the one reported
// when it fails.
Image trilinear(const Image& s, std::int32_t tw, std::int32_t th) {
    const Image first = bilinear(s, tw, th);
    // The level's size comes from the library's own trilinearMipSize, so a wrong size would not
    // show in this comparison; the MipSizes test fixes those values.
    const Image mip =
        nearestFloat(s, trilinearMipSize(s.width, tw), trilinearMipSize(s.height, th));
    const Image second = bilinear(mip, tw, th);
    Image t = initImage(tw, th);
    for (std::size_t k = 0; k < t.data.size(); ++k) {
        t.data[k] = blend(first.data[k], second.data[k], 0.5f, 1.0);
    }
    return t;
}

// The piecewise cubic with parameters B and C, symmetric in x and zero from 2 outwards. B = 1, C =
// 0 gives 2/3 at 0 and 1/6 at 1; B = 0, C = 0.5 is Catmull-Rom, which goes below zero between 1
// and 2, for example -0.0625 at 1.5.
double weight(double x, double b, double c) {
    const double a = std::fabs(x);
    if (a < 1) {
        return ((12 - 9 * b - 6 * c) * a * a * a + (-18 + 12 * b + 6 * c) * a * a + (6 - 2 * b)) /
               6;
    }
    if (a < 2) {
        return ((-b - 6 * c) * a * a * a + (6 * b + 30 * c) * a * a + (-12 * b - 48 * c) * a +
                (8 * b + 24 * c)) /
               6;
    }
    return 0;
}

// Sums up to 16 taps per colour channel, each truncated before it is added, so even a uniform
// picture loses a little: 255 comes out as 253 inside the picture with B = 1, C = 0.
Image bicubic(const Image& s, std::int32_t tw, std::int32_t th, double b, double c) {
    Image t = initImage(tw, th);
    const double hr = static_cast<double>(s.width) / tw;
    const double vr = static_cast<double>(s.height) / th;
    for (std::int32_t y = 0; y < th; ++y) {
        const double fy = y * vr;
        const auto yi = static_cast<std::int32_t>(std::trunc(fy));
        const double yd = fy - yi;
        for (std::int32_t x = 0; x < tw; ++x) {
            const double fx = x * hr;
            const auto xi = static_cast<std::int32_t>(std::trunc(fx));
            const double xd = fx - xi;
            // The sums are bytes and wrap at 256 after each tap. With a sum of 5, a tap of -8
            // leaves 253, and a following tap of 20 brings it to 17.
            std::uint8_t acc[3] = {0, 0, 0};
            for (int m = -1; m <= 2; ++m) {
                for (int n = -1; n <= 2; ++n) {
                    const std::int32_t px = xi + m;
                    const std::int32_t py = yi + n;
                    // A tap outside the source is dropped, neither clamped to the edge nor made up
                    // for by rescaling the other weights. Sums near a border are smaller for it: a
                    // uniform 255 gives 176 in the corner.
                    if (px < 0 || py < 0 || px >= s.width || py >= s.height) {
                        continue;
                    }
                    // The offsets have opposite signs in x and y, which makes no difference
                    // because weight takes the absolute value.
                    const double wx = weight(m - xd, b, c);
                    const double wy = weight(yd - n, b, c);
                    const Pixel& p = s.data[px + py * s.width];
                    for (int k = 0; k < 3; ++k) {
                        // 64 bits are needed for a huge B. With B = 1e6 the weight at 0 is about
                        // -333333, so one tap can reach about 2.8e13, and converting a double that
                        // does not fit the integer type is undefined.
                        const auto tap = static_cast<std::int64_t>(std::trunc(wx * p[k] * wy));
                        acc[k] = static_cast<std::uint8_t>(acc[k] + tap);
                    }
                }
            }
            // Alpha comes from the source pixel at the truncated position and takes no part in the
            // sums.
            t.data[y * tw + x] = {acc[0], acc[1], acc[2], s.data[xi + yi * s.width][3]};
        }
    }
    return t;
}

}  // namespace reference

// An image whose red channel is f(column) and green channel g(row), to read positions back.
Image gradient(std::int32_t w, std::int32_t h, const std::function<int(int)>& f,
               const std::function<int(int)>& g) {
    Image image = initImage(w, h);
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            // The constant 7 and 9 let a test see that blue and alpha come through unchanged. f
            // and g must stay within 0 .. 255 for a position to be readable from the result.
            image.data[y * w + x] = {static_cast<std::uint8_t>(f(x)),
                                     static_cast<std::uint8_t>(g(y)), 7, 9};
        }
    }
    return image;
}

// Returns the error's text, or "no error" if the run succeeds, so a missing failure shows up as a
// plain text mismatch. Other exceptions pass through and fail the test.
std::string indexMessage(const std::function<Image()>& run) {
    try {
        run();
    } catch (const IndexError& e) {
        return e.what();
    }
    return "no error";
}

using Resize = std::function<Image(const Image&, std::int32_t, std::int32_t)>;

// --- Nearest neighbour -----------------------------------------------------------------------

struct NearestCase {
    // True runs resizeNearest, false resizeNearestFloat.
    bool fixedPoint;
    std::int32_t source;
    std::int32_t target;
    // Must hold target entries, since the test indexes it by target position without a check.
    std::vector<int> picked;  // source index per target index, both axes
};

class NearestPicks : public testing::TestWithParam<NearestCase> {};

TEST_P(NearestPicks, TakeTheExpectedColumnsAndRows) {
    const NearestCase& p = GetParam();
    const Image source = gradient(
        p.source, p.source, [](int x) { return x; }, [](int y) { return y; });
    const Image out = p.fixedPoint ? resizeNearest(source, p.target, p.target)
                                   : resizeNearestFloat(source, p.target, p.target);
    // Fatal, because the loops below index out.data with p.target as the row length.
    ASSERT_EQ(out.width, p.target);
    ASSERT_EQ(out.height, p.target);
    for (std::int32_t y = 0; y < p.target; ++y) {
        for (std::int32_t x = 0; x < p.target; ++x) {
            SCOPED_TRACE(testing::Message() << "x " << x << " y " << y);
            EXPECT_EQ(out.data[y * p.target + x],
                      (Pixel{static_cast<std::uint8_t>(p.picked[x]),
                             static_cast<std::uint8_t>(p.picked[y]), 7, 9}));
        }
    }
}

// The two 10 to 6 rows are the ones that tell the rules apart, picking 4 and 5 at index 3. The
// other sizes must agree under both.
INSTANTIATE_TEST_SUITE_P(
    Resize, NearestPicks,
    testing::Values(NearestCase{true, 10, 6, {0, 1, 3, 4, 6, 8}},
                    NearestCase{false, 10, 6, {0, 1, 3, 5, 6, 8}}, NearestCase{true, 3, 2, {0, 1}},
                    NearestCase{false, 3, 2, {0, 1}}, NearestCase{true, 2, 5, {0, 0, 0, 1, 1}},
                    NearestCase{false, 2, 5, {0, 0, 0, 1, 1}},
                    NearestCase{true, 4, 4, {0, 1, 2, 3}}, NearestCase{false, 4, 4, {0, 1, 2, 3}}),
    [](const testing::TestParamInfo<NearestCase>& tested) {
        // Googletest wants names that are unique and made of letters, digits and underscores, so
        // the rule and both sizes go into the name.
        return std::string(tested.param.fixedPoint ? "FixedPoint" : "Float") +
               std::to_string(tested.param.source) + "To" + std::to_string(tested.param.target);
    });

TEST(ResizeNearest, SourcesPastThe32BitRangeUseTheSameIntegerRule) {
    // (40000 << 16) / 3 = 873813333; x * ratio >> 16 gives 13333 and 26666. In 32 bits the
    // shift alone would already overflow.
    const std::vector<int> expected = {0, 13333, 26666};
    // Splits a position over two channels, since one byte cannot hold it: 26666 = 104 * 256 + 42
    // is stored as red 42 and green 104.
    const auto code = [](int k) {
        return Pixel{static_cast<std::uint8_t>(k & 255), static_cast<std::uint8_t>(k >> 8), 0, 255};
    };
    // The ratios of the two axes are computed separately, so each gets its own long source.
    for (const bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "wide" : "high");
        Image source = initImage(wide ? 40000 : 1, wide ? 1 : 40000);
        for (int k = 0; k < 40000; ++k) {
            source.data[k] = code(k);
        }
        const Image out = resizeNearest(source, wide ? 3 : 1, wide ? 1 : 3);
        ASSERT_EQ(out.data.size(), 3u);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(out.data[k], code(expected[k])) << k;
        }
    }
}

// --- Bilinear --------------------------------------------------------------------------------

struct BilinearCase {
    std::int32_t source;
    std::int32_t target;
    std::vector<int> values;  // 50 * sampled position, truncated
};

class BilinearPositions : public testing::TestWithParam<BilinearCase> {};

TEST_P(BilinearPositions, InterpolateAtTheExpectedPositions) {
    const BilinearCase& p = GetParam();
    // Neighbouring pixels differ by 50, so a channel reads as 50 times the position. For 2 to 5
    // the step is 0.2 and x = 3 gives 30; for 4 to 4, x = 1 gives 37.5, truncated to 37.
    const auto fifty = [](int k) { return 50 * k; };
    const Image out =
        resizeBilinear(gradient(p.source, p.source, fifty, fifty), p.target, p.target);
    for (std::int32_t y = 0; y < p.target; ++y) {
        for (std::int32_t x = 0; x < p.target; ++x) {
            SCOPED_TRACE(testing::Message() << "x " << x << " y " << y);
            const Pixel& px = out.data[y * p.target + x];
            // Red varies by column alone and green by row alone, so each axis is checked without
            // the other's fractions showing.
            EXPECT_EQ(px[0], p.values[x]);
            EXPECT_EQ(px[1], p.values[y]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Resize, BilinearPositions,
                         testing::Values(BilinearCase{3, 2, {0, 50}},              // 0, 1
                                         BilinearCase{2, 5, {0, 10, 20, 30, 40}},  // 0 .. 0.8
                                         BilinearCase{4, 4, {0, 37, 75, 112}}),    // 0 .. 2.25
                         [](const testing::TestParamInfo<BilinearCase>& tested) {
                             return std::to_string(tested.param.source) + "To" +
                                    std::to_string(tested.param.target);
                         });

struct FailureCase {
    // Becomes the test's name, so letters and digits only.
    std::string name;
    Resize resize;
    std::int32_t sw, sh, tw, th;
    std::string message;
};

class ResizeFailures : public testing::TestWithParam<FailureCase> {};

TEST_P(ResizeFailures, ReportTheFirstReadPastTheEnd) {
    const FailureCase& p = GetParam();
    const Image source = test::randomImage(p.sw, p.sh, 3);
    // Compares the full message, which fixes which index was read first past the end and not
    // merely that the call failed. The pixel values have no influence on it.
    EXPECT_EQ(indexMessage([&] { return p.resize(source, p.tw, p.th); }), p.message);
}

// In TrilinearOneHighTarget the first pass succeeds. The mip level of 4x4 for a 3x1 target is 2x1,
// and its first pixel reads 0, 1 and then 2, one past the end.
INSTANTIATE_TEST_SUITE_P(
    Resize, ResizeFailures,
    testing::Values(
        // one pixel high: the read below p00 is past the end at the very first pixel
        FailureCase{"OneHigh", resizeBilinear, 3, 1, 2, 2, "index 3 not in 0 .. 2"},
        FailureCase{"OneHighEnlarged", resizeBilinear, 5, 1, 9, 4, "index 5 not in 0 .. 4"},
        FailureCase{"OnePixel", resizeBilinear, 1, 1, 1, 1, "index 1 not in 0 .. 0"},
        // one pixel wide: p11 is two rows down, past the end once yi reaches sh - 2
        FailureCase{"OneWide", resizeBilinear, 1, 10, 1, 9, "index 10 not in 0 .. 9"},
        FailureCase{"OneWideShort", resizeBilinear, 1, 3, 4, 2, "index 3 not in 0 .. 2"},
        // the mip level of a one-pixel-high target is one pixel high
        FailureCase{"TrilinearOneHighTarget", resizeTrilinear, 4, 4, 3, 1, "index 2 not in 0 .. 1"},
        FailureCase{"TrilinearThreeToTwo", resizeTrilinear, 5, 3, 5, 2, "index 5 not in 0 .. 4"},
        // the first bilinear pass fails before the mip level is looked at
        FailureCase{"TrilinearFirstPass", resizeTrilinear, 4, 1, 2, 2, "index 4 not in 0 .. 3"}),
    [](const testing::TestParamInfo<FailureCase>& tested) { return tested.param.name; });

TEST(ResizeBilinear, OnePixelWideInterpolatesDownTheColumn) {
    // rows 0 .. 9 sampled at 0, 2.25, 4.5, 6.75: the last row read is 8 = sh - 2, still inside
    const Image source = gradient(
        1, 10, [](int) { return 0; }, [](int y) { return 20 * y; });
    const Image out = resizeBilinear(source, 2, 4);
    // Rows differ by 20, so position 2.25 gives 45. Both target columns are alike because a single
    // source column makes the horizontal step 0.
    const int expected[] = {0, 45, 90, 135};
    for (std::int32_t y = 0; y < 4; ++y) {
        for (std::int32_t x = 0; x < 2; ++x) {
            EXPECT_EQ(out.data[y * 2 + x], (Pixel{0, static_cast<std::uint8_t>(expected[y]), 7, 9}))
                << "x " << x << " y " << y;
        }
    }
}

// --- Trilinear -------------------------------------------------------------------------------

TEST(ResizeTrilinear, MipSizes) {
    struct Case {
        std::int32_t source, target, mip;
    };
    // The sizes are those of halving until the level is no larger than the target (640, 320, 160
    // for 300), with odd sizes rounded down (7, 3, 1), or of doubling until it is no smaller (100,
    // 200, 400 for 300). Equal sizes stay as they are.
    for (const Case& c : {Case{640, 300, 160}, Case{640, 320, 320}, Case{3, 2, 1}, Case{7, 1, 1},
                          Case{100, 300, 400}, Case{1, 5, 8}, Case{50, 50, 50}, Case{1, 1, 1}}) {
        EXPECT_EQ(trilinearMipSize(c.source, c.target), c.mip) << c.source << " -> " << c.target;
    }
}

TEST(BlendPixel, TruncatesEachChannel) {
    struct Case {
        Pixel a, b;
        float t;
        double d;
        Pixel expected;
    };
    for (const Case& c : {
             // Falling channels matter as much as rising ones: 13 to 10 at one half is 11.5, hence
             // 11, whereas truncating the step of -1.5 first would give 12.
             Case{{0, 10, 13, 255}, {1, 13, 10, 0}, 0.5f, 1.0, {0, 11, 11, 127}},
             Case{{0, 200, 100, 4}, {100, 0, 100, 8}, 0.25f, 1.0, {25, 150, 100, 5}},
             Case{{10, 20, 30, 40}, {20, 10, 40, 30}, 1.0f, 2.0, {15, 15, 35, 35}},
             // 176 x 0.9375 / 11 is 15 exactly; 176 x (0.9375 / 11) falls just short of it.
             Case{{0, 0, 0, 0}, {176, 176, 176, 176}, 0.9375f, 11.0, {15, 15, 15, 15}},
         }) {
        EXPECT_EQ(blendPixel(c.a, c.b, c.t, c.d), c.expected);
    }
}

// --- Bicubic ---------------------------------------------------------------------------------

TEST(CubicWeight, MatchesTheKernel) {
    struct Case {
        double x, b, c, expected;
    };
    // Covers both signs, the joins at 1 and 2, and a point beyond the support, for B = 1, C = 0
    // and for Catmull-Rom.
    for (const Case& c :
         {Case{0, 1, 0, 2.0 / 3}, Case{0.5, 1, 0, 23.0 / 48}, Case{-0.5, 1, 0, 23.0 / 48},
          Case{1, 1, 0, 1.0 / 6}, Case{1.5, 1, 0, 1.0 / 48}, Case{-1.5, 1, 0, 1.0 / 48},
          Case{2, 1, 0, 0}, Case{3, 1, 0, 0}, Case{0, 0, 0.5, 1}, Case{0.5, 0, 0.5, 0.5625},
          Case{1, 0, 0.5, 0}, Case{1.5, 0, 0.5, -0.0625}}) {
        // Allows a few units in the last place, since the expected fractions are rounded
        // themselves. Exact agreement is tested on whole images further down.
        EXPECT_DOUBLE_EQ(cubicWeight(c.x, c.b, c.c), c.expected)
            << "x " << c.x << " B " << c.b << " C " << c.c;
    }
}

TEST(ResizeBicubic, UniformSourceSumsTruncatedTaps) {
    // taps 113 (centre), 28 (four edge neighbours) and 7 (four corners); the rest weigh 0
    const Image source = test::uniformImage(8, 8, {255, 255, 255, 255});
    struct Case {
        std::int32_t target, x, y;
        int expected;
    };
    // Every position lands on a source pixel, so the fractions are 0 and only the number of taps
    // inside the source varies. Inside it is 113 + 4 * 28 + 4 * 7 = 253, on an edge 113 + 3 * 28 +
    // 2 * 7 = 211, in a corner 113 + 2 * 28 + 7 = 176.
    for (const Case& c :
         {Case{16, 0, 0, 176}, Case{16, 2, 2, 253}, Case{16, 10, 4, 253}, Case{4, 1, 2, 253},
          Case{4, 0, 1, 211}, Case{8, 0, 0, 176}, Case{8, 5, 1, 253}}) {
        SCOPED_TRACE(testing::Message() << "8 -> " << c.target << " at " << c.x << ", " << c.y);
        const Image out = resizeBicubic(source, c.target, c.target, 1.0, 0.0);
        const auto v = static_cast<std::uint8_t>(c.expected);
        EXPECT_EQ(out.data[c.y * c.target + c.x], (Pixel{v, v, v, 255}));
    }
}

TEST(ResizeBicubic, AlphaIsCopiedNeverFiltered) {
    Image source = test::randomImage(9, 7, 11);
    for (std::size_t k = 0; k < source.data.size(); ++k) {
        // With an odd width of 9 this makes a checkerboard, so any mixing of neighbours would
        // produce an alpha between 0 and 255.
        source.data[k][3] = k % 2 == 0 ? 0 : 255;
    }
    // The sizes cover shrinking and enlarging of the 9 x 7 source, with a height that differs from
    // the width.
    for (const std::int32_t size : {3, 5, 13, 20}) {
        const Image out = resizeBicubic(source, size, size + 1, 1.0, 0.0);
        for (const Pixel& p : out.data) {
            ASSERT_TRUE(p[3] == 0 || p[3] == 255) << "alpha " << int{p[3]} << " at " << size;
        }
    }
}

// --- Selection -------------------------------------------------------------------------------

TEST(ResizeMethodNames, SelectionAndNames) {
    struct Case {
        const char* text;
        ResizeMethod method;
    };
    // The start of the text decides, with case taken into account, and anything else falls back to
    // bilinear: "neighbourhood" selects neighbour, but "neighbor" and "compare-bicubic" do not
    // match.
    for (const Case& c :
         {Case{"bicubic compare", ResizeMethod::bicubic},
          Case{"compare-bicubic", ResizeMethod::bilinear},
          Case{"neighbourhood", ResizeMethod::neighbour}, Case{"neighbor", ResizeMethod::bilinear},
          Case{"trilinear", ResizeMethod::trilinear}, Case{"bicubic.old", ResizeMethod::bicubic},
          Case{"Bicubic", ResizeMethod::bilinear}, Case{"", ResizeMethod::bilinear}}) {
        EXPECT_EQ(selectResizeMethod(c.text), c.method) << '"' << c.text << '"';
    }
    for (const ResizeMethod m : {ResizeMethod::neighbour, ResizeMethod::bilinear,
                                 ResizeMethod::trilinear, ResizeMethod::bicubic}) {
        EXPECT_EQ(parseMethodName(methodName(m)), m) << methodName(m);
    }
    EXPECT_EQ(methodName(ResizeMethod::neighbour), "neighbour");
    // Unlike selectResizeMethod, parseMethodName takes the exact name only and has no fallback, so
    // even a trailing space gives nullopt.
    for (const char* bad : {"Bilinear", "neighbor", "bicubic ", ""}) {
        EXPECT_EQ(parseMethodName(bad), std::nullopt) << '"' << bad << '"';
    }
}

TEST(ResizeImage, DispatchesWithBicubicDefaults) {
    // All four sides differ, so a mix-up of width and height would show.
    const Image source = test::randomImage(13, 11, 5);
    EXPECT_EQ(resizeImage(source, 7, 9, ResizeMethod::neighbour), resizeNearest(source, 7, 9));
    EXPECT_EQ(resizeImage(source, 7, 9, ResizeMethod::bilinear), resizeBilinear(source, 7, 9));
    EXPECT_EQ(resizeImage(source, 7, 9, ResizeMethod::trilinear), resizeTrilinear(source, 7, 9));
    EXPECT_EQ(resizeImage(source, 7, 9, ResizeMethod::bicubic),
              resizeBicubic(source, 7, 9, 1.0, 0.0));
}

// The peak resident memory, in kilobytes, of a child process that resamples a 2 x 2 source to
// width x height by method (errors included) and ends.
long peakKilobytesOf(ResizeMethod method, std::int32_t width, std::int32_t height) {
    // Tiny, so that the target and the method's own tables make up the memory that varies.
    const Image source = test::randomImage(2, 2, 5);
    // A process's peak never goes down again, so each measurement gets its own child. Trilinear
    // throws for a target one pixel high, because its mip level is one pixel high too; its peak
    // then covers the work up to that point.
    return test::peakKilobytesOfChild([&] {
        try {
            (void)resizeImage(source, width, height, method);
        } catch (...) {
        }
    });
}

// The per-column and per-row plans of the filters stay small against the images they serve,
// whatever the shape: a target one pixel wide or high takes about what nearest neighbour takes,
// which holds nothing but the target and a table of columns.
TEST(Resize, filters_on_a_thin_target_take_about_the_memory_of_nearest_neighbour) {
    if (!test::childRunsSupported()) {
        GTEST_SKIP() << "the peak memory of one resampling needs a forked process of its own";
    }
    constexpr std::int32_t kLong = 1 << 22;  // 16 MiB of target
    // One shape stretches the per-row plan and the other the per-column plan. A plan of 16 bytes
    // per entry, held whole, would take 64 MiB, four times the target itself.
    for (const auto& [width, height] : {std::pair{1, kLong}, std::pair{kLong, 1}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        const long nearest = peakKilobytesOf(ResizeMethod::neighbour, width, height);
        // A measurement of zero would make the limit below meaningless.
        ASSERT_GT(nearest, 0);
        for (const ResizeMethod method :
             {ResizeMethod::bilinear, ResizeMethod::trilinear, ResizeMethod::bicubic}) {
            SCOPED_TRACE(std::string(methodName(method)));
            // At most one and a half times the peak of nearest neighbour for the same shape, in
            // whole kilobytes: 20000 would allow 30000.
            EXPECT_LE(peakKilobytesOf(method, width, height), nearest * 3 / 2)
                << "nearest neighbour's peak: " << nearest << " KiB";
        }
    }
}

// --- The optimised methods against the plain formulas ----------------------------------------

struct Sizes {
    std::int32_t sw, sh, tw, th;
};

// Lets googletest print a failing parameter as sizes. It has to be in the namespace of Sizes to be
// found.
std::ostream& operator<<(std::ostream& os, const Sizes& s) {
    return os << s.sw << "x" << s.sh << " -> " << s.tw << "x" << s.th;
}

// Either the image or the IndexError message, so that failures are compared too.
using Outcome = std::variant<Image, std::string>;

// Only an IndexError becomes text; any other exception leaves the function and fails the test.
Outcome outcomeOf(const std::function<Image()>& run) {
    try {
        return run();
    } catch (const IndexError& e) {
        return std::string(e.what());
    }
}

std::string describe(const Outcome& o) {
    if (const auto* message = std::get_if<std::string>(&o)) {
        return "error \"" + *message + "\"";
    }
    const Image& image = std::get<Image>(o);
    return "image " + std::to_string(image.width) + "x" + std::to_string(image.height);
}

// Expects images of equal size, since b is indexed by a's positions. Pixels are stored row by row,
// so the remainder of k by the width is the column and the quotient the row.
std::string firstDifference(const Image& a, const Image& b) {
    for (std::size_t k = 0; k < a.data.size(); ++k) {
        if (a.data[k] != b.data[k]) {
            return "pixel " + std::to_string(k % a.width) + ", " + std::to_string(k / a.width);
        }
    }
    return "none";
}

class MatchesReference : public testing::TestWithParam<Sizes> {};

TEST_P(MatchesReference, BitForBitErrorsIncluded) {
    const Sizes& s = GetParam();
    const Image source = test::randomImage(s.sw, s.sh, static_cast<std::uint32_t>(s.sw * s.th));
    // The parameters are captured by value because the returned function outlives this call.
    const auto bicubic = [](double b, double c, bool plain) -> Resize {
        return [=](const Image& i, std::int32_t w, std::int32_t h) {
            return plain ? reference::bicubic(i, w, h, b, c) : resizeBicubic(i, w, h, b, c);
        };
    };
    // Asks for the plain kernel by name, so that it is checked even where the ordinary entry
    // points use another one.
    const auto plainKernel = [](ResizeMethod method) -> Resize {
        return [=](const Image& i, std::int32_t w, std::int32_t h) {
            return detail::resizeImageWith(detail::Kernel::plain, i, w, h, method);
        };
    };
    struct Method {
        const char* name;
        // The function under test and its reference. In the last three rows, fast holds the
        // library's plain kernel.
        Resize fast, plain;
    };
    const Method methods[] = {
        {"nearest", resizeNearest, reference::nearest},
        {"nearest float", resizeNearestFloat, reference::nearestFloat},
        {"bilinear", resizeBilinear, reference::bilinear},
        {"trilinear", resizeTrilinear, reference::trilinear},
        {"bicubic", bicubic(1, 0, false), bicubic(1, 0, true)},
        // negative lobes, so taps wrap below zero
        {"bicubic catmull-rom", bicubic(0, 0.5, false), bicubic(0, 0.5, true)},
        // taps far beyond 32 bits
        {"bicubic huge B", bicubic(1e6, 0, false), bicubic(1e6, 0, true)},
        // the plain kernels, which the vector kernels are held to (ResizeKernel below)
        {"bilinear, plain kernel", plainKernel(ResizeMethod::bilinear), reference::bilinear},
        {"trilinear, plain kernel", plainKernel(ResizeMethod::trilinear), reference::trilinear},
        {"bicubic, plain kernel", plainKernel(ResizeMethod::bicubic), bicubic(1, 0, true)},
    };
    for (const Method& m : methods) {
        SCOPED_TRACE(m.name);
        const Outcome fast = outcomeOf([&] { return m.fast(source, s.tw, s.th); });
        const Outcome plain = outcomeOf([&] { return m.plain(source, s.tw, s.th); });
        // Fatal, because std::get below throws when the two outcomes are of different kinds. It
        // also ends the test before the remaining methods.
        ASSERT_EQ(fast.index(), plain.index()) << describe(fast) << " vs " << describe(plain);
        if (const auto* image = std::get_if<Image>(&fast)) {
            const Image& expected = std::get<Image>(plain);
            EXPECT_TRUE(*image == expected)
                << "first difference at " << firstDifference(*image, expected);
        } else {
            EXPECT_EQ(std::get<std::string>(fast), std::get<std::string>(plain));
        }
    }
}

// In the last case the step is 29999 / 69999, and yi first reaches 29998 at y = 69997. There p11
// is index 30000, one past the end, and the row lies beyond the first 65536.
INSTANTIATE_TEST_SUITE_P(
    Resize, MatchesReference,
    testing::Values(Sizes{37, 23, 11, 7},  // shrinking
                    Sizes{5, 4, 17, 13},   // enlarging
                    Sizes{30, 5, 7, 19},   // narrower and higher
                    Sizes{2, 2, 2, 2}, Sizes{2, 2, 7, 5}, Sizes{3, 3, 2, 2},
                    Sizes{3, 3, 2, 4},   // trilinear mip one pixel wide, still inside
                    Sizes{1, 10, 3, 4},  // one wide, inside
                    Sizes{1, 10, 1, 9},  // one wide, past the end
                    Sizes{9, 1, 4, 3},   // one high
                    Sizes{1, 1, 3, 3}, Sizes{7, 3, 1, 1}, Sizes{97, 89, 97, 89},
                    Sizes{1000, 3, 7, 600}, Sizes{301, 199, 640, 480}, Sizes{640, 480, 301, 199},
                    Sizes{640, 360, 1280, 720},
                    Sizes{20000, 4, 3, 2},  // too wide for the row cache: bytes read directly
                    // plans made tile by tile, 65536 columns or rows at most
                    Sizes{3, 5, 2, 140000}, Sizes{5, 3, 140000, 2}, Sizes{4, 4, 65537, 3},
                    Sizes{1, 30000, 1, 69999}),  // the first read past the end in the 2nd tile
    [](const testing::TestParamInfo<Sizes>& tested) {
        const Sizes& s = tested.param;
        return std::to_string(s.sw) + "x" + std::to_string(s.sh) + "To" + std::to_string(s.tw) +
               "x" + std::to_string(s.th);
    });

// Each vector kernel against the plain one over target widths around its vectors and blocks,
// one to past 64, from sources that are wider, narrower and about as wide (the row cache taken
// and not), bicubic with negative lobes too; and the widths at the row cache's limit.
class ResizeKernel : public test::VectorKernelTest {};

TEST_P(ResizeKernel, MatchesThePlainKernelAtEveryWidth) {
    const detail::Kernel kernel = GetParam();
    // Widths just below, at and just above 16, 32 and 64 exercise the pixels left over after whole
    // vectors, and 1 to 9 the targets that fill few or none.
    const std::int32_t widths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65};
    const struct {
        const char* name;
        ResizeMethod method;
        // Used for bicubic only; the other methods ignore them.
        double b, c;
    } methods[] = {{"bilinear", ResizeMethod::bilinear, 0, 0},
                   {"trilinear", ResizeMethod::trilinear, 0, 0},
                   {"bicubic", ResizeMethod::bicubic, 1, 0},
                   {"bicubic catmull-rom", ResizeMethod::bicubic, 0, 0.5}};
    for (const std::int32_t tw : widths) {
        for (const std::int32_t sw : {2, tw + 1, 3 * tw + 2, 20000}) {
            // The very wide source is kept at 3 rows, 60000 pixels, because it is resampled for
            // every width, height and method.
            const std::int32_t sh = sw == 20000 ? 3 : 9;
            const Image source = test::randomImage(sw, sh, static_cast<std::uint32_t>(sw + tw));
            // A height of 1 gives trilinear a mip level one pixel high, so the error path is
            // compared as well as the images.
            for (const std::int32_t th : {1, 5, 23}) {
                for (const auto& m : methods) {
                    SCOPED_TRACE(std::string(test::kernelName(kernel)) + " " + m.name + " " +
                                 std::to_string(sw) + "x" + std::to_string(sh) + " -> " +
                                 std::to_string(tw) + "x" + std::to_string(th));
                    // resizeImageWith takes no B and C, so bicubic goes through its own entry
                    // point to reach the Catmull-Rom parameters.
                    const auto run = [&](detail::Kernel k) {
                        return m.method == ResizeMethod::bicubic
                                   ? detail::resizeBicubicWith(k, source, tw, th, m.b, m.c)
                                   : detail::resizeImageWith(k, source, tw, th, m.method);
                    };
                    // A mip level one pixel high fails alike in every kernel.
                    const Outcome want = outcomeOf([&] { return run(detail::Kernel::plain); });
                    const Outcome got = outcomeOf([&] { return run(kernel); });
                    ASSERT_EQ(got.index(), want.index())
                        << describe(got) << " vs " << describe(want);
                    if (const auto* image = std::get_if<Image>(&got)) {
                        const Image& expected = std::get<Image>(want);
                        // Fatal, unlike in MatchesReference: each kernel runs 864 combinations,
                        // and the first mismatch is enough to go by.
                        ASSERT_TRUE(*image == expected)
                            << "first difference at " << firstDifference(*image, expected);
                    } else {
                        EXPECT_EQ(std::get<std::string>(got), std::get<std::string>(want));
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Resize, ResizeKernel, test::kVectorKernels, test::kernelParamName);

}  // namespace
}  // namespace duoglance
