// The changed pixels of two images by CIEDE2000 (engine/colour_metric.hpp): the runs of pixel
// pairs whose ΔE00 exceeds the threshold, in storage order, as the change pass gives them for the
// YIQ delta. Ignored pixels (a non-empty mask of the images' size) take no part.
//
// Every such pair differs after blending over white, so the change pass at threshold 0 (whose
// runs are the pairs of a YIQ delta above 0, that is of blended colours that differ) holds them
// all: beyondCiede2000 judges only the pixels of those runs. Screenshots hold few distinct colours
// and repeat the same pairs of them along every changed edge, so it keeps the CIELAB colour of
// recent pixels and the verdict of recent pairs in small tables of its own (each call has its
// own; nothing is shared between calls). The verdicts are exactly exceedsThreshold's. a and b
// have one width and height, the runs lie inside them; nothing is allocated but the runs and the
// tables, nothing can fail.
#pragma once

#include <vector>

#include "engine/change_pass.hpp"
#include "engine/ignore_mask.hpp"
#include "images/image.hpp"

namespace duoglance {

// The pixels of candidates whose ΔE00 exceeds threshold, as runs in the candidates' order.
std::vector<PixelRun> beyondCiede2000(const Image& a, const Image& b, double threshold,
                                      const std::vector<PixelRun>& candidates);

// beyondCiede2000 of the change pass's runs at threshold 0.
std::vector<PixelRun> changedByCiede2000(const Image& a, const Image& b, double threshold,
                                         const IgnoreMask& mask);

}  // namespace duoglance
