#include "engine/ssim.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

namespace duoglance {

namespace {

constexpr std::int32_t kRadius = kSsimWindow / 2;
// Output positions per tile side: large enough that the window's margin adds little work, small
// enough that a tile's sums stay in the processor's cache.
constexpr std::int32_t kTile = 64;
constexpr std::int32_t kTileIn = kTile + 2 * kRadius;
// More threads than this gain little: the bands then wait for memory.
constexpr std::int32_t kMaxThreads = 8;
// Side of the cells that record where the images differ.
constexpr std::int32_t kCell = 8;

constexpr double kC1 = (0.01 * 255) * (0.01 * 255);
constexpr double kC2 = (0.03 * 255) * (0.03 * 255);

// The Gaussian of sigma 1.5 at -5 .. 5, normalised to sum 1 (the sum taken left to right).
std::array<double, kSsimWindow> gaussianWeights() {
    std::array<double, kSsimWindow> w{};
    double sum = 0.0;
    for (std::int32_t k = 0; k < kSsimWindow; ++k) {
        const double x = k - kRadius;
        w[k] = std::exp(-0.5 / (1.5 * 1.5) * (x * x));
        sum += w[k];
    }
    for (double& v : w) {
        v /= sum;
    }
    return w;
}

inline double lumaOf(const Pixel& p) noexcept {
    return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
}

// The filtered sums of one tile: the horizontal pass over kTileIn rows, then the vertical one.
struct TileBuffers {
    double x[kTileIn * kTileIn];
    double y[kTileIn * kTileIn];
    double h[5][kTileIn * kTile];
};

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
#define DUOGLANCE_WIDER_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define DUOGLANCE_WIDER_VECTORS
#endif

// The sum of SSIM over an rows x cols block of window positions whose lumas (rows + 10 by
// cols + 10, row stride kTileIn) are in t.x and t.y. The loops run along rows so that they
// vectorise; each output adds its taps from left to right.
DUOGLANCE_WIDER_VECTORS
double tileSum(TileBuffers& t, const double* w, std::ptrdiff_t rows, std::ptrdiff_t cols) {
    // Pointer offsets in the pointer's own width.
    constexpr std::ptrdiff_t kTileStride = kTile;
    constexpr std::ptrdiff_t kTileInStride = kTileIn;
    constexpr std::ptrdiff_t kTaps = kSsimWindow;
    constexpr std::ptrdiff_t kTapRadius = kRadius;
    const std::ptrdiff_t rowsIn = rows + 2 * kTapRadius;
    for (std::ptrdiff_t i = 0; i < rowsIn; ++i) {
        const double* lx = t.x + i * kTileInStride;
        const double* ly = t.y + i * kTileInStride;
        double* hx = t.h[0] + i * kTileStride;
        double* hy = t.h[1] + i * kTileStride;
        double* hxx = t.h[2] + i * kTileStride;
        double* hyy = t.h[3] + i * kTileStride;
        double* hxy = t.h[4] + i * kTileStride;
        for (std::ptrdiff_t j = 0; j < cols; ++j) {
            hx[j] = hy[j] = hxx[j] = hyy[j] = hxy[j] = 0.0;
        }
        for (std::ptrdiff_t k = 0; k < kTaps; ++k) {
            const double wk = w[k];
            for (std::ptrdiff_t j = 0; j < cols; ++j) {
                const double vx = lx[j + k];
                const double vy = ly[j + k];
                hx[j] += wk * vx;
                hy[j] += wk * vy;
                hxx[j] += wk * (vx * vx);
                hyy[j] += wk * (vy * vy);
                hxy[j] += wk * (vx * vy);
            }
        }
    }
    double total = 0.0;
    double ux[kTile], uy[kTileStride], uxx[kTileStride], uyy[kTileStride], uxy[kTileStride];
    for (std::ptrdiff_t i = 0; i < rows; ++i) {
        for (std::ptrdiff_t j = 0; j < cols; ++j) {
            ux[j] = uy[j] = uxx[j] = uyy[j] = uxy[j] = 0.0;
        }
        for (std::ptrdiff_t k = 0; k < kTaps; ++k) {
            const double wk = w[k];
            const std::ptrdiff_t row = (i + k) * kTileStride;
            for (std::ptrdiff_t j = 0; j < cols; ++j) {
                ux[j] += wk * t.h[0][row + j];
                uy[j] += wk * t.h[1][row + j];
                uxx[j] += wk * t.h[2][row + j];
                uyy[j] += wk * t.h[3][row + j];
                uxy[j] += wk * t.h[4][row + j];
            }
        }
        double rowSum = 0.0;
        for (std::ptrdiff_t j = 0; j < cols; ++j) {
            const double vx = uxx[j] - ux[j] * ux[j];
            const double vy = uyy[j] - uy[j] * uy[j];
            const double vxy = uxy[j] - ux[j] * uy[j];
            const double a1 = 2 * ux[j] * uy[j] + kC1;
            const double a2 = 2 * vxy + kC2;
            const double b1 = ux[j] * ux[j] + uy[j] * uy[j] + kC1;
            const double b2 = vx + vy + kC2;
            rowSum += (a1 * a2) / (b1 * b2);
        }
        total += rowSum;
    }
    return total;
}

// Which kCell x kCell cells hold a pixel whose colour differs (alpha plays no part in luma).
class DifferingCells {
public:
    DifferingCells(const Image& a, const Image& b, const IgnoreMask& mask)
        : columns_((a.width + kCell - 1) / kCell),
          flags_(static_cast<std::size_t>(columns_) *
                     static_cast<std::size_t>((a.height + kCell - 1) / kCell),
                 0) {
        const auto width = static_cast<std::size_t>(a.width);
        for (std::int32_t y = 0; y < a.height; ++y) {
            const std::size_t row = static_cast<std::size_t>(y) * width;
            std::uint8_t* flags = flags_.data() + static_cast<std::size_t>(y / kCell) * columns_;
            for (std::int32_t x0 = 0; x0 < a.width; x0 += kCell) {
                const std::int32_t x1 = std::min(x0 + kCell, a.width);
                std::uint32_t differs = 0;
                for (std::int32_t x = x0; x < x1; ++x) {
                    std::uint32_t pa, pb;
                    std::memcpy(&pa, &a.data[row + x], 4);
                    std::memcpy(&pb, &b.data[row + x], 4);
                    const bool ignored = !mask.empty() && mask.ignored[row + x] != 0;
                    differs |= ignored ? 0u : (pa ^ pb);
                }
                // Little-endian bytes red, green, blue, alpha: the low three carry colour.
                if ((differs & 0x00FFFFFFu) != 0) {
                    flags[x0 / kCell] = 1;
                }
            }
        }
    }

    // Any differing pixel in rows y0 .. y1 - 1, columns x0 .. x1 - 1 (cell precision).
    bool any(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) const {
        for (std::int32_t cy = y0 / kCell; cy <= (y1 - 1) / kCell; ++cy) {
            const std::uint8_t* flags = flags_.data() + static_cast<std::size_t>(cy) * columns_;
            for (std::int32_t cx = x0 / kCell; cx <= (x1 - 1) / kCell; ++cx) {
                if (flags[cx] != 0) {
                    return true;
                }
            }
        }
        return false;
    }

private:
    std::int32_t columns_;
    std::vector<std::uint8_t> flags_;
};

std::optional<double> meanSsimOf(const Image& a, const Image& b, const IgnoreMask& mask,
                                 bool everyWindow) {
    if (a.width < kSsimWindow || a.height < kSsimWindow) {
        return std::nullopt;
    }
    static const std::array<double, kSsimWindow> weights = gaussianWeights();
    const std::int32_t outRows = a.height - 2 * kRadius;
    const std::int32_t outCols = a.width - 2 * kRadius;
    std::optional<DifferingCells> cells;
    if (!everyWindow) {
        cells.emplace(a, b, mask);
    }
    const auto width = static_cast<std::size_t>(a.width);
    // One sum per band of tile rows, added in band order at the end: the same bits whatever the
    // number of threads.
    const std::int32_t bands = (outRows + kTile - 1) / kTile;
    std::vector<double> bandTotals(static_cast<std::size_t>(bands), 0.0);
    auto takeBands = [&](std::int32_t firstBand, std::int32_t step) {
        std::vector<TileBuffers> buffers(1);
        TileBuffers& t = buffers.front();
        for (std::int32_t band = firstBand; band < bands; band += step) {
            const std::int32_t r0 = band * kTile;
            const std::int32_t rows = std::min(kTile, outRows - r0);
            double total = 0.0;
            for (std::int32_t c0 = 0; c0 < outCols; c0 += kTile) {
                const std::int32_t cols = std::min(kTile, outCols - c0);
                // Output (r, c) is the window whose top-left pixel is (c, r) in the image.
                if (cells &&
                    !cells->any(c0, r0, c0 + cols + 2 * kRadius, r0 + rows + 2 * kRadius)) {
                    total += static_cast<double>(rows) * cols;  // SSIM is exactly 1 there
                    continue;
                }
                for (std::int32_t i = 0; i < rows + 2 * kRadius; ++i) {
                    const std::size_t row = static_cast<std::size_t>(r0 + i) * width;
                    for (std::int32_t j = 0; j < cols + 2 * kRadius; ++j) {
                        const std::size_t k = row + static_cast<std::size_t>(c0 + j);
                        const bool ignored = !mask.empty() && mask.ignored[k] != 0;
                        t.x[i * kTileIn + j] = lumaOf(a.data[k]);
                        t.y[i * kTileIn + j] = lumaOf(ignored ? a.data[k] : b.data[k]);
                    }
                }
                total += tileSum(t, weights.data(), rows, cols);
            }
            bandTotals[static_cast<std::size_t>(band)] = total;
        }
    };
    // The windows are independent: bands go to as many threads as the processor has cores.
    const auto cores = static_cast<std::int32_t>(std::thread::hardware_concurrency());
    const std::int32_t threads = std::clamp(std::min(cores, bands), 1, kMaxThreads);
    std::vector<std::thread> helpers;
    std::int32_t taken = 1;
    for (; taken < threads; ++taken) {
        try {
            helpers.emplace_back(takeBands, taken, threads);
        } catch (const std::system_error&) {
            break;  // no more threads to be had: this thread takes the rest
        }
    }
    for (std::int32_t band = taken; band < threads; ++band) {
        takeBands(band, threads);
    }
    takeBands(0, threads);
    for (std::thread& helper : helpers) {
        helper.join();
    }
    double total = 0.0;
    for (const double bandTotal : bandTotals) {
        total += bandTotal;
    }
    return total / (static_cast<double>(outRows) * outCols);
}

}  // namespace

std::optional<double> meanSsim(const Image& a, const Image& b, const IgnoreMask& mask) {
    return meanSsimOf(a, b, mask, false);
}

namespace detail {

std::optional<double> meanSsimEveryWindow(const Image& a, const Image& b, const IgnoreMask& mask) {
    return meanSsimOf(a, b, mask, true);
}

}  // namespace detail
}  // namespace duoglance
