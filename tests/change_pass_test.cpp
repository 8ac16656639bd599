// The vector kernels of the change pass, each called by itself, held to the plain pass and to a
// transcription of the definition here, where their whole-number shortcuts decide: pixel pairs
// whose dR^2 + dG^2 + dB^2 sits at, one below and one above each square bound, colour steps at
// the bound of small steps, alpha steps, at every lane of a vector and in the scalar tail; and
// rows so long that the 32-bit partial sums of squares would wrap without their flushes.
//
// The bounds only ever shortcut a decision the exact delta would make the same way, so a bound
// moved one step the safe way changes no output (only the speed), and one moved the unsafe way
// only shows on a pixel that sits right there with a delta on the other side of the threshold.
// Most thresholds have no such pixel: the thresholds below are also built from the pixels, so
// that a bound lands on the square of a pixel whose delta lies just across.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/change_pass.hpp"
#include "engine/colour_delta.hpp"
#include "engine/ignore_mask.hpp"
#include "images/image.hpp"
#include "tests/kernel_cases.hpp"

namespace duoglance {
namespace {

using detail::Kernel;

// The largest dR^2 + dG^2 + dB^2 of two pixels.
constexpr std::int32_t kMaxSquare = 3 * 255 * 255;

// The bounds the kernels take from maxDelta, transcribed from their definition: a pixel with a
// square of at most low is surely unchanged, above high surely changed, and a group whose every
// colour step is at most small is all unchanged. Kept here so that a bound moved in the engine
// misses the pixels built around the right one.
struct Bounds {
    std::int32_t low;
    std::int32_t high;
    int small;
};

Bounds boundsFor(double maxDelta) {
    auto bound = [](double value) {
        return value >= kMaxSquare ? kMaxSquare : static_cast<std::int32_t>(std::floor(value));
    };
    const std::int32_t low = bound(maxDelta / detail::kLargestDeltaPerSquare);
    const std::int32_t high = bound(maxDelta / detail::kLeastDeltaPerSquare);
    return {low, high, std::min(static_cast<int>(std::floor(std::sqrt(low / 3.0))), 255)};
}

struct Step {
    int d[3];  // a - b per colour channel
};

int squareOf(const Step& s) {
    return s.d[0] * s.d[0] + s.d[1] * s.d[1] + s.d[2] * s.d[2];
}

// The delta of an opaque pair with these steps (it depends on the steps alone).
double deltaOf(const Step& s) {
    Pixel a{0, 0, 0, 255};
    Pixel b{0, 0, 0, 255};
    for (int c = 0; c < 3; ++c) {
        a[c] = static_cast<std::uint8_t>(std::max(s.d[c], 0));
        b[c] = static_cast<std::uint8_t>(std::max(-s.d[c], 0));
    }
    return yiqDelta(a, b);
}

// Of the steps whose square is n, the one with the largest and the one with the least delta
// (the first to cross a threshold from below and from above); found false when no three
// squares add up to n.
struct SquareExtremes {
    bool found = false;
    Step most{};
    Step least{};
};

SquareExtremes extremesOfSquare(std::int32_t n) {
    SquareExtremes e;
    double most = -1.0;
    double least = 1e300;
    for (int r = 0; r <= 255 && r * r <= n; ++r) {
        for (int g = 0; g <= 255 && r * r + g * g <= n; ++g) {
            const int rest = n - r * r - g * g;
            const int b = static_cast<int>(std::lround(std::sqrt(static_cast<double>(rest))));
            if (b > 255 || b * b != rest) {
                continue;
            }
            for (const int sr : {1, -1}) {
                for (const int sg : {1, -1}) {
                    for (const int sb : {1, -1}) {
                        const Step s{{sr * r, sg * g, sb * b}};
                        const double delta = deltaOf(s);
                        if (delta > most) {
                            most = delta;
                            e.most = s;
                        }
                        if (delta < least) {
                            least = delta;
                            e.least = s;
                        }
                        e.found = true;
                    }
                }
            }
        }
    }
    return e;
}

// The least threshold whose maxDelta is at least wanted.
double thresholdReaching(double wanted) {
    double t = std::sqrt(wanted / kMaxYiqDelta);
    while (maxDeltaFor(t) < wanted) {
        t = std::nextafter(t, 2.0);
    }
    while (t > 0.0 && maxDeltaFor(std::nextafter(t, 0.0)) >= wanted) {
        t = std::nextafter(t, 0.0);
    }
    return t;
}

// The least threshold from t up whose bounds satisfy reached.
template <typename Reached>
double nudgedUntil(double t, Reached&& reached) {
    for (int i = 0; i < 1000 && !reached(boundsFor(maxDeltaFor(t))); ++i) {
        t = std::nextafter(t, 2.0);
    }
    return t;
}

struct ThresholdCase {
    double threshold;
    std::string why;
};

// Up to count entries of v, spread from its first to its last.
template <typename T>
std::vector<T> spread(const std::vector<T>& v, std::size_t count) {
    if (v.size() <= count) {
        return v;
    }
    std::vector<T> picked;
    for (std::size_t i = 0; i < count; ++i) {
        picked.push_back(v[i * (v.size() - 1) / (count - 1)]);
    }
    return picked;
}

// Round values, and values built so that a bound lands on the square of a pixel whose delta lies
// just across the threshold: low one below a pixel that is changed, high on a pixel that is
// not, low on 3 s^2 so that small is s and steps of s + 1 can be changed.
const std::vector<ThresholdCase>& thresholdCases() {
    static const std::vector<ThresholdCase> cases = [] {
        std::vector<ThresholdCase> out;
        for (const double t : {0.0, 1e-6, 0.001, 0.01, 0.05, 0.1, 0.3, 0.5, 0.99, 1.0}) {
            out.push_back({t, "round"});
        }
        // Every step within a box, the largest and least delta of each square. The low bound
        // can only be crossed below a square of about 1 / (1 - 0.2560781 / 0.2561) = 11700,
        // the high one below about 2900.
        constexpr int kBox = 62;
        std::vector<double> most(3 * kBox * kBox + 1, -1.0);
        std::vector<double> least(3 * kBox * kBox + 1, 1e300);
        for (int r = 0; r <= kBox; ++r) {
            for (int g = -kBox; g <= kBox; ++g) {
                for (int b = -kBox; b <= kBox; ++b) {
                    const Step s{{r, g, b}};
                    const int n = squareOf(s);
                    const double delta = deltaOf(s);
                    most[n] = std::max(most[n], delta);
                    least[n] = std::min(least[n], delta);
                }
            }
        }
        std::vector<ThresholdCase> low;
        std::vector<ThresholdCase> high;
        for (std::int32_t n = 2; n < static_cast<std::int32_t>(most.size()); ++n) {
            if (most[n] > detail::kLargestDeltaPerSquare * (n - 1)) {
                const double t =
                    nudgedUntil(thresholdReaching(detail::kLargestDeltaPerSquare * (n - 1)),
                                [&](const Bounds& b) { return b.low >= n - 1; });
                if (boundsFor(maxDeltaFor(t)).low == n - 1 && maxDeltaFor(t) < most[n]) {
                    low.push_back({t, "low one below a changed square " + std::to_string(n)});
                }
            }
            if (least[n] < detail::kLeastDeltaPerSquare * (n + 1)) {
                const double t = nudgedUntil(
                    thresholdReaching(std::max(least[n], detail::kLeastDeltaPerSquare * n)),
                    [&](const Bounds& b) { return b.high >= n; });
                if (boundsFor(maxDeltaFor(t)).high == n && maxDeltaFor(t) >= least[n]) {
                    high.push_back({t, "high on an unchanged square " + std::to_string(n)});
                }
            }
        }
        for (const auto& c : spread(low, 8)) {
            out.push_back(c);
        }
        for (const auto& c : spread(high, 8)) {
            out.push_back(c);
        }
        for (int s = 1; s <= 6; ++s) {
            const double t =
                nudgedUntil(thresholdReaching(detail::kLargestDeltaPerSquare * 3 * s * s),
                            [&](const Bounds& b) { return b.low >= 3 * s * s; });
            out.push_back({t, "small on " + std::to_string(s)});
        }
        return out;
    }();
    return cases;
}

// One pixel pair of the table and what it is there for.
struct PairCase {
    Pixel a;
    Pixel b;
    std::string label;
};

// An opaque pair with the given steps, on colours drawn at random where the steps leave room,
// then the same steps with one or both alphas below 255 (the bounds hold for opaque pairs only).
void addSteps(std::vector<PairCase>& cases, const Step& s, const std::string& label,
              std::mt19937& random) {
    PairCase c{{0, 0, 0, 255}, {0, 0, 0, 255}, label};
    for (int ch = 0; ch < 3; ++ch) {
        const int lowest = std::max(0, s.d[ch]);
        const int highest = std::min(255, 255 + s.d[ch]);
        const int a = lowest + static_cast<int>(random() % (highest - lowest + 1));
        c.a[ch] = static_cast<std::uint8_t>(a);
        c.b[ch] = static_cast<std::uint8_t>(a - s.d[ch]);
    }
    cases.push_back(c);
    for (const auto& [alphaA, alphaB] :
         {std::pair{255, 254}, std::pair{254, 255}, std::pair{200, 200}}) {
        PairCase translucent = c;
        translucent.a[3] = static_cast<std::uint8_t>(alphaA);
        translucent.b[3] = static_cast<std::uint8_t>(alphaB);
        translucent.label += " alphas " + std::to_string(alphaA) + "/" + std::to_string(alphaB);
        cases.push_back(translucent);
    }
}

std::string stepText(const Step& s) {
    return "(" + std::to_string(s.d[0]) + "," + std::to_string(s.d[1]) + "," +
           std::to_string(s.d[2]) + ")";
}

// The pairs that sit on the bounds of maxDelta: squares low - 1 to low + 1 and high - 1 to
// high + 1 each with the steps of the largest and of the least delta, steps of small - 1 to
// small + 1 in each colour channel alone and at the corners of that cube, and pairs that differ
// in alpha alone with deltas just below and just above maxDelta.
std::vector<PairCase> casesAtTheBounds(double maxDelta) {
    std::mt19937 random(static_cast<std::uint32_t>(maxDelta * 1000.0) + 7);
    const Bounds bounds = boundsFor(maxDelta);
    std::vector<PairCase> cases;
    const std::pair<const char*, std::int32_t> squares[] = {
        {"low - 1", bounds.low - 1},   {"low", bounds.low},   {"low + 1", bounds.low + 1},
        {"high - 1", bounds.high - 1}, {"high", bounds.high}, {"high + 1", bounds.high + 1}};
    for (const auto& [name, n] : squares) {
        if (n < 1 || n > kMaxSquare) {
            continue;
        }
        const SquareExtremes e = extremesOfSquare(n);
        if (!e.found) {
            continue;
        }
        const std::string square = "square " + std::string(name) + " = " + std::to_string(n);
        addSteps(cases, e.most, square + " largest delta " + stepText(e.most), random);
        addSteps(cases, e.least, square + " least delta " + stepText(e.least), random);
    }
    for (int s = std::max(bounds.small - 1, 1); s <= std::min(bounds.small + 1, 255); ++s) {
        const std::string name =
            "step " + std::to_string(s) + " (small " + std::to_string(bounds.small) + ") ";
        for (int ch = 0; ch < 3; ++ch) {
            for (const int sign : {1, -1}) {
                Step step{{0, 0, 0}};
                step.d[ch] = sign * s;
                addSteps(cases, step, name + stepText(step), random);
            }
        }
        for (const Step& corner :
             {Step{{s, s, s}}, Step{{s, -s, -s}}, Step{{s, s, -s}}, Step{{s, -s, s}}}) {
            addSteps(cases, corner, name + stepText(corner), random);
        }
    }
    // Alpha alone: the same colour over white by two alphas, the nearest deltas on either side.
    for (const Pixel colour : {Pixel{0, 0, 0, 255}, Pixel{200, 30, 90, 255}}) {
        int below = -1;
        int above = -1;
        for (int alpha = 0; alpha < 255; ++alpha) {
            Pixel b = colour;
            b[3] = static_cast<std::uint8_t>(alpha);
            const double delta = yiqDelta(colour, b);
            const auto deltaAt = [&](int other) {
                Pixel o = colour;
                o[3] = static_cast<std::uint8_t>(other);
                return yiqDelta(colour, o);
            };
            if (delta <= maxDelta && (below < 0 || delta > deltaAt(below))) {
                below = alpha;
            }
            if (delta > maxDelta && (above < 0 || delta < deltaAt(above))) {
                above = alpha;
            }
        }
        for (const int alpha : {below, above}) {
            if (alpha >= 0) {
                Pixel b = colour;
                b[3] = static_cast<std::uint8_t>(alpha);
                cases.push_back({colour, b, "alpha 255/" + std::to_string(alpha)});
            }
        }
    }
    return cases;
}

// The definition, transcribed with 64-bit sums: what every pass must give.
PassTotals referencePass(const Image& a, const Image& b, double threshold, const IgnoreMask& mask) {
    PassTotals t;
    const double maxDelta = maxDeltaFor(threshold);
    for (std::int32_t y = 0; y < a.height; ++y) {
        std::int32_t runStart = -1;
        for (std::int32_t x = 0; x <= a.width; ++x) {
            bool changed = false;
            if (x < a.width) {
                const std::size_t k = static_cast<std::size_t>(y) * a.width + x;
                if (mask.empty() || mask.ignored[k] == 0) {
                    for (int c = 0; c < 4; ++c) {
                        const int d = std::abs(int{a.data[k][c]} - int{b.data[k][c]});
                        t.differenceSum += static_cast<std::uint64_t>(d);
                        if (c < 3) {
                            t.squaredColourSum += static_cast<std::uint64_t>(d) * d;
                        }
                        if (d > t.maxValue) {
                            t.maxValue = d;
                            t.maxChannel = c;
                            t.maxIndex = static_cast<std::int64_t>(k);
                        }
                    }
                    changed = yiqDelta(a.data[k], b.data[k]) > maxDelta;
                }
            }
            if (changed && runStart < 0) {
                runStart = x;
            } else if (!changed && runStart >= 0) {
                t.changed.push_back({y, runStart, x - runStart});
                runStart = -1;
            }
        }
    }
    return t;
}

std::vector<std::uint8_t> changedMap(const PassTotals& t, const Image& a) {
    std::vector<std::uint8_t> map(a.data.size(), 0);
    for (const PixelRun& run : t.changed) {
        for (std::int32_t x = run.x; x < run.x + run.length; ++x) {
            map[static_cast<std::size_t>(run.y) * a.width + x] = 1;
        }
    }
    return map;
}

// got equals want in every output; otherwise which output differs, and for the classes the first
// pixel, with the label of its row (when given) and its place in a vector of four and of eight.
::testing::AssertionResult samePass(const PassTotals& got, const PassTotals& want, const Image& a,
                                    const std::vector<std::string>& rowLabels = {}) {
    if (got == want) {
        return ::testing::AssertionSuccess();
    }
    std::ostringstream out;
    if (got.differenceSum != want.differenceSum) {
        out << "differenceSum " << got.differenceSum << " != " << want.differenceSum << "; ";
    }
    if (got.squaredColourSum != want.squaredColourSum) {
        out << "squaredColourSum " << got.squaredColourSum << " != " << want.squaredColourSum
            << "; ";
    }
    if (got.maxValue != want.maxValue || got.maxChannel != want.maxChannel ||
        got.maxIndex != want.maxIndex) {
        out << "largest " << got.maxValue << " channel " << got.maxChannel << " at " << got.maxIndex
            << " != " << want.maxValue << " channel " << want.maxChannel << " at " << want.maxIndex
            << "; ";
    }
    const std::vector<std::uint8_t> gotMap = changedMap(got, a);
    const std::vector<std::uint8_t> wantMap = changedMap(want, a);
    const auto first = std::mismatch(gotMap.begin(), gotMap.end(), wantMap.begin());
    if (first.first != gotMap.end()) {
        const auto k = static_cast<std::size_t>(first.first - gotMap.begin());
        const std::size_t y = k / a.width;
        const std::size_t x = k % a.width;
        out << "pixel (" << x << ", " << y << ") " << (*first.first != 0 ? "changed" : "unchanged")
            << " != " << (*first.second != 0 ? "changed" : "unchanged") << " (lane " << x % 4
            << " of 4, " << x % 8 << " of 8)";
        if (y < rowLabels.size()) {
            out << ": " << rowLabels[y];
        }
        out << "; ";
    } else if (got.changed != want.changed) {
        out << "the same pixels in other runs (" << got.changed.size() << " runs, not "
            << want.changed.size() << ")";
    }
    return ::testing::AssertionFailure() << out.str();
}

using test::kernelName;

// Each vector kernel by itself (the dispatcher would take only the widest).
class change_pass_kernel : public test::VectorKernelTest {};

// A row is 47 pixels: for AVX2 a block of 32, one group of 8 and a tail of 7; for SSE2 two
// blocks of 16, three groups of 4 and a tail of 3.
constexpr std::int32_t kRowWidth = 47;
constexpr Pixel kBackground{90, 140, 30, 255};

struct TablePair {
    Image a;
    Image b;
    std::vector<std::string> rowLabels;
};

// Each case alone in a row of equal pixels, once at every column; each case filling a row; and
// rows where all cases stand side by side, shifted by one column per row.
std::vector<TablePair> imagesOf(const std::vector<PairCase>& cases) {
    const auto n = static_cast<std::int32_t>(cases.size());
    std::vector<TablePair> images;

    TablePair alone{initImage(kRowWidth, n * kRowWidth), {}, {}};
    alone.b = alone.a;
    for (std::int32_t i = 0; i < n; ++i) {
        for (std::int32_t x = 0; x < kRowWidth; ++x) {
            const std::size_t row = static_cast<std::size_t>(i * kRowWidth + x) * kRowWidth;
            for (std::int32_t p = 0; p < kRowWidth; ++p) {
                alone.a.data[row + p] = p == x ? cases[i].a : kBackground;
                alone.b.data[row + p] = p == x ? cases[i].b : kBackground;
            }
            alone.rowLabels.push_back(cases[i].label + " alone");
        }
    }
    images.push_back(std::move(alone));

    TablePair filled{initImage(kRowWidth, n), {}, {}};
    filled.b = filled.a;
    for (std::int32_t i = 0; i < n; ++i) {
        for (std::int32_t p = 0; p < kRowWidth; ++p) {
            filled.a.data[static_cast<std::size_t>(i) * kRowWidth + p] = cases[i].a;
            filled.b.data[static_cast<std::size_t>(i) * kRowWidth + p] = cases[i].b;
        }
        filled.rowLabels.push_back(cases[i].label + " filling the row");
    }
    images.push_back(std::move(filled));

    const std::int32_t width = n + 8 + 5;
    TablePair mixed{initImage(width, 8), {}, {}};
    mixed.b = mixed.a;
    for (std::int32_t shift = 0; shift < 8; ++shift) {
        for (std::int32_t p = 0; p < width; ++p) {
            const PairCase& c = cases[(p + shift) % n];
            mixed.a.data[static_cast<std::size_t>(shift) * width + p] = c.a;
            mixed.b.data[static_cast<std::size_t>(shift) * width + p] = c.b;
        }
        mixed.rowLabels.push_back("every case, shifted by " + std::to_string(shift));
    }
    images.push_back(std::move(mixed));
    return images;
}

TEST_P(change_pass_kernel, matches_the_plain_pass_at_one_below_and_one_above_every_bound) {
    const Kernel kernel = GetParam();
    for (const ThresholdCase& tc : thresholdCases()) {
        const double maxDelta = maxDeltaFor(tc.threshold);
        const Bounds bounds = boundsFor(maxDelta);
        std::ostringstream trace;
        trace.precision(17);
        trace << kernelName(kernel) << " threshold " << tc.threshold << " (" << tc.why
              << "), maxDelta " << maxDelta << ", low " << bounds.low << ", high " << bounds.high
              << ", small " << bounds.small;
        SCOPED_TRACE(trace.str());
        for (const TablePair& pair : imagesOf(casesAtTheBounds(maxDelta))) {
            // Whole rows, and rows cut by ignored columns so that stretches start off the lanes.
            const IgnoreMask none;
            const IgnoreMask cut = makeIgnoreMask(
                pair.a.width, pair.a.height, {{0, 0, 3, pair.a.height}, {23, 0, 1, pair.a.height}});
            for (const IgnoreMask* mask : {&none, &cut}) {
                SCOPED_TRACE(mask == &none ? "no mask" : "columns 0 to 2 and 23 ignored");
                const PassTotals want = referencePass(pair.a, pair.b, tc.threshold, *mask);
                ASSERT_TRUE(
                    samePass(detail::runChangePassPlain(pair.a, pair.b, tc.threshold, *mask), want,
                             pair.a, pair.rowLabels))
                    << "the plain pass";
                ASSERT_TRUE(
                    samePass(detail::runChangePassWith(kernel, pair.a, pair.b, tc.threshold, *mask),
                             want, pair.a, pair.rowLabels));
            }
        }
    }
}

// Each kernel flushes its 32-bit lanes of squares into 64 bits every kFlushGroups = 8192 groups:
// 32768 pixels for SSE2 (groups of four), 65536 for AVX2 (of eight). A lane adds the squares of
// two pixels' red and green (or blue) per group, at most 4 * 255^2 = 260100, so without the
// flushes a lane of maximal steps wraps at 2^32 after 16513 groups: 66052 pixels for SSE2,
// 132104 for AVX2. The rows here are longer than both.
constexpr std::int64_t kWrapGroups = (std::int64_t{1} << 32) / (std::int64_t{4} * 255 * 255) + 1;
constexpr std::int64_t kMaximalPrefix = kWrapGroups * 8 + 1000;
constexpr std::int32_t kLongRow = 3 * 8192 * 8 + 13;
static_assert(kLongRow > kMaximalPrefix + 10000, "room for varied pixels after the maximal ones");

TEST_P(change_pass_kernel, long_rows_keep_exact_sums_past_the_flush_interval) {
    const Kernel kernel = GetParam();
    const struct {
        std::int32_t width;
        std::int32_t height;
    } shapes[] = {{kLongRow, 1}, {kLongRow, 2}, {1, kLongRow}};
    for (const auto& shape : shapes) {
        SCOPED_TRACE(std::string(kernelName(kernel)) + " " + std::to_string(shape.width) + " x " +
                     std::to_string(shape.height));
        // Each row starts with pairs as far apart as pixels get in all four channels, enough to
        // wrap a lane of either kernel even one group past the safe flush interval; after them
        // every 97th pair is anything, and 40 equal ones in a row let the blocks of equal
        // pixels be skipped.
        Image a = initImage(shape.width, shape.height);
        Image b = a;
        std::mt19937 random(11);
        for (std::size_t k = 0; k < a.data.size(); ++k) {
            a.data[k] = {255, 0, 255, 0};
            b.data[k] = {0, 255, 0, 255};
            const auto x = static_cast<std::int64_t>(k % kLongRow);
            if (x >= kMaximalPrefix && k % 97 == 0) {
                const auto bits = random();
                const auto other = random();
                for (int c = 0; c < 4; ++c) {
                    a.data[k][c] = static_cast<std::uint8_t>(bits >> (8 * c));
                    b.data[k][c] = static_cast<std::uint8_t>(other >> (8 * c));
                }
            }
            if (x >= kMaximalPrefix + 5000 && x < kMaximalPrefix + 5040) {
                b.data[k] = a.data[k];
            }
        }
        for (const double threshold : {0.1, 0.9}) {
            SCOPED_TRACE(threshold);
            const PassTotals want = referencePass(a, b, threshold, IgnoreMask{});
            ASSERT_GT(want.squaredColourSum, std::uint64_t{1} << 34);
            ASSERT_TRUE(
                samePass(detail::runChangePassPlain(a, b, threshold, IgnoreMask{}), want, a))
                << "the plain pass";
            ASSERT_TRUE(samePass(detail::runChangePassWith(kernel, a, b, threshold, IgnoreMask{}),
                                 want, a));
        }
    }
}

// Every width from one pixel to past two of AVX2's blocks of 32, so that each kernel meets every
// split into blocks, groups and a plain tail; rows cut by an ignored column start stretches off
// the lanes too.
TEST_P(change_pass_kernel, matches_the_plain_pass_at_every_width_across_the_lanes) {
    const Kernel kernel = GetParam();
    std::mt19937 random(13);
    for (std::int32_t width = 1; width <= 70; ++width) {
        constexpr std::int32_t kHeight = 3;
        Image a = initImage(width, kHeight);
        Image b = a;
        for (std::size_t k = 0; k < a.data.size(); ++k) {
            const auto bits = random();
            for (int c = 0; c < 4; ++c) {
                a.data[k][c] = static_cast<std::uint8_t>(bits >> (8 * c));
            }
            // Equal, near and far pairs, opaque ones among them.
            const int kind = static_cast<int>(random() % 4);
            b.data[k] = a.data[k];
            if (kind == 1) {
                b.data[k][random() % 3] ^= static_cast<std::uint8_t>(1 + random() % 15);
            } else if (kind == 2) {
                b.data[k] = {
                    static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                    static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random())};
            }
            if (kind != 2 && random() % 2 == 0) {
                a.data[k][3] = b.data[k][3] = 255;
            }
        }
        const IgnoreMask none;
        const IgnoreMask cut = makeIgnoreMask(width, kHeight, {{width / 3, 0, 1, kHeight}});
        for (const double threshold : {0.0, 0.05, 0.1, 0.5}) {
            for (const IgnoreMask* mask : {&none, &cut}) {
                SCOPED_TRACE(std::string(kernelName(kernel)) + " width " + std::to_string(width) +
                             " threshold " + std::to_string(threshold) +
                             (mask == &none ? "" : " one column ignored"));
                const PassTotals want = detail::runChangePassPlain(a, b, threshold, *mask);
                ASSERT_TRUE(
                    samePass(detail::runChangePassWith(kernel, a, b, threshold, *mask), want, a));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(vector_forms, change_pass_kernel, test::kVectorKernels,
                         test::kernelParamName);

// The table above is only worth its time if it holds pixels on the unsafe side of each bound:
// a changed pixel one above low, an unchanged one on high, a changed one of steps small + 1,
// each in an opaque pair. And the bounds' constants must lie outside the delta per square of
// every step (a box of them, which holds every direction to within a small angle).
TEST(change_pass_bounds, the_table_holds_pixels_just_across_every_bound) {
    bool changedAboveLow = false;
    bool unchangedOnHigh = false;
    bool changedAboveSmall = false;
    for (const ThresholdCase& tc : thresholdCases()) {
        const double maxDelta = maxDeltaFor(tc.threshold);
        const Bounds bounds = boundsFor(maxDelta);
        for (const PairCase& c : casesAtTheBounds(maxDelta)) {
            if (c.a[3] != 255 || c.b[3] != 255) {
                continue;
            }
            int square = 0;
            int largest = 0;
            for (int ch = 0; ch < 3; ++ch) {
                const int d = int{c.a[ch]} - int{c.b[ch]};
                square += d * d;
                largest = std::max(largest, std::abs(d));
            }
            const bool changed = yiqDelta(c.a, c.b) > maxDelta;
            changedAboveLow = changedAboveLow || (changed && square == bounds.low + 1);
            unchangedOnHigh = unchangedOnHigh || (!changed && square == bounds.high);
            changedAboveSmall = changedAboveSmall || (changed && largest == bounds.small + 1);
        }
    }
    EXPECT_TRUE(changedAboveLow);
    EXPECT_TRUE(unchangedOnHigh);
    EXPECT_TRUE(changedAboveSmall);

    double least = 1e300;
    double largest = 0.0;
    for (int r = 0; r <= 40; ++r) {
        for (int g = -40; g <= 40; ++g) {
            for (int b = -40; b <= 40; ++b) {
                const Step s{{r, g, b}};
                if (squareOf(s) > 0) {
                    least = std::min(least, deltaOf(s) / squareOf(s));
                    largest = std::max(largest, deltaOf(s) / squareOf(s));
                }
            }
        }
    }
    EXPECT_LT(detail::kLeastDeltaPerSquare, least);
    EXPECT_GT(detail::kLargestDeltaPerSquare, largest);
}

}  // namespace
}  // namespace duoglance
