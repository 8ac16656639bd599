// The resampling kernels, which follow a plan (engine/resize_plan.hpp) into the target: one set
// per instruction set, engine/resize_plain.cpp (the definition, one channel at a time),
// engine/resize_sse2.cpp and engine/resize_avx2.cpp, all giving the same bits. resize.cpp takes
// a set once per resampling. Internal to engine/resize*.cpp.
//
// The arithmetic is fixed to the bit and relies on every double operation being rounded on its
// own: nothing may be contracted into fused multiply-adds. The engine is built with
// -ffp-contract=off, and x86-64 without -march has no FMA, nor does the AVX2 target.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/resize_plan.hpp"

namespace duoglance::resampling {

struct ResizeKernels {
    // Bilinear over one tile.
    void (*bilinear)(Image& target, const BilinearPlan& plan);
    // Both bilinear passes of trilinear over one tile at once. With t = 0.5 and d = 1 each step
    // of blendPixel is exact, so the blend of two channel values a and b is floor((a + b) / 2).
    void (*trilinear)(Image& target, const BilinearPlan& first, const BilinearPlan& second);
    // Bicubic over one tile whose taps stay below kFastTapLimit and whose row cache fits.
    void (*bicubic)(const Image& source, Image& target, const CubicAxis& columns,
                    const CubicAxis& rows);
};

const ResizeKernels& plainKernels() noexcept;
// Asked for only where hasKernel allows; the plain set in a build without the instructions.
const ResizeKernels& sse2Kernels() noexcept;
const ResizeKernels& avx2Kernels() noexcept;

// The fast kernels need every tap's magnitude below 2^26, so that sixteen of them add up
// exactly in 32-bit integers or in doubles.
constexpr double kFastTapLimit = 0x1p26;

// Bicubic one channel at a time with any taps: every tap's product truncated and stored modulo
// 256, as wrapped does.
void bicubicExact(const Image& source, Image& target, const CubicAxis& columns,
                  const CubicAxis& rows);

// The 8-bit store of a truncated value: the value modulo 256. Magnitudes of 2^62 and more are
// multiples of 256 already; what is not a number stores 0.
inline std::uint32_t wrapped(double truncated) noexcept {
    if (!(std::fabs(truncated) < 0x1p62)) {
        return 0;
    }
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(truncated));
}

// The row loops of bilinear and trilinear for kernels that work a pixel at a time; Lanes
// supplies the pixel's four channel values (Lanes::of), their mean and their store.
template <typename Lanes>
void bilinearRows(Image& target, const BilinearPlan& plan) {
    const Index tw = plan.columnCount();
    for (Index y = 0; y < plan.rowCount(); ++y) {
        const typename Lanes::Row row(rowOf(plan, y));
        Pixel* out = tileRow(target, plan, y);
        for (Index x = 0; x < tw; ++x) {
            Lanes::store(out[x], Lanes::of(row, x));
        }
    }
}

template <typename Lanes>
void trilinearRows(Image& target, const BilinearPlan& first, const BilinearPlan& second) {
    const Index tw = first.columnCount();
    for (Index y = 0; y < first.rowCount(); ++y) {
        const typename Lanes::Row a(rowOf(first, y));
        const typename Lanes::Row b(rowOf(second, y));
        Pixel* out = tileRow(target, first, y);
        for (Index x = 0; x < tw; ++x) {
            Lanes::store(out[x], Lanes::meanOf(Lanes::of(a, x), Lanes::of(b, x)));
        }
    }
}

}  // namespace duoglance::resampling
