/*
 * Boxes and an optional mask image are merged into one byte per pixel, and that map then decides
 * which pixels of the second image are overwritten with the first one's. makeIgnoreMask starts
 * from zeros, fills the boxes row by row, adds the mask image's pixels and counts last. Every
 * source writes the same 1, so overlapping ones do not count a pixel twice.
 */
#include "engine/ignore_mask.hpp"

#include <algorithm>
#include <string>

#include "images/error.hpp"

namespace duoglance {

namespace {

std::string sizeText(std::int32_t width, std::int32_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

}  // namespace

// The weights sum to 1000, so a grey of 128 gives exactly 128000 and passes, while 127 gives
// 127000 and does not. Pure green passes with 149685; pure red, 76245, does not.
bool isIgnoringMaskPixel(const Pixel& p) noexcept {
    return p[3] >= 128 && 299 * p[0] + 587 * p[1] + 114 * p[2] >= 128000;
}

bool overlapsImage(const Box& box, std::int32_t width, std::int32_t height) noexcept {
    // 64 bits: x + width may pass the 32-bit range for boxes a user typed.
    const std::int64_t right = std::int64_t{box.x} + box.width;
    const std::int64_t bottom = std::int64_t{box.y} + box.height;
    // right is one past the last column: x = -5 with width 5 gives 0 and misses the image, width 6
    // reaches column 0.
    return box.width > 0 && box.height > 0 && right > 0 && bottom > 0 && box.x < width &&
           box.y < height;
}

IgnoreMask makeIgnoreMask(std::int32_t width, std::int32_t height, const std::vector<Box>& boxes,
                          const Image* maskImage) {
    if (maskImage != nullptr && (maskImage->width != width || maskImage->height != height)) {
        throw IndexError("the mask is " + sizeText(maskImage->width, maskImage->height) +
                         ", the image " + sizeText(width, height));
    }
    IgnoreMask mask;
    mask.width = width;
    mask.height = height;
    const auto w = static_cast<std::size_t>(std::max(width, 0));
    const auto h = static_cast<std::size_t>(std::max(height, 0));
    mask.ignored.assign(w * h, 0);
    for (const Box& box : boxes) {
        // Past this test x0 < x1 and y0 < y1 hold, and no negative edge is cast to a huge unsigned
        // value.
        if (!overlapsImage(box, width, height)) {
            continue;
        }
        const auto x0 = static_cast<std::size_t>(std::max(box.x, 0));
        const auto y0 = static_cast<std::size_t>(std::max(box.y, 0));
        const auto x1 = static_cast<std::size_t>(
            std::min<std::int64_t>(std::int64_t{box.x} + box.width, width));
        const auto y1 = static_cast<std::size_t>(
            std::min<std::int64_t>(std::int64_t{box.y} + box.height, height));
        for (std::size_t y = y0; y < y1; ++y) {
            std::fill(mask.ignored.begin() + static_cast<std::ptrdiff_t>(y * w + x0),
                      mask.ignored.begin() + static_cast<std::ptrdiff_t>(y * w + x1), 1);
        }
    }
    if (maskImage != nullptr) {
        for (std::size_t k = 0; k < mask.ignored.size(); ++k) {
            if (isIgnoringMaskPixel(maskImage->data[k])) {
                mask.ignored[k] = 1;
            }
        }
    }
    mask.count =
        static_cast<std::uint64_t>(std::count(mask.ignored.begin(), mask.ignored.end(), 1));
    return mask;
}

Image takeIgnoredFromFirst(const Image& a, Image b, const IgnoreMask& mask) {
    // This comes before the size check, so a default-made mask of 0 x 0 goes with images of any
    // size.
    if (mask.empty()) {
        return b;
    }
    if (a.data.size() != mask.ignored.size() || b.data.size() != mask.ignored.size()) {
        throw IndexError("the mask is " + sizeText(mask.width, mask.height) + ", the images " +
                         sizeText(a.width, a.height) + " and " + sizeText(b.width, b.height));
    }
    for (std::size_t k = 0; k < mask.ignored.size(); ++k) {
        if (mask.ignored[k] != 0) {
            b.data[k] = a.data[k];
        }
    }
    return b;
}

}  // namespace duoglance
