// Pixels to leave out of a comparison: boxes and mask images, merged into one map.
//
// An ignored pixel counts as equal everywhere: the measures read the first image's pixel in
// place of the second one's there. A map covers one image size; boxes are clipped to it. Pure
// functions; nothing here fails but the size checks named below.
#pragma once

#include <cstdint>
#include <vector>

#include "images/image.hpp"

namespace duoglance {

// A rectangle of pixels: columns x to x + width - 1, rows y to y + height - 1.
struct Box {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    friend bool operator==(const Box&, const Box&) = default;
};

struct IgnoreMask {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> ignored;  // width * height bytes, 1 where ignored, row by row
    std::uint64_t count = 0;            // how many are 1

    bool empty() const noexcept { return count == 0; }
};

// A mask image's pixel marks its pixel as ignored when it is opaque and light: alpha at least
// 128 and luma 0.299 R + 0.587 G + 0.114 B at least 128, held exactly as
// 299 R + 587 G + 114 B >= 128000.
bool isIgnoringMaskPixel(const Pixel& p) noexcept;

// True when the box has at least one pixel inside a width x height image.
bool overlapsImage(const Box& box, std::int32_t width, std::int32_t height) noexcept;

// The map of a width x height image that ignores the boxes (clipped to the image) and the light
// opaque pixels of maskImage (when given). Throws IndexError when maskImage has another size.
IgnoreMask makeIgnoreMask(std::int32_t width, std::int32_t height, const std::vector<Box>& boxes,
                          const Image* maskImage = nullptr);

// b with a's pixel wherever the mask ignores one: what the difference image and the ratio are
// made from, so that ignored pixels give 0 there. a, b and the mask have one size.
Image takeIgnoredFromFirst(const Image& a, Image b, const IgnoreMask& mask);

}  // namespace duoglance
