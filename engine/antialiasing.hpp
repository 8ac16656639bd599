// The changed pixels that look anti-aliased, told apart from those that stay changed.
//
// splitAntialiased reads two images of one size, an ignore mask of that size or an empty one, and
// the changed runs of the pair (in storage order); it returns the runs of the pixels that
// isAntialiased (engine/colour_delta.hpp) finds anti-aliased in either image, and those of the
// rest, both in storage order. Ignored pixels read as the first image's in the second. The runs
// go in bands of about bandPixels pixels to helper threads where they are allowed
// (images/helper_threads.hpp); each pixel's verdict reads only the two images, so the result is
// the same for any band size or thread count. Pure; nothing fails.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/change_pass.hpp"
#include "engine/ignore_mask.hpp"
#include "images/image.hpp"

namespace duoglance {

// Bands of this many pixels share out evenly among the threads at every image size worth
// spreading, and a thread's band is far longer than its start.
inline constexpr std::uint64_t kAntialiasingBandPixels = 1 << 16;

struct AntialiasingSplit {
    std::vector<PixelRun> changed;      // still changed
    std::vector<PixelRun> antialiased;  // left out as anti-aliased
};

AntialiasingSplit splitAntialiased(const Image& a, const Image& b, const IgnoreMask& mask,
                                   const std::vector<PixelRun>& changed,
                                   std::uint64_t bandPixels = kAntialiasingBandPixels);

}  // namespace duoglance
