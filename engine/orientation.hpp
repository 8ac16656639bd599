// Turning an image upright by its EXIF orientation, as a viewer shows it.
//
// In: an image and an EXIF orientation value. Out: a new image (the input is not changed). The
// eight values as EXIF defines them: 1 as stored, 2 mirrored left to right, 3 turned 180°, 4
// mirrored top to bottom, 5 transposed (mirrored about the top-left to bottom-right diagonal), 6
// turned 90° clockwise, 7 transversed (about the other diagonal), 8 turned 90° anticlockwise;
// 5 to 8 swap width and height. Any other value leaves the image as it is. Throws what
// initImage throws (never, for an image that exists: the byte count is the same).
#pragma once

#include "images/image.hpp"

namespace duoglance {

// True for the values that change the image (2 to 8).
bool turnsImage(int orientation) noexcept;

Image orientImage(const Image& image, int orientation);

}  // namespace duoglance
