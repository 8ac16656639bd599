// The heart of SSIM, the sums of one tile of window positions, once per instruction set: the
// plain form in engine/ssim.cpp (the build's own flags) and the AVX2 form in engine/ssim_avx2.cpp,
// both from the one body below, so that they give the same bits. Internal to engine/ssim*.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/ssim.hpp"

namespace duoglance::ssim {

constexpr std::int32_t kRadius = kSsimWindow / 2;
// Output positions per tile side: large enough that the window's margin adds little work, small
// enough that a tile's sums stay in the processor's cache.
constexpr std::int32_t kTile = 64;
constexpr std::int32_t kTileIn = kTile + 2 * kRadius;

constexpr double kC1 = (0.01 * 255) * (0.01 * 255);
constexpr double kC2 = (0.03 * 255) * (0.03 * 255);

// The lumas of one tile's pixels and their products, then the sums of its horizontal pass.
struct TileBuffers {
    double x[kTileIn * kTileIn];
    double y[kTileIn * kTileIn];
    double xx[kTileIn * kTileIn];
    double yy[kTileIn * kTileIn];
    double xy[kTileIn * kTileIn];
    double h[5][kTileIn * kTile];
};

// The SSIM of every window position of one row of the tile, from the five vertical sums.
[[gnu::always_inline]] inline double rowOfWindows(const double (&u)[5][kTile], std::ptrdiff_t cols,
                                                  double* ssim) noexcept {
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
    return rowSum;
}

// The sum of SSIM over an rows x cols block of window positions whose lumas (rows + 10 by
// cols + 10, row stride kTileIn) are in t.x and t.y. Each output adds its eleven taps in
// registers, left to right; the loops over outputs are the ones that vectorise. Always inlined,
// so that each kernel compiles it for its own instruction set.
[[gnu::always_inline]] inline double tileSumBody(TileBuffers& t, const double* w,
                                                 std::ptrdiff_t rows, std::ptrdiff_t cols) {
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
        total += rowOfWindows(u, cols, ssim);
    }
    return total;
}

double tileSumPlain(TileBuffers& t, const double* w, std::ptrdiff_t rows, std::ptrdiff_t cols);
// Called only where hasKernel(Kernel::avx2) allows; the plain form in a build without AVX2.
double tileSumAvx2(TileBuffers& t, const double* w, std::ptrdiff_t rows, std::ptrdiff_t cols);

}  // namespace duoglance::ssim
