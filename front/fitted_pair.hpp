// Two images of different sizes brought to one frame without resampling, and the rows of two
// screenshots matched to each other: what compareFitted (front/compare_images.hpp) compares.
//
// fitPair puts both images on the canvas of the larger width and height (overlap, pad) and,
// when asked, aligns their rows (engine/row_alignment.hpp) first, so that the frame is the
// aligned rows on that width. The pixels the frame holds in one image only are listed to be
// counted as changed: outside the common area under overlap, inserted and removed rows always.
// Pure: the inputs are read-only, a new value comes out.
#pragma once

#include <optional>
#include <vector>

#include "engine/canvas.hpp"
#include "engine/change_pass.hpp"
#include "engine/row_alignment.hpp"
#include "images/image.hpp"

namespace duoglance {

struct FittedPair {
    Image first;  // both of one size: the frame's
    Image second;
    std::vector<PixelRun> forced;  // frame pixels counted as changed, in storage order
    PairSizes sizes;               // the inputs' sizes and the fit applied
    std::optional<RowAlignment> rows;
};

// The pair on one frame by fit (overlap or pad; resample and fail only with aligningRows, for
// images of one width), with the rows aligned at threshold of metric when aligningRows. None when
// the rows differ in more than maxRowDifference inserted and removed rows (matched by the columns
// both have). Throws IndexError for resample with widths that differ, OverflowError for a frame too
// large.
std::optional<FittedPair> fitPair(const Image& first, const Image& second, SizeFit fit,
                                  bool aligningRows, ColourMetric metric, double threshold,
                                  std::size_t maxRowDifference = kMaxAlignedRowDifference);

}  // namespace duoglance
