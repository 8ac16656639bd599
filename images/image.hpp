// The image record: every image in the program has this one format.
//
// An Image owns width * height pixels of four 8-bit channels (red, green, blue, alpha), stored
// row by row from the top, each row left to right, with nothing between rows: pixel (x, y) is
// data[y * width + x]. Seen as bytes, data is 4 * width * height bytes long and that byte count
// always fits a 32-bit signed integer. Images are values: copying one copies its pixels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "images/pixel_buffer.hpp"

namespace duoglance {

struct Image {
    std::int32_t width = 0;
    std::int32_t height = 0;
    PixelBuffer data;

    // The pixels as the 4 * width * height bytes the decoder delivers and the encoder reads.
    std::uint8_t* bytes() noexcept { return reinterpret_cast<std::uint8_t*>(data.data()); }
    const std::uint8_t* bytes() const noexcept {
        return reinterpret_cast<const std::uint8_t*>(data.data());
    }
    std::size_t byteCount() const noexcept { return data.size() * sizeof(Pixel); }

    friend bool operator==(const Image&, const Image&) = default;
};

static_assert(sizeof(Pixel) == 4, "pixels are packed: the byte view relies on it");

// The byte count 4 * width * height, when both are non-negative and it fits a 32-bit signed
// integer. Throws OverflowError ("over- or underflow") otherwise.
std::int32_t checkedByteCount(std::int64_t width, std::int64_t height, std::int64_t channels);

// A new width x height image whose every byte is 0 (black, fully transparent). Throws
// OverflowError when a size is negative or the byte count does not fit.
Image initImage(std::int32_t width, std::int32_t height);

}  // namespace duoglance
