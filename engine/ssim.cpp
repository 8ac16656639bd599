#include "engine/ssim.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "images/helper_threads.hpp"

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

// The lumas of one tile's pixels and their products, then the sums of its horizontal pass.
struct TileBuffers {
    double x[kTileIn * kTileIn];
    double y[kTileIn * kTileIn];
    double xx[kTileIn * kTileIn];
    double yy[kTileIn * kTileIn];
    double xy[kTileIn * kTileIn];
    double h[5][kTileIn * kTile];
};

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
#define DUOGLANCE_WIDER_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define DUOGLANCE_WIDER_VECTORS
#endif

// The sum of SSIM over an rows x cols block of window positions whose lumas (rows + 10 by
// cols + 10, row stride kTileIn) are in t.x and t.y. Each output adds its eleven taps in
// registers, left to right; the loops over outputs are the ones that vectorise.
DUOGLANCE_WIDER_VECTORS
double tileSum(TileBuffers& t, const double* w, std::ptrdiff_t rows, std::ptrdiff_t cols) {
    // Pointer offsets in the pointer's own width.
    constexpr std::ptrdiff_t kOut = kTile;
    constexpr std::ptrdiff_t kIn = kTileIn;
    constexpr std::ptrdiff_t kTaps = kSsimWindow;
    const std::ptrdiff_t rowsIn = rows + kTaps - 1;
    const std::ptrdiff_t colsIn = cols + kTaps - 1;
    for (std::ptrdiff_t i = 0; i < rowsIn; ++i) {
        for (std::ptrdiff_t j = 0; j < colsIn; ++j) {
            const double vx = t.x[i * kIn + j];
            const double vy = t.y[i * kIn + j];
            t.xx[i * kIn + j] = vx * vx;
            t.yy[i * kIn + j] = vy * vy;
            t.xy[i * kIn + j] = vx * vy;
        }
    }
    const double* sources[5] = {t.x, t.y, t.xx, t.yy, t.xy};
    for (int q = 0; q < 5; ++q) {
        for (std::ptrdiff_t i = 0; i < rowsIn; ++i) {
            const double* in = sources[q] + i * kIn;
            double* out = t.h[q] + i * kOut;
            for (std::ptrdiff_t j = 0; j < cols; ++j) {
                double sum = 0.0;
                for (std::ptrdiff_t k = 0; k < kTaps; ++k) {
                    sum += w[k] * in[j + k];
                }
                out[j] = sum;
            }
        }
    }
    double total = 0.0;
    double u[5][kTile];
    double ssim[kTile];
    for (std::ptrdiff_t i = 0; i < rows; ++i) {
        for (int q = 0; q < 5; ++q) {
            const double* in = t.h[q] + i * kOut;
            for (std::ptrdiff_t j = 0; j < cols; ++j) {
                double sum = 0.0;
                for (std::ptrdiff_t k = 0; k < kTaps; ++k) {
                    sum += w[k] * in[k * kOut + j];
                }
                u[q][j] = sum;
            }
        }
        for (std::ptrdiff_t j = 0; j < cols; ++j) {
            const double ux = u[0][j];
            const double uy = u[1][j];
            const double vx = u[2][j] - ux * ux;
            const double vy = u[3][j] - uy * uy;
            const double vxy = u[4][j] - ux * uy;
            const double a1 = 2 * ux * uy + kC1;
            const double a2 = 2 * vxy + kC2;
            const double b1 = ux * ux + uy * uy + kC1;
            const double b2 = vx + vy + kC2;
            ssim[j] = (a1 * a2) / (b1 * b2);
        }
        // Added one by one: a sum in a fixed order, so the same image gives the same bits.
        double rowSum = 0.0;
        for (std::ptrdiff_t j = 0; j < cols; ++j) {
            rowSum += ssim[j];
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
    const std::int32_t cores = helperThreadsAllowed() ? usableCores() : 1;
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
