// The mean structural similarity (SSIM) of two images.
//
// Wang, Bovik, Sheikh and Simoncelli, "Image quality assessment: from error visibility to
// structural similarity" (2004), over the luma 0.299 R + 0.587 G + 0.114 B of each pixel in
// double precision (alpha plays no part): an 11 x 11 Gaussian window of sigma 1.5, sampled and
// normalised to sum 1, K1 = 0.01, K2 = 0.03, L = 255, population variances. The mean is taken
// over the window positions that lie wholly inside the image, so an image narrower or lower than
// the window has none: no value then. Ignored pixels (a non-empty mask of the images' size)
// read the first image's pixel in the second image too.
//
// Where a window meets no differing pixel its SSIM is exactly 1; such windows are counted, not
// computed, so the cost grows with the area the changes touch. a and b have one size.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/ignore_mask.hpp"
#include "engine/kernel.hpp"
#include "images/image.hpp"

namespace duoglance {

inline constexpr std::int32_t kSsimWindow = 11;

std::optional<double> meanSsim(const Image& a, const Image& b, const IgnoreMask& mask);

namespace detail {

// Every window computed, none counted: the definition the shortcut is held to.
std::optional<double> meanSsimEveryWindow(const Image& a, const Image& b, const IgnoreMask& mask);

// meanSsim the given way (the plain way where the processor lacks it): for tests and benchmarks.
std::optional<double> meanSsimWith(Kernel kernel, const Image& a, const Image& b,
                                   const IgnoreMask& mask);

}  // namespace detail
}  // namespace duoglance
