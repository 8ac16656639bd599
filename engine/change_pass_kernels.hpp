// The parts the kernels of the change pass share: how runs are collected, the plain pixel step
// that defines every figure, the whole-number bounds that decide most pixels, and the walk over
// the stretches of a row that the mask leaves. Internal to engine/change_pass*.cpp.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/change_pass.hpp"
#include "engine/colour_delta.hpp"

namespace duoglance::pass {

// The largest dR^2 + dG^2 + dB^2 of two pixels.
constexpr std::int32_t kMaxSquare = 3 * 255 * 255;

// Collects the changed pixels of one row as runs.
class RunCollector {
public:
    explicit RunCollector(std::vector<PixelRun>& runs) : runs_(runs) {}

    void startRow(std::int32_t y) {
        flush();
        y_ = y;
    }
    void mark(std::int32_t x) { markSpan(x, 1); }
    // Pixels x to x + count - 1.
    void markSpan(std::int32_t x, std::int32_t count) {
        if (start_ >= 0 && end_ == x) {
            end_ += count;
            return;
        }
        flush();
        start_ = x;
        end_ = x + count;
    }
    void flush() {
        if (start_ >= 0) {
            runs_.push_back({y_, start_, end_ - start_});
            start_ = -1;
        }
    }

private:
    std::vector<PixelRun>& runs_;
    std::int32_t y_ = 0;
    std::int32_t start_ = -1;
    std::int32_t end_ = 0;
};

// What one pass needs at hand besides the totals.
struct PassState {
    const Pixel* a;
    const Pixel* b;
    double maxDelta;
    PassTotals& totals;
    RunCollector runs;
};

// One pixel the slow way: the definition of every figure.
inline void takePixel(PassState& s, std::size_t k, std::int32_t x) {
    const Pixel& pa = s.a[k];
    const Pixel& pb = s.b[k];
    if (pa == pb) {
        return;
    }
    for (int c = 0; c < 4; ++c) {
        const int d = pa[c] > pb[c] ? pa[c] - pb[c] : pb[c] - pa[c];
        s.totals.differenceSum += static_cast<std::uint64_t>(d);
        if (c < 3) {
            s.totals.squaredColourSum += static_cast<std::uint64_t>(d * d);
        }
        if (d > s.totals.maxValue) {
            s.totals.maxValue = d;
            s.totals.maxChannel = c;
            s.totals.maxIndex = static_cast<std::int64_t>(k);
        }
    }
    if (yiqDelta(pa, pb) > s.maxDelta) {
        s.runs.mark(x);
    }
}

inline void takeSegmentPlain(PassState& s, std::size_t rowStart, std::int32_t x0, std::int32_t x1) {
    for (std::int32_t x = x0; x < x1; ++x) {
        takePixel(s, rowStart + static_cast<std::size_t>(x), x);
    }
}

// sq = dR^2 + dG^2 + dB^2 of an opaque pair: sq <= low means delta <= kLargestDeltaPerSquare *
// sq <= maxDelta, surely unchanged; sq > high means delta >= kLeastDeltaPerSquare * sq > maxDelta,
// surely changed. Between the two the exact delta decides; the bounds' margins dwarf any
// rounding. No colour difference above small keeps sq <= low.
struct SquareBounds {
    std::int32_t low;
    std::int32_t high;
    int small;
};

inline SquareBounds squareBounds(double maxDelta) {
    auto bound = [](double value) {
        return value >= kMaxSquare ? kMaxSquare : static_cast<std::int32_t>(std::floor(value));
    };
    SquareBounds b{bound(maxDelta / detail::kLargestDeltaPerSquare),
                   bound(maxDelta / detail::kLeastDeltaPerSquare), 0};
    b.small = std::min(static_cast<int>(std::floor(std::sqrt(b.low / 3.0))), 255);
    return b;
}

// Settles count pixels from k (column x) that the bounds left: bit i of unchanged or changed
// tells pixel i's fate where the bounds knew it, the exact delta decides the rest.
inline void settle(PassState& s, std::size_t k, std::int32_t x, int unchanged, int changed,
                   int count) {
    const int all = (1 << count) - 1;
    const int undecided = ~(unchanged | changed) & all;
    for (int i = 0; undecided != 0 && i < count; ++i) {
        if ((undecided >> i & 1) != 0 && yiqDelta(s.a[k + i], s.b[k + i]) > s.maxDelta) {
            changed |= 1 << i;
        }
    }
    if (changed == all) {
        s.runs.markSpan(x, count);
        return;
    }
    for (int i = 0; changed != 0 && i < count; ++i) {
        if ((changed >> i & 1) != 0) {
            s.runs.mark(x + i);
        }
    }
}

// The first place in pixels x0 .. x1 - 1 of a row where a channel differs by best, recorded as
// the largest difference: a segment whose largest difference beats the largest so far has the
// first place of it in the image (the segment is still in the cache).
inline void locateMaximum(PassState& s, std::size_t rowStart, std::int32_t x0, std::int32_t x1,
                          int best) {
    if (best <= s.totals.maxValue) {
        return;
    }
    for (std::int32_t x = x0; x < x1; ++x) {
        const std::size_t k = rowStart + static_cast<std::size_t>(x);
        for (int c = 0; c < 4; ++c) {
            const int d = s.a[k][c] > s.b[k][c] ? s.a[k][c] - s.b[k][c] : s.b[k][c] - s.a[k][c];
            if (d == best) {
                s.totals.maxValue = d;
                s.totals.maxChannel = c;
                s.totals.maxIndex = static_cast<std::int64_t>(k);
                return;
            }
        }
    }
}

// Calls take(rowStart, x0, x1) for every stretch of pixels the mask does not ignore, row by
// row, after startRow(y).
template <typename Take>
void forEachSegment(const Image& a, const IgnoreMask& mask, RunCollector& runs, Take&& take) {
    const auto width = static_cast<std::size_t>(a.width);
    for (std::int32_t y = 0; y < a.height; ++y) {
        runs.startRow(y);
        const std::size_t rowStart = static_cast<std::size_t>(y) * width;
        if (mask.empty()) {
            take(rowStart, 0, a.width);
            continue;
        }
        const std::uint8_t* ignored = mask.ignored.data() + rowStart;
        std::int32_t x = 0;
        while (x < a.width) {
            while (x < a.width && ignored[x] != 0) {
                ++x;
            }
            const std::int32_t start = x;
            while (x < a.width && ignored[x] == 0) {
                ++x;
            }
            if (x > start) {
                take(rowStart, start, x);
            }
        }
    }
    runs.flush();
}

// Every row of a with the mask's stretches left out, one pixel at a time.
inline void runPlain(PassState& s, const Image& a, const IgnoreMask& mask) {
    forEachSegment(a, mask, s.runs, [&](std::size_t rowStart, std::int32_t x0, std::int32_t x1) {
        takeSegmentPlain(s, rowStart, x0, x1);
    });
}

// The same with vectors, in engine/change_pass_sse2.cpp and engine/change_pass_avx2.cpp; called
// only where hasKernel allows (a build without the instructions takes the plain way there).
void runSse2(PassState& s, const Image& a, const IgnoreMask& mask);
void runAvx2(PassState& s, const Image& a, const IgnoreMask& mask);

}  // namespace duoglance::pass
