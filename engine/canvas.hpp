// Images of different sizes compared on one canvas instead of resampled: the larger width and
// the larger height, each image at the top left, what it does not cover transparent black.
//
// padImage puts an image on such a canvas; outsideRuns names the canvas pixels outside the area
// both images cover, which the overlap policy counts as changed; countAsChanged adds such pixels
// to a comparison's figures. placeMask carries a map of ignored pixels over to the canvas (and
// to the rows of an alignment). Pure functions: inputs are read-only, new values come out.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/change_pass.hpp"
#include "engine/ignore_mask.hpp"
#include "engine/row_alignment.hpp"
#include "images/image.hpp"

namespace duoglance {

struct DifferenceFigures;

// How two images of different sizes are brought to one size.
enum class SizeFit : std::uint8_t {
    resample,  // the second resampled to the first one's size
    overlap,   // on the canvas; every pixel outside the common area counts as changed
    pad,       // on the canvas; the missing area transparent, compared as any pixel
    fail,      // none: sizes that differ are refused before (rows aligned: widths that differ)
};

// "resample", "overlap", "pad", "fail".
std::string_view sizeFitName(SizeFit fit) noexcept;

// The inputs' sizes before they were brought to one, and how they were.
struct PairSizes {
    std::int32_t firstWidth = 0;
    std::int32_t firstHeight = 0;
    std::int32_t secondWidth = 0;
    std::int32_t secondHeight = 0;
    SizeFit fit = SizeFit::resample;

    friend bool operator==(const PairSizes&, const PairSizes&) = default;
};

// image at the top left of a width x height canvas (at least its own size), transparent black
// elsewhere. Throws OverflowError when the canvas's byte count does not fit.
Image padImage(Image image, std::int32_t width, std::int32_t height);

// The pixels of a width x height canvas that lie outside the top-left commonWidth x commonHeight
// area, as runs in storage order.
std::vector<PixelRun> outsideRuns(std::int32_t width, std::int32_t height, std::int32_t commonWidth,
                                  std::int32_t commonHeight);

// figures of a width-wide comparison with the pixels of forced (runs in storage order, within
// the image) counted as changed, unless ignored by mask (none: nothing ignored): out of the
// anti-aliased ones, into the changed count, its share, the changed area and the regions (at
// most maxRegions listed). The ratio, the largest difference and PSNR stay as measured.
void countAsChanged(DifferenceFigures& figures, const std::vector<PixelRun>& forced,
                    const IgnoreMask* mask, std::int32_t width, std::size_t maxRegions);

// mask (of the first image) on a width-wide canvas: columns beyond its own not ignored, and,
// with rows, its rows where the alignment put the first image's rows (inserted rows ignore
// nothing).
IgnoreMask placeMask(const IgnoreMask& mask, std::int32_t width, std::int32_t height,
                     const RowAlignment* rows = nullptr);

}  // namespace duoglance
