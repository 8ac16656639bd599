// The changed pixels of two images by CIEDE2000 (engine/colour_metric.hpp): the runs of pixel
// pairs whose ΔE00 exceeds the threshold, in storage order, as the change pass gives them for the
// YIQ delta. Ignored pixels (a non-empty mask of the images' size) take no part.
//
// Screenshots hold few distinct colours and repeat the same pairs of them along every changed
// edge, so the pass keeps the CIELAB colour of recent pixels and the verdict of recent pairs in
// small tables of its own (each call has its own; nothing is shared between calls), and skips
// equal stretches of a row whole. The verdicts are exactly exceedsThreshold's. a and b have one
// width and height; nothing is allocated but the runs and the tables, nothing can fail.
#pragma once

#include <vector>

#include "engine/change_pass.hpp"
#include "engine/ignore_mask.hpp"
#include "images/image.hpp"

namespace duoglance {

std::vector<PixelRun> changedByCiede2000(const Image& a, const Image& b, double threshold,
                                         const IgnoreMask& mask);

}  // namespace duoglance
