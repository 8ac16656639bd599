/*
 * Builds the upright image by walking the result in storage order and finding, for each result
 * pixel, the one stored pixel it shows, so the result is written once and the input is only read.
 */
#include "engine/orientation.hpp"

#include <cstddef>

namespace duoglance {

bool turnsImage(int orientation) noexcept {
    return orientation >= 2 && orientation <= 8;
}

Image orientImage(const Image& image, int orientation) {
    // Values outside 1 to 8 must stop here too, since the switch below would treat them as 8.
    if (!turnsImage(orientation)) {
        return image;
    }
    const std::int32_t w = image.width;
    const std::int32_t h = image.height;
    // Swapped, a stored 3 x 2 image comes out 2 x 3: x then stays below h and y below w, which
    // keeps sx and sy inside the source.
    const bool swaps = orientation >= 5;
    Image out = initImage(swaps ? h : w, swaps ? w : h);
    // For every pixel (x, y) of the result, the stored pixel it shows.
    for (std::int32_t y = 0; y < out.height; ++y) {
        for (std::int32_t x = 0; x < out.width; ++x) {
            std::int32_t sx = x;
            std::int32_t sy = y;
            switch (orientation) {
                case 2:
                    sx = w - 1 - x;
                    break;
                case 3:
                    sx = w - 1 - x;
                    sy = h - 1 - y;
                    break;
                case 4:
                    sy = h - 1 - y;
                    break;
                case 5:
                    sx = y;
                    sy = x;
                    break;
                case 6:
                    sx = y;
                    // With h = 2, result pixel (0, 0) reads stored (0, 1): the bottom left corner
                    // moves to the top left.
                    sy = h - 1 - x;
                    break;
                case 7:
                    sx = w - 1 - y;
                    sy = h - 1 - x;
                    break;
                default:
                    sx = w - 1 - y;
                    sy = x;
                    break;  // 8
            }
            out.data[static_cast<std::size_t>(y) * static_cast<std::size_t>(out.width) +
                     static_cast<std::size_t>(x)] =
                image.data[static_cast<std::size_t>(sy) * static_cast<std::size_t>(w) +
                           static_cast<std::size_t>(sx)];
        }
    }
    return out;
}

}  // namespace duoglance
