/*
 * Gathers the figures of a comparison, either by measuring two images or, for images known to be
 * equal, by filling in the values directly. Measuring passes the runs of changed pixels through a
 * chain: the change pass finds them, the optional anti-aliasing and shift splits each take some
 * out, and the counts, bounds and regions are made from what remains. The totals over all pixels,
 * such as the largest difference and PSNR, come from the change pass and are untouched by the
 * splits. The finished runs can then be painted into a map with one class per pixel.
 */
#include "engine/figures.hpp"

#include <cmath>
#include <string>

#include "engine/antialiasing.hpp"
#include "engine/ciede2000_pass.hpp"
#include "engine/colour_delta.hpp"
#include "engine/gmsd.hpp"
#include "engine/shift_search.hpp"
#include "engine/ssim.hpp"
#include "images/error.hpp"

namespace duoglance {

namespace {

// A mask that ignores nothing passes whatever its size, since empty() looks at the count and not
// at the dimensions.
void requireSameSize(const Image& a, const Image& b, const IgnoreMask& mask) {
    auto size = [](std::int32_t w, std::int32_t h) {
        return std::to_string(w) + " x " + std::to_string(h);
    };
    if (a.width != b.width || a.height != b.height) {
        throw IndexError("images of different sizes: " + size(a.width, a.height) + " and " +
                         size(b.width, b.height));
    }
    if (!mask.empty() && (mask.width != a.width || mask.height != a.height)) {
        throw IndexError("the mask is " + size(mask.width, mask.height) + ", the images " +
                         size(a.width, a.height));
    }
}

}  // namespace

DifferenceFigures measureDifference(const Image& a, const Image& b, const MeasureOptions& options) {
    // Lives for the whole program, so the reference below stays valid when no mask is given, and
    // neither case copies a mask.
    static const IgnoreMask kNothingIgnored;
    const IgnoreMask& mask = options.ignore ? *options.ignore : kNothingIgnored;
    requireSameSize(a, b, mask);

    DifferenceFigures figures;
    figures.threshold = options.threshold;
    figures.colourMetric = options.colourMetric;
    // Ignored pixels are not subtracted here, so they stay in the denominator of the percentage
    // and of PSNR.
    figures.pixels = static_cast<std::uint64_t>(a.data.size());
    figures.ignoredPixels = mask.count;

    const bool byDeltaE = options.colourMetric == ColourMetric::ciede2000;
    // At YIQ threshold 0 the one pass finds every pair whose blended colours differ, among
    // them all those CIEDE2000 may count (engine/ciede2000_pass.hpp).
    PassTotals totals = runChangePass(a, b, byDeltaE ? 0.0 : options.threshold, mask);
    figures.differenceSum = totals.differenceSum;
    // With ciede2000 the runs found at threshold 0 are only candidates, which the real threshold
    // then narrows down. In the other case they are moved out, so totals.changed must not be read
    // after this; the plain numbers in totals stay usable.
    figures.changedRuns = byDeltaE ? beyondCiede2000(a, b, options.threshold, totals.changed)
                                   : std::move(totals.changed);
    // Must come before the shift search, which then sees only the pixels not taken for
    // anti-aliasing. The count is set only in this branch, so an absent value means not asked and
    // 0 means none found.
    if (options.ignoreAntialiasing) {
        AntialiasingSplit split = splitAntialiased(a, b, mask, figures.changedRuns);
        figures.changedRuns = std::move(split.changed);
        figures.antialiasedRuns = std::move(split.antialiased);
        figures.antialiasedPixels = pixelsIn(figures.antialiasedRuns);
    }
    if (options.shiftTolerance > 0) {
        // The two calls differ only in the test for a match, so that a shifted pixel is judged by
        // the same metric and threshold that marked it as changed.
        ShiftSplit split =
            byDeltaE ? splitShifted(a, b, mask, options.shiftTolerance, figures.changedRuns,
                                    DeltaEWithin(options.threshold))
                     : splitShifted(a, b, mask, options.shiftTolerance, figures.changedRuns,
                                    YiqWithin(maxDeltaFor(options.threshold)));
        figures.changedRuns = std::move(split.changed);
        figures.shiftedRuns = std::move(split.shifted);
        figures.shiftedPixels = pixelsIn(figures.shiftedRuns);
    }
    // Counted only after both splits, so pixels moved to the anti-aliased or shifted runs are no
    // longer included.
    figures.changedPixels = pixelsIn(figures.changedRuns);
    // Without pixels the division would be 0 / 0 and give NaN, so the share is set to 0.
    figures.changedPercent = figures.pixels == 0
                                 ? 0.0
                                 : 100.0 * static_cast<double>(figures.changedPixels) /
                                       static_cast<double>(figures.pixels);

    // The index counts pixels row by row: in an image 10 wide, index 25 is x 5, y 2. With no
    // difference the defaults of -1 stay, and a width of 0 is not divided by.
    if (totals.maxValue > 0) {
        const auto width = static_cast<std::int64_t>(a.width);
        figures.maxDifference = {totals.maxValue, totals.maxChannel,
                                 static_cast<std::int32_t>(totals.maxIndex % width),
                                 static_cast<std::int32_t>(totals.maxIndex / width)};
    }
    figures.changedBounds = boundsOf(figures.changedRuns);
    RegionList regions = findRegions(figures.changedRuns, options.maxRegions);
    figures.regions = std::move(regions.largest);
    figures.regionCount = regions.count;

    // A sum of 0 would divide by zero, so psnr stays without a value. Otherwise the mean is over
    // three channels per pixel: a sum of 300 over 100 pixels is an error of 1, about 48.13 dB.
    if (totals.squaredColourSum > 0) {
        // The sum is a whole number below 2^53, so the mean squared error rounds once.
        const double mse = static_cast<double>(totals.squaredColourSum) /
                           (3.0 * static_cast<double>(figures.pixels));
        figures.psnr = 10.0 * std::log10(255.0 * 255.0 / mse);
    }
    if (options.ssim) {
        figures.ssim = meanSsim(a, b, mask);
    }
    if (options.gmsd) {
        figures.gmsd = gmsd(a, b, mask);
    }
    return figures;
}

// Has to be kept in step with measureDifference: a figure added there needs its value for equal
// images here.
DifferenceFigures equalImageFigures(std::int32_t width, std::int32_t height,
                                    const MeasureOptions& options) {
    DifferenceFigures figures;
    figures.threshold = options.threshold;
    figures.colourMetric = options.colourMetric;
    // Both factors are widened before multiplying, as 70000 x 70000 would not fit in 32 bits.
    figures.pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (options.ignore) {
        const IgnoreMask& mask = *options.ignore;
        if (!mask.empty() && (mask.width != width || mask.height != height)) {
            throw IndexError("the mask is " + std::to_string(mask.width) + " x " +
                             std::to_string(mask.height) + ", the images " + std::to_string(width) +
                             " x " + std::to_string(height));
        }
        figures.ignoredPixels = mask.count;
    }
    // Set to 0 and not left absent, as measureDifference does when the split was asked for and
    // found nothing.
    if (options.ignoreAntialiasing) {
        figures.antialiasedPixels = 0;
    }
    if (options.shiftTolerance > 0) {
        figures.shiftedPixels = 0;
    }
    // Every window of equal images is exactly 1 (engine/ssim.cpp counts it without a sum), and
    // every gradient similarity is exactly 1, whose deviation is 0.
    if (options.ssim && width >= kSsimWindow && height >= kSsimWindow) {
        figures.ssim = 1.0;
    }
    if (options.gmsd && width >= kGmsdLeastSize && height >= kGmsdLeastSize) {
        figures.gmsd = 0.0;
    }
    return figures;
}

// Starts with every pixel as same, marks the ignored ones, then paints the runs over them, so a
// later kind would win where two met. The width and height must be those of the measured images,
// because the run positions are turned into indices with them.
std::vector<PixelClass> classifyPixels(const DifferenceFigures& figures,
                                       const MeasureOptions& options, std::int32_t width,
                                       std::int32_t height) {
    const auto w = static_cast<std::size_t>(width);
    std::vector<PixelClass> classes(w * static_cast<std::size_t>(height), PixelClass::same);
    if (options.ignore && !options.ignore->empty()) {
        // Bounded by both lengths, so neither vector is read or written past its end if their
        // sizes differ.
        for (std::size_t k = 0; k < classes.size() && k < options.ignore->ignored.size(); ++k) {
            if (options.ignore->ignored[k] != 0) {
                classes[k] = PixelClass::ignored;
            }
        }
    }
    // The list holds pointers, so the run vectors are not copied.
    for (const auto& [runs, kind] : {std::pair{&figures.changedRuns, PixelClass::changed},
                                     std::pair{&figures.antialiasedRuns, PixelClass::antialiased},
                                     std::pair{&figures.shiftedRuns, PixelClass::shifted}}) {
        for (const PixelRun& run : *runs) {
            // In an image 10 wide, a run at x 3, y 2 starts at index 23.
            const std::size_t start = static_cast<std::size_t>(run.y) * w + run.x;
            std::fill_n(classes.begin() + static_cast<std::ptrdiff_t>(start), run.length, kind);
        }
    }
    return classes;
}

}  // namespace duoglance
