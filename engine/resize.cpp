/*
 * Resamples images by one of four methods, with the arithmetic of three of them left to a table of
 * kernels chosen for the processor. The public functions take the widest table, looked up once,
 * while the detail functions look up the one they are told to use; both then go through the same
 * helpers, so the steps around a kernel do not depend on it. Each helper allocates the target
 * first, then works tile by tile: it plans the positions and weights of a tile and hands the plan
 * to a kernel, which writes that tile's pixels. Nearest neighbour uses no kernel, only a table of
 * source columns and row copies.
 */
#include "engine/resize.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "engine/resize_kernels.hpp"
#include "engine/resize_plan.hpp"
#include "images/error.hpp"

namespace duoglance {

namespace {

using resampling::BilinearPlan;
using resampling::CubicAxis;
using resampling::Index;
using resampling::ResizeKernels;
using resampling::Tile;
using resampling::truncatedPosition;

// Row y of target is source row rowOf(y) sampled at columns[x]. A row that repeats the previous
// source row is copied from the target row just made, cheaper than gathering it again.
template <typename RowOf>
void gatherRows(const Image& source, Image& target, const std::vector<std::int32_t>& columns,
                RowOf rowOf) {
    const Index sw = source.width;
    const Index tw = target.width;
    const std::int32_t* column = columns.data();
    // At equal widths both callers' column maps are the identity (the ratio is exactly 1), so a
    // whole row can be copied.
    const bool identity = tw == sw;
    // No source row is -1, so the first row is always taken from the source and out - tw never
    // points before the target.
    Index previous = -1;
    for (Index y = 0; y < target.height; ++y) {
        const Index sy = rowOf(y);
        Pixel* out = target.data.data() + y * tw;
        const Pixel* from = sy == previous ? out - tw : source.data.data() + sy * sw;
        // A repeated row must be copied, not gathered: from is then a finished target row, and
        // sending it through column[] would resample it twice.
        if (sy == previous || identity) {
            std::memcpy(out, from, static_cast<std::size_t>(tw) * sizeof(Pixel));
        } else {
            for (Index x = 0; x < tw; ++x) {
                out[x] = from[column[x]];
            }
        }
        previous = sy;
    }
}

// usableKernel has already replaced a kernel the processor lacks by plain, so a vector table is
// handed out only where its instructions can run.
const ResizeKernels& kernelsFor(detail::Kernel kernel) noexcept {
    switch (detail::usableKernel(kernel)) {
        case detail::Kernel::avx2:
            return resampling::avx2Kernels();
        case detail::Kernel::sse2:
            return resampling::sse2Kernels();
        case detail::Kernel::plain:
            break;
    }
    return resampling::plainKernels();
}

Image bilinearWith(const ResizeKernels& kernels, const Image& source, std::int32_t width,
                   std::int32_t height) {
    Image target = initImage(width, height);
    // Checked once for the whole image, before any tile is planned. The target is allocated first,
    // so a size that initImage refuses is reported ahead of a read out of range.
    resampling::checkBilinearReads(source.width, source.height, width, height);
    resampling::forEachTile(width, height, [&](const Tile& tile) {
        kernels.bilinear(target, resampling::planBilinear(source, width, height, tile));
    });
    return target;
}

Image trilinearWith(const ResizeKernels& kernels, const Image& source, std::int32_t width,
                    std::int32_t height) {
    Image target = initImage(width, height);
    resampling::checkBilinearReads(source.width, source.height, width, height);
    // The mip level is never made: the second pass reads the source through the level's
    // nearest-neighbour map. It still fails where making the level would.
    const std::int32_t mw = trilinearMipSize(source.width, width);
    const std::int32_t mh = trilinearMipSize(source.height, height);
    checkedByteCount(mw, mh, 4);
    // The second pass samples a level of mw x mh, so its reads are checked against that size and
    // not the source's.
    resampling::checkBilinearReads(mw, mh, width, height);
    // Steps from level to source positions. Going from 100 to 30 columns, the level is 25 wide and
    // hr is 4, so level column 3 stands for source column 12.
    const double hr = static_cast<double>(source.width) / mw;
    const double vr = static_cast<double>(source.height) / mh;
    resampling::forEachTile(width, height, [&](const Tile& tile) {
        const BilinearPlan first = resampling::planBilinear(source, width, height, tile);
        // Positions and weights are worked out as for an image of mw x mh, while the two functions
        // turn each level column and row into the source column and row to read. The pointer and
        // row width are therefore the source's own.
        const BilinearPlan second = resampling::planBilinear(
            source.data.data(), source.width, mw, mh, width, height, tile,
            [hr](std::int32_t u) { return truncatedPosition(u, hr); },
            [vr](std::int32_t v) { return truncatedPosition(v, vr); });
        kernels.trilinear(target, first, second);
    });
    return target;
}

Image bicubicWith(const ResizeKernels& kernels, const Image& source, std::int32_t width,
                  std::int32_t height, double b, double c) {
    Image target = initImage(width, height);
    const double columnRatio = static_cast<double>(source.width) / width;
    const double rowRatio = static_cast<double>(source.height) / height;
    // The kernels give the same values; which one a tile takes depends on that tile alone.
    resampling::forEachTile(width, height, [&](const Tile& tile) {
        // The ratios belong to the whole image and only the range of positions to the tile, so a
        // pixel does not depend on how the image is cut into tiles.
        const CubicAxis columns =
            resampling::makeCubicAxis(columnRatio, tile.x0, tile.x1, source.width, true, b, c);
        const CubicAxis rows =
            resampling::makeCubicAxis(rowRatio, tile.y0, tile.y1, source.height, false, b, c);
        // Only unusual B and C leave the range of the fast kernels.
        const bool inFastRange = columns.finite && rows.finite &&
                                 columns.largest * 255 * rows.largest < resampling::kFastTapLimit;
        // A tap is a channel value, at most 255, times a column and a row weight, and the fast
        // kernels truncate it to a 32-bit integer; hence the limit tested above. Within it, the
        // chosen kernel runs where rowCacheFits allows and the plain one elsewhere. Past it, or
        // with weights that are not finite, only bicubicExact will do.
        if (inFastRange && resampling::rowCacheFits(source.width, tile.pixels())) {
            kernels.bicubic(source, target, columns, rows);
        } else if (inFastRange) {
            resampling::plainKernels().bicubic(source, target, columns, rows);
        } else {
            resampling::bicubicExact(source, target, columns, rows);
        }
    });
    return target;
}

Image resizeWith(const ResizeKernels& kernels, const Image& source, std::int32_t width,
                 std::int32_t height, ResizeMethod method) {
    switch (method) {
        case ResizeMethod::neighbour:
            return resizeNearest(source, width, height);
        case ResizeMethod::bilinear:
            return bilinearWith(kernels, source, width, height);
        case ResizeMethod::trilinear:
            return trilinearWith(kernels, source, width, height);
        case ResizeMethod::bicubic:
            return bicubicWith(kernels, source, width, height, 1.0, 0.0);
    }
    // Reached only by a value that is none of the enumerators; it gets the default method, as an
    // unknown selection text does.
    return bilinearWith(kernels, source, width, height);
}

const ResizeKernels& widestKernels() noexcept {
    // A local static is initialised once, even when several threads make the first call together;
    // later calls only read the reference.
    static const ResizeKernels& kernels = kernelsFor(detail::widestKernel());
    return kernels;
}

}  // namespace

// Only the beginning counts, and case matters: "bicubic2" selects bicubic, while "Bicubic" falls
// through to bilinear.
ResizeMethod selectResizeMethod(std::string_view selectionText) noexcept {
    if (selectionText.starts_with("neighbour")) {
        return ResizeMethod::neighbour;
    }
    if (selectionText.starts_with("trilinear")) {
        return ResizeMethod::trilinear;
    }
    if (selectionText.starts_with("bicubic")) {
        return ResizeMethod::bicubic;
    }
    return ResizeMethod::bilinear;
}

// The views refer to string literals, so they stay valid for the whole run.
std::string_view methodName(ResizeMethod method) noexcept {
    switch (method) {
        case ResizeMethod::neighbour:
            return "neighbour";
        case ResizeMethod::bilinear:
            return "bilinear";
        case ResizeMethod::trilinear:
            return "trilinear";
        case ResizeMethod::bicubic:
            return "bicubic";
    }
    return "bilinear";
}

std::optional<ResizeMethod> parseMethodName(std::string_view name) noexcept {
    // Comparing with methodName keeps the two directions in step, but a new method must also be
    // added to this list. The whole name has to match: "bicubic2" gives none here, unlike in
    // selectResizeMethod.
    for (const ResizeMethod method : {ResizeMethod::neighbour, ResizeMethod::bilinear,
                                      ResizeMethod::trilinear, ResizeMethod::bicubic}) {
        if (name == methodName(method)) {
            return method;
        }
    }
    return std::nullopt;
}

Image resizeImage(const Image& source, std::int32_t width, std::int32_t height,
                  ResizeMethod method) {
    return resizeWith(widestKernels(), source, width, height, method);
}

Image resizeNearest(const Image& source, std::int32_t width, std::int32_t height) {
    Image target = initImage(width, height);
    // 64 bits hold sw << 16 and x * ratio for every size an image can have; below 32768 nothing
    // overflows 32 bits either, so the values are the ones the 32-bit rule gives.
    const std::int64_t hratio = (std::int64_t{source.width} << 16) / width;
    const std::int64_t vratio = (std::int64_t{source.height} << 16) / height;
    std::vector<std::int32_t> columns(static_cast<std::size_t>(width));
    for (std::int32_t x = 0; x < width; ++x) {
        // The ratio is rounded down, so the last column stays below the source width. From 5
        // columns to 3 the ratio is 109226, and the columns read are 0, 1 and 3.
        columns[x] = static_cast<std::int32_t>((x * hratio) >> 16);
    }
    gatherRows(source, target, columns, [vratio](Index y) { return (y * vratio) >> 16; });
    return target;
}

Image resizeNearestFloat(const Image& source, std::int32_t width, std::int32_t height) {
    Image target = initImage(width, height);
    // A double ratio can land elsewhere than the 16.16 one. From 2 columns to 6, column 3 is at 3
    // * (2 / 6) = 1, where resizeNearest gets 65535 >> 16 = 0.
    const double hr = static_cast<double>(source.width) / width;
    const double vr = static_cast<double>(source.height) / height;
    std::vector<std::int32_t> columns(static_cast<std::size_t>(width));
    for (std::int32_t x = 0; x < width; ++x) {
        columns[x] = truncatedPosition(x, hr);
    }
    gatherRows(source, target, columns, [vr](Index y) { return truncatedPosition(y, vr); });
    return target;
}

Image resizeBilinear(const Image& source, std::int32_t width, std::int32_t height) {
    return bilinearWith(widestKernels(), source, width, height);
}

std::int32_t trilinearMipSize(std::int32_t source, std::int32_t target) noexcept {
    if (target < source) {
        // The first halving is unconditional, so the level can be smaller than the target: 5 to 4
        // gives 2. With a target of at least 1 the result never reaches 0.
        std::int32_t m = source / 2;
        while (m > target) {
            m /= 2;
        }
        return m;
    }
    // 64 bits, so that a target near the 32-bit limit cannot overflow the doubling.
    std::int64_t m = source;
    // Equal sizes skip the loop and keep the source size; 3 to 10 goes 6, 12. The source must be
    // at least 1, as doubling 0 would never end.
    while (m < target) {
        m *= 2;
    }
    // Doubling can pass the 32-bit range by one step, for instance from 2^30 to 2^31, and is then
    // cut to the largest value.
    return static_cast<std::int32_t>(std::min<std::int64_t>(m, INT32_MAX));
}

Image resizeTrilinear(const Image& source, std::int32_t width, std::int32_t height) {
    return trilinearWith(widestKernels(), source, width, height);
}

Image resizeBicubic(const Image& source, std::int32_t width, std::int32_t height, double b,
                    double c) {
    return bicubicWith(widestKernels(), source, width, height, b, c);
}

double cubicWeight(double x, double b, double c) noexcept {
    // The kernel is symmetric, so only the distance matters. With B = 1 and C = 0 it is 4/6 at 0
    // and 1/6 at 1, where both pieces agree, and the three weights of a position exactly on a
    // pixel add up to 1.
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

Pixel blendPixel(const Pixel& a, const Pixel& b, float t, double d) noexcept {
    Pixel out{};
    const double weight = t;
    for (int k = 0; k < 4; ++k) {
        // The channels are promoted to int, so b - a may be negative. The fraction is dropped, not
        // rounded: 10 and 15 with t 0.5 and d 1 give 12.5 and so 12, in either order.
        out[k] = static_cast<std::uint8_t>(
            resampling::wrapped(std::trunc(a[k] + (b[k] - a[k]) * weight / d)));
    }
    return out;
}

namespace detail {

Image resizeImageWith(Kernel kernel, const Image& source, std::int32_t width, std::int32_t height,
                      ResizeMethod method) {
    // The table is looked up on each call, apart from the one widestKernels keeps, so a test can
    // switch kernels between calls.
    return resizeWith(kernelsFor(kernel), source, width, height, method);
}

Image resizeBicubicWith(Kernel kernel, const Image& source, std::int32_t width, std::int32_t height,
                        double b, double c) {
    return bicubicWith(kernelsFor(kernel), source, width, height, b, c);
}

}  // namespace detail
}  // namespace duoglance
