#include "engine/ssim.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/band_threads.hpp"
#include "engine/ssim_kernels.hpp"
#include "images/helper_threads.hpp"

namespace duoglance {

namespace {

using ssim::kRadius;
using ssim::kTile;
using ssim::kTileIn;
using ssim::TileBuffers;

// More threads than this gain little: the bands then wait for memory.
constexpr std::int32_t kMaxThreads = 8;
// Side of the cells that record where the images differ.
constexpr std::int32_t kCell = 8;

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

using TileSum = double (*)(TileBuffers&, const double*, std::ptrdiff_t, std::ptrdiff_t);

TileSum tileSumFor(detail::Kernel kernel) noexcept {
    // The plain form is compiled with the build's flags, SSE2 on x86-64: it is the SSE2 kernel.
    return kernel == detail::Kernel::avx2 ? ssim::tileSumAvx2 : ssim::tileSumPlain;
}

// Which kCell x kCell cells hold a pixel whose colour differs (alpha plays no part in luma).
class DifferingCells {
public:
    DifferingCells(const Image& a, const Image& b, const IgnoreMask& mask)
        : columns_((a.width + kCell - 1) / kCell),
          flags_(static_cast<std::size_t>(columns_) *
                     static_cast<std::size_t>((a.height + kCell - 1) / kCell),
                 0) {
        // Stores into the 8-bit flags may alias anything, so what the loops read is held in
        // locals rather than reloaded through the images for every cell.
        const Pixel* pixelsA = a.data.data();
        const Pixel* pixelsB = b.data.data();
        const std::uint8_t* ignoredAt = mask.empty() ? nullptr : mask.ignored.data();
        const std::int32_t width = a.width;
        const std::int32_t height = a.height;
        for (std::int32_t y = 0; y < height; ++y) {
            const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
            std::uint8_t* flags = flags_.data() + static_cast<std::size_t>(y / kCell) * columns_;
            for (std::int32_t x0 = 0; x0 < width; x0 += kCell) {
                const std::int32_t x1 = std::min(x0 + kCell, width);
                std::uint32_t differs = 0;
                for (std::int32_t x = x0; x < x1; ++x) {
                    std::uint32_t pa, pb;
                    std::memcpy(&pa, &pixelsA[row + x], 4);
                    std::memcpy(&pb, &pixelsB[row + x], 4);
                    const bool ignored = ignoredAt != nullptr && ignoredAt[row + x] != 0;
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

// What every band of one measurement reads.
struct Measurement {
    const Image& a;
    const Image& b;
    const IgnoreMask& mask;
    const double* weights;
    const DifferingCells* cells;  // none when every window is computed
    TileSum tileSum;
    std::int32_t outRows;
    std::int32_t outCols;
};

// The lumas of the tile whose first window position is (c0, r0) into t.
void loadTile(const Measurement& m, TileBuffers& t, std::int32_t r0, std::int32_t c0,
              std::int32_t rows, std::int32_t cols) {
    const auto width = static_cast<std::size_t>(m.a.width);
    for (std::int32_t i = 0; i < rows + 2 * kRadius; ++i) {
        const std::size_t row = static_cast<std::size_t>(r0 + i) * width;
        for (std::int32_t j = 0; j < cols + 2 * kRadius; ++j) {
            const std::size_t k = row + static_cast<std::size_t>(c0 + j);
            const bool ignored = !m.mask.empty() && m.mask.ignored[k] != 0;
            t.x[i * kTileIn + j] = lumaOf(m.a.data[k]);
            t.y[i * kTileIn + j] = lumaOf(ignored ? m.a.data[k] : m.b.data[k]);
        }
    }
}

// The sum of SSIM over the window positions of one band of tile rows.
double bandTotal(const Measurement& m, TileBuffers& t, std::int32_t band) {
    const std::int32_t r0 = band * kTile;
    const std::int32_t rows = std::min(kTile, m.outRows - r0);
    double total = 0.0;
    for (std::int32_t c0 = 0; c0 < m.outCols; c0 += kTile) {
        const std::int32_t cols = std::min(kTile, m.outCols - c0);
        // Output (r, c) is the window whose top-left pixel is (c, r) in the image.
        if (m.cells != nullptr &&
            !m.cells->any(c0, r0, c0 + cols + 2 * kRadius, r0 + rows + 2 * kRadius)) {
            total += static_cast<double>(rows) * cols;  // SSIM is exactly 1 there
            continue;
        }
        loadTile(m, t, r0, c0, rows, cols);
        total += m.tileSum(t, m.weights, rows, cols);
    }
    return total;
}

std::optional<double> meanSsimOf(const Image& a, const Image& b, const IgnoreMask& mask,
                                 bool everyWindow, detail::Kernel kernel) {
    if (a.width < kSsimWindow || a.height < kSsimWindow) {
        return std::nullopt;
    }
    static const std::array<double, kSsimWindow> weights = gaussianWeights();
    std::optional<DifferingCells> cells;
    if (!everyWindow) {
        cells.emplace(a, b, mask);
    }
    const Measurement m{a,
                        b,
                        mask,
                        weights.data(),
                        cells ? &*cells : nullptr,
                        tileSumFor(kernel),
                        a.height - 2 * kRadius,
                        a.width - 2 * kRadius};
    // One sum per band of tile rows, added in band order at the end: the same bits whatever the
    // number of threads.
    const std::int32_t bands = (m.outRows + kTile - 1) / kTile;
    std::vector<double> bandTotals(static_cast<std::size_t>(bands), 0.0);
    // The windows are independent: bands go to as many threads as the processor has cores.
    const std::int32_t cores = helperThreadsAllowed() ? usableCores() : 1;
    const std::int32_t threads = std::clamp(std::min(cores, bands), 1, kMaxThreads);
    band_threads::runOnThreads(threads, [&](std::int32_t firstBand, std::int32_t step) {
        std::vector<TileBuffers> buffers(1);
        for (std::int32_t band = firstBand; band < bands; band += step) {
            bandTotals[static_cast<std::size_t>(band)] = bandTotal(m, buffers.front(), band);
        }
    });
    double total = 0.0;
    for (const double bandTotal : bandTotals) {
        total += bandTotal;
    }
    return total / (static_cast<double>(m.outRows) * m.outCols);
}

}  // namespace

namespace ssim {

double tileSumPlain(TileBuffers& t, const double* w, std::ptrdiff_t rows, std::ptrdiff_t cols) {
    return tileSumBody(t, w, rows, cols);
}

}  // namespace ssim

std::optional<double> meanSsim(const Image& a, const Image& b, const IgnoreMask& mask) {
    return meanSsimOf(a, b, mask, false, detail::widestKernel());
}

namespace detail {

std::optional<double> meanSsimEveryWindow(const Image& a, const Image& b, const IgnoreMask& mask) {
    return meanSsimOf(a, b, mask, true, widestKernel());
}

std::optional<double> meanSsimWith(Kernel kernel, const Image& a, const Image& b,
                                   const IgnoreMask& mask) {
    return meanSsimOf(a, b, mask, false, usableKernel(kernel));
}

}  // namespace detail
}  // namespace duoglance
