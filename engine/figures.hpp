// The figures of a comparison: how many pixels changed beyond a tolerance, where, by how much,
// PSNR, SSIM and GMSD, with regions left out and, when asked, shifted content told apart.
//
// measureDifference reads two images of one width and height and returns every figure at once;
// the changed pixels, the largest difference and PSNR come from one pass over the images
// (engine/change_pass.hpp), the anti-aliasing test looks only at changed pixels, regions are
// labelled from the runs of changed pixels, a shift tolerance searches the pixels still changed
// after that (engine/shift_search.hpp), and SSIM and GMSD cost a pass of their own only when
// asked. With the ciede2000 metric the changed pixels come from a pass of their own
// (engine/ciede2000_pass.hpp) and the one pass gives the rest.
// Ignored pixels count as equal in every figure (the second image is read as showing the first
// one's pixel there) and stay in every denominator. classifyPixels turns the figures into a map
// of what each pixel is, for pictures that show it. Pure functions: inputs are read-only.
// Throws IndexError when the images, or the mask, differ in size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/canvas.hpp"
#include "engine/change_pass.hpp"
#include "engine/colour_metric.hpp"
#include "engine/ignore_mask.hpp"
#include "engine/regions.hpp"
#include "engine/row_alignment.hpp"
#include "images/image.hpp"

namespace duoglance {

struct MeasureOptions {
    // yiq: 0 to 1, the YIQ tolerance; ciede2000: 0 or more, in ΔE00 units. 0 counts every
    // difference.
    double threshold = 0.1;
    ColourMetric colourMetric = ColourMetric::yiq;  // what the threshold measures
    bool ignoreAntialiasing = false;           // leave out changed pixels that look anti-aliased
    std::shared_ptr<const IgnoreMask> ignore;  // none, or a map of the images' size
    bool ssim = false;                         // compute SSIM (a second pass)
    bool gmsd = false;                         // compute GMSD (a pass of its own)
    std::size_t maxRegions = 20;               // how many regions to list, the largest first
    // 0 to kMaxShiftTolerance (engine/shift_search.hpp): changed pixels found within the
    // threshold at most this many pixels away in the other image, both ways, count as shifted.
    // 0 searches nothing and measures no shiftedPixels.
    int shiftTolerance = 0;
};

struct MaxDifference {
    int value = 0;        // the largest |a - b| of any channel, 0 to 255
    int channel = -1;     // 0 red, 1 green, 2 blue, 3 alpha; -1 when value is 0
    std::int32_t x = -1;  // the first pixel in storage order that has it; -1 when value is 0
    std::int32_t y = -1;
};

struct DifferenceFigures {
    double threshold = 0.1;
    ColourMetric colourMetric = ColourMetric::yiq;
    std::uint64_t pixels = 0;  // width * height, the denominator of every share
    std::uint64_t changedPixels = 0;
    double changedPercent = 0.0;                     // 100 * changedPixels / pixels
    std::optional<std::uint64_t> antialiasedPixels;  // only when anti-aliasing is left out
    std::uint64_t ignoredPixels = 0;
    MaxDifference maxDifference;
    std::optional<Box> changedBounds;  // none when nothing changed
    std::vector<Region> regions;       // the largest first, at most maxRegions
    std::uint64_t regionCount = 0;
    std::optional<double> psnr;  // dB over red, green and blue; none when they agree everywhere
    std::optional<double> ssim;  // none unless asked, or when the image is smaller than 11 x 11
    std::optional<double> gmsd;  // none unless asked, or when the image is smaller than 6 x 6
    // The sum of all byte differences, ignored pixels as equal: diffRatio's numerator, so that
    // ratioOfSum(differenceSum, pixels) is the ratio of the pair as compared.
    std::uint64_t differenceSum = 0;
    // The changed and the left-out anti-aliased pixels, as runs in storage order.
    std::vector<PixelRun> changedRuns;
    std::vector<PixelRun> antialiasedRuns;
    // Changed pixels counted as shifted instead (not in changedPixels, the bounds or the
    // regions); measured only at a shift tolerance above 0. Anti-aliasing is left out first.
    std::optional<std::uint64_t> shiftedPixels;
    std::vector<PixelRun> shiftedRuns;
    // Set by the caller that compared on a canvas (engine/canvas.hpp) or aligned the rows
    // (engine/row_alignment.hpp); measureDifference leaves them none.
    std::optional<PairSizes> sizes;
    std::optional<RowAlignment> rows;
};

DifferenceFigures measureDifference(const Image& a, const Image& b, const MeasureOptions& options);

// What measureDifference gives for two equal images of width x height, without a pixel to read
// (for files known to hold the same bytes): nothing changed, shifted or anti-aliased, no largest
// difference and no PSNR, SSIM exactly 1 and GMSD exactly 0 when asked and the images are large
// enough for them, the ignored pixels of options.ignore. Throws IndexError when the mask has
// another size.
DifferenceFigures equalImageFigures(std::int32_t width, std::int32_t height,
                                    const MeasureOptions& options);

// What each pixel of a comparison is.
enum class PixelClass : std::uint8_t {
    same,         // not changed beyond the threshold
    changed,      // counted in changedPixels
    antialiased,  // changed, but left out as anti-aliasing
    ignored,      // inside an ignored region
    shifted,      // changed, but found nearby in the other image (a shift tolerance)
};

// One class per pixel, row by row, for images of width x height measured with options.
std::vector<PixelClass> classifyPixels(const DifferenceFigures& figures,
                                       const MeasureOptions& options, std::int32_t width,
                                       std::int32_t height);

}  // namespace duoglance
