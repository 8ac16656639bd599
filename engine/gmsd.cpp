/*
 * Computes one number for how unevenly the edges of two images agree. Each image is reduced to a
 * half-size map of luma, the gradient strengths of both maps are compared position by position,
 * and the standard deviation of those similarities is the result. The similarities are stored
 * because their mean must be known before the deviations can be summed.
 */
#include "engine/gmsd.hpp"

#include <cmath>
#include <vector>

namespace duoglance {

namespace {

double lumaOf(const Pixel& p) noexcept {
    return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
}

// The luma averaged over 2 x 2 blocks, width / 2 by height / 2 values row by row.
std::vector<double> averagedLuma(const Image& image, const Image& first, const IgnoreMask& mask) {
    const auto width = static_cast<std::size_t>(image.width);
    const std::size_t w = width / 2;
    const std::size_t h = static_cast<std::size_t>(image.height) / 2;
    const bool masked = !mask.empty();
    // The mask is indexed only when it ignores something, so an empty one needs no bytes.
    auto luma = [&](std::size_t k) {
        return lumaOf(masked && mask.ignored[k] != 0 ? first.data[k] : image.data[k]);
    };
    std::vector<double> averaged(w * h);
    for (std::size_t y = 0; y < h; ++y) {
        // Rows are stepped by the full width, odd last column included. At width 7, the block at x
        // 2, y 1 has k = 18 and reads pixels 18, 19, 25 and 26.
        const std::size_t top = 2 * y * width;
        for (std::size_t x = 0; x < w; ++x) {
            const std::size_t k = top + 2 * x;
            averaged[y * w + x] =
                (luma(k) + luma(k + 1) + luma(k + width) + luma(k + width + 1)) / 4.0;
        }
    }
    return averaged;
}

// The Prewitt gradient magnitude at (x, y), its 3 x 3 neighbourhood inside the w-wide values.
double gradientMagnitude(const double* v, std::size_t w, std::size_t x, std::size_t y) noexcept {
    // Reads one value to each side, so x must lie in 1 to w - 2 and y must have a row above and
    // below. A left column of 0 and a right column of 30 give gx = 90 / 3 = 30.
    const double* up = v + (y - 1) * w + x;
    const double* mid = up + w;
    const double* down = mid + w;
    const double gx = ((up[1] + mid[1] + down[1]) - (up[-1] + mid[-1] + down[-1])) / 3.0;
    const double gy = ((down[-1] + down[0] + down[1]) - (up[-1] + up[0] + up[1])) / 3.0;
    return std::sqrt(gx * gx + gy * gy);
}

// A sum that keeps the low bits each addition drops (Neumaier), so that the mean and the
// deviation of millions of values stay within 1e-12 of their exact value.
class CompensatedSum {
public:
    void add(double value) noexcept {
        const double t = sum_ + value;
        // The lost part is recovered from the larger operand, as (larger - t) + smaller; the other
        // order could lose it again. This relies on strict floating-point evaluation: a build that
        // reorders additions would cancel it to 0.
        compensation_ +=
            std::abs(sum_) >= std::abs(value) ? (sum_ - t) + value : (value - t) + sum_;
        sum_ = t;
    }
    double total() const noexcept { return sum_ + compensation_; }

private:
    double sum_ = 0.0;
    double compensation_ = 0.0;
};

}  // namespace

std::optional<double> gmsd(const Image& a, const Image& b, const IgnoreMask& mask) {
    // From 6 pixels up the halved sides are at least 3, so w - 2 and h - 2 cannot wrap and there
    // is at least one similarity to divide by.
    if (a.width < kGmsdLeastSize || a.height < kGmsdLeastSize) {
        return std::nullopt;
    }
    const std::vector<double> first = averagedLuma(a, a, mask);
    const std::vector<double> second = averagedLuma(b, a, mask);
    const std::size_t w = static_cast<std::size_t>(a.width) / 2;
    const std::size_t h = static_cast<std::size_t>(a.height) / 2;
    std::vector<double> similarity;
    similarity.reserve((w - 2) * (h - 2));
    CompensatedSum sum;
    for (std::size_t y = 1; y + 1 < h; ++y) {
        for (std::size_t x = 1; x + 1 < w; ++x) {
            const double m1 = gradientMagnitude(first.data(), w, x, y);
            const double m2 = gradientMagnitude(second.data(), w, x, y);
            // The constant keeps the division defined in flat areas: two gradients of 0 give 170 /
            // 170 = 1, while 10 against 0 gives 170 / 270, about 0.63.
            const double s = (2.0 * m1 * m2 + kGmsdConstant) / (m1 * m1 + m2 * m2 + kGmsdConstant);
            similarity.push_back(s);
            sum.add(s);
        }
    }
    const double count = static_cast<double>(similarity.size());
    const double mean = sum.total() / count;
    CompensatedSum squares;
    for (const double s : similarity) {
        squares.add((s - mean) * (s - mean));
    }
    return std::sqrt(squares.total() / count);
}

}  // namespace duoglance
