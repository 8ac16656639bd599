#include "images/image.hpp"

#include <limits>

#include "images/error.hpp"

namespace duoglance {

std::int32_t checkedByteCount(std::int64_t width, std::int64_t height, std::int64_t channels) {
    constexpr std::int64_t limit = std::numeric_limits<std::int32_t>::max();
    // Each factor is at most a 32-bit value, so the first product cannot overflow 64 bits; the
    // second is only formed once the first is known to be in range.
    if (width < 0 || height < 0 || channels < 0 || width > limit || height > limit) {
        throw OverflowError(kOverflowMessage);
    }
    const std::int64_t pixels = width * height;
    if (pixels > limit || pixels * channels > limit) {
        throw OverflowError(kOverflowMessage);
    }
    return static_cast<std::int32_t>(pixels * channels);
}

Image initImage(std::int32_t width, std::int32_t height) {
    checkedByteCount(width, height, 4);
    Image image;
    image.width = width;
    image.height = height;
    image.data = PixelBuffer(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    return image;
}

}  // namespace duoglance
