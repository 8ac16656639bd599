/*
 * Brings two images onto one canvas by padding, after aligning their rows when asked, and lists
 * the frame pixels to count as changed. fitPair settles the frame's width first, which both of its
 * paths share. Without alignment the height is the larger one; with it, the height, both padded
 * images and the runs from forcedRows come from the same RowAlignment, so they describe one frame.
 */
#include "front/fitted_pair.hpp"

#include <algorithm>
#include <string>

#include "images/error.hpp"

namespace duoglance {

namespace {

// The aligned frame's rows that only one image holds, and, under overlap, the columns of
// matched rows beyond the narrower image.
std::vector<PixelRun> forcedRows(const RowAlignment& rows, std::int32_t width,
                                 std::int32_t commonWidth) {
    std::vector<PixelRun> forced;
    std::int32_t y = 0;
    for (const RowBand& band : rows.bands) {
        // Outside overlap commonWidth equals width, so a matched band adds nothing. Other bands
        // start at column 0 and force whole rows. With width 10 and commonWidth 8, matched row 3
        // gives the run {3, 8, 2}.
        const std::int32_t from = band.step == RowStep::matched ? commonWidth : 0;
        for (std::int32_t k = 0; k < band.height && from < width; ++k) {
            forced.push_back({y + k, from, width - from});
        }
        // Bands that added no run still take up rows of the frame, so y moves past them too.
        y += band.height;
    }
    return forced;
}

}  // namespace

std::optional<FittedPair> fitPair(const Image& first, const Image& second, SizeFit fit,
                                  bool aligningRows, ColourMetric metric, double threshold,
                                  std::size_t maxRowDifference) {
    FittedPair pair;
    pair.sizes = {first.width, first.height, second.width, second.height, fit};
    const bool stretches = fit == SizeFit::resample || fit == SizeFit::fail;
    if (stretches && first.width != second.width) {
        throw IndexError("rows of different widths: " + std::to_string(first.width) + " and " +
                         std::to_string(second.width));
    }
    const std::int32_t width = std::max(first.width, second.width);
    const std::int32_t commonWidth =
        fit == SizeFit::overlap ? std::min(first.width, second.width) : width;
    if (!aligningRows) {
        const std::int32_t height = std::max(first.height, second.height);
        pair.first = padImage(first, width, height);
        pair.second = padImage(second, width, height);
        // For 10x6 and 8x9 under overlap the frame is 10x9 and the common area 8x6. For other fits
        // the list stays empty here.
        if (fit == SizeFit::overlap) {
            pair.forced =
                outsideRuns(width, height, commonWidth, std::min(first.height, second.height));
        }
        return pair;
    }
    std::optional<RowAlignment> rows =
        alignRows(first, second, threshold, maxRowDifference, metric);
    if (!rows) {
        return std::nullopt;
    }
    const auto height = static_cast<std::int32_t>(rows->alignedHeight());
    pair.first = padImage(alignedImage(first, *rows, true), width, height);
    pair.second = padImage(alignedImage(second, *rows, false), width, height);
    pair.forced = forcedRows(*rows, width, commonWidth);
    // Moved only now, because alignedImage and forcedRows above still read the alignment.
    pair.rows = std::move(rows);
    return pair;
}

}  // namespace duoglance
