// The gradient magnitude similarity deviation (GMSD) of two images.
//
// Xue, Zhang, Mou and Bovik, "Gradient magnitude similarity deviation: a highly efficient
// perceptual image quality index" (2014): the luma 0.299 R + 0.587 G + 0.114 B of each pixel in
// double precision (alpha plays no part, as in SSIM), averaged over 2 x 2 blocks (an odd last
// column or row is left out), Prewitt gradients (each 3 x 3 kernel divided by 3) at every
// position whose 3 x 3 neighbourhood lies wholly inside the averaged image, the gradient
// magnitude similarity (2 m1 m2 + c) / (m1^2 + m2^2 + c) with c = 170 for 8-bit values, and its
// population standard deviation over those positions. 0 for images that agree; larger is less
// alike. An image with no such position (narrower or lower than 6 pixels) has none: no value.
// Ignored pixels (a non-empty mask of the images' size) read the first image's pixel in the
// second image too. a and b have one size; pure, nothing can fail.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/ignore_mask.hpp"
#include "images/image.hpp"

namespace duoglance {

// The smallest width and height that have a GMSD.
inline constexpr std::int32_t kGmsdLeastSize = 6;
// c of the similarity for values 0 to 255.
inline constexpr double kGmsdConstant = 170.0;

std::optional<double> gmsd(const Image& a, const Image& b, const IgnoreMask& mask);

}  // namespace duoglance
