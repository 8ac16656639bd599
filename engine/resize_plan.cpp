#include "engine/resize_plan.hpp"

#include <cmath>
#include <string>

#include "engine/resize.hpp"
#include "images/error.hpp"

namespace duoglance::resampling {

namespace {

// The truncated source position of target coordinate k. Positions never decrease with k, the
// ratios being positive or zero.
inline std::int32_t axisIndex(std::int32_t k, double ratio) noexcept {
    return static_cast<std::int32_t>(k * ratio);
}

[[noreturn]] void throwIndex(Index index, Index count) {
    throw IndexError("index " + std::to_string(index) + " not in 0 .. " +
                     std::to_string(count - 1));
}

}  // namespace

Axis makeAxis(double ratio, std::int32_t begin, std::int32_t end) {
    Axis axis;
    axis.index.resize(static_cast<std::size_t>(end - begin));
    axis.frac.resize(static_cast<std::size_t>(end - begin));
    for (std::int32_t k = begin; k < end; ++k) {
        const double position = k * ratio;
        const auto whole = static_cast<std::int32_t>(position);
        axis.index[k - begin] = whole;
        axis.frac[k - begin] = position - whole;
    }
    return axis;
}

BilinearRatios bilinearRatios(std::int32_t width, std::int32_t height, std::int32_t tw,
                              std::int32_t th) noexcept {
    return {static_cast<double>(width - 1) / tw, static_cast<double>(height - 1) / th};
}

// A pixel reads the flat indexes i, i + 1, i + w and i + w + 1 (i = yi * w + xi). The largest
// grows with xi, so a row can fail only if it fails at its largest xi, the last column's; only
// such rows are searched, in order, for the first read past the end. Made for the whole target
// before any tile, so that the error is the first bad read of all.
void checkBilinearReads(std::int32_t width, std::int32_t height, std::int32_t tw, std::int32_t th) {
    const BilinearRatios ratios = bilinearRatios(width, height, tw, th);
    const Index w = width;
    const Index count = w * height;
    const Index widest = axisIndex(tw - 1, ratios.columns);
    for (std::int32_t y = 0; y < th; ++y) {
        const Index base = axisIndex(y, ratios.rows) * w;
        if (base + widest + w + 1 < count) {
            continue;
        }
        for (std::int32_t x = 0; x < tw; ++x) {
            const Index i = base + axisIndex(x, ratios.columns);
            for (const Index read : {i, i + 1, i + w, i + w + 1}) {
                if (read >= count) {
                    throwIndex(read, count);
                }
            }
        }
    }
}

// The row cache holds four source rows of four doubles a pixel: 128 bytes per source column,
// whatever the target. A very wide source resampled to a small target would spend gigabytes on
// it (a 16-million-pixel row is a valid PNG), so the cache may not outgrow the target it
// serves, beyond a megabyte; past that the kernels read the bytes directly.
bool rowCacheFits(Index sourceWidth, Index targetPixels) noexcept {
    constexpr Index kBytesPerColumn = 16 * sizeof(double);
    constexpr Index kAlwaysFits = Index{1} << 20;
    return kBytesPerColumn * sourceWidth <= std::max(kAlwaysFits, 4 * targetPixels);
}

BilinearPlan planBilinear(const Image& source, std::int32_t tw, std::int32_t th, const Tile& tile) {
    const auto same = [](std::int32_t k) { return k; };
    return planBilinear(source.data.data(), source.width, source.width, source.height, tw, th, tile,
                        same, same);
}

// A tap of weight 0 adds trunc(0 * value * w) = 0 (or, for a w that is not finite, a NaN that
// stores 0), so the zero taps at the ends are dropped: with whole ratios that is every fourth.
CubicAxis makeCubicAxis(double ratio, std::int32_t begin, std::int32_t end, std::int32_t size,
                        bool columns, double b, double c) {
    CubicAxis axis;
    axis.begin = begin;
    const auto n = static_cast<std::size_t>(end - begin);
    axis.index.resize(n);
    axis.first.resize(n);
    axis.last.resize(n);
    axis.weights.resize(n);
    for (std::int32_t k = begin; k < end; ++k) {
        const double position = k * ratio;
        const auto whole = static_cast<std::int32_t>(position);
        const double frac = position - whole;
        auto& w = axis.weights[k - begin];
        for (int m = -1; m <= 2; ++m) {
            // columns weigh m - xd and rows yd - n; the order is kept although |.| hides it
            w[m + 1] = cubicWeight(columns ? m - frac : frac - m, b, c);
            axis.finite = axis.finite && std::isfinite(w[m + 1]);
            axis.largest = std::max(axis.largest, std::fabs(w[m + 1]));
        }
        int first = std::max(-1, -whole);
        int last = std::min(2, size - 1 - whole);
        while (first <= last && w[first + 1] == 0) {
            ++first;
        }
        while (last >= first && w[last + 1] == 0) {
            --last;
        }
        axis.index[k - begin] = whole;
        axis.first[k - begin] = first;
        axis.last[k - begin] = last;
    }
    return axis;
}

}  // namespace duoglance::resampling
