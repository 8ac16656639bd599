// Files whose headers say more than their 8-bit pixels: a 16-bit PNG, a JPEG with an EXIF
// orientation, a PNG with an ICC profile. Written byte by byte here, so that the tests do not
// depend on an encoder that can make them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "images/image.hpp"

namespace duoglance::test {

// The 16-bit samples of one pixel, red, green, blue.
struct WidePixel {
    std::uint16_t red = 0;
    std::uint16_t green = 0;
    std::uint16_t blue = 0;
};

// A PNG of 16 bits per channel, colour type 2 (RGB), the pixels row by row; its IDAT is stored
// (deflate without compression), every CRC right.
std::vector<std::uint8_t> png16(std::int32_t width, std::int32_t height,
                                const std::vector<WidePixel>& pixels);

// The PNG bytes with a chunk of type and data inserted right after IHDR.
std::vector<std::uint8_t> withPngChunk(std::vector<std::uint8_t> png, const std::string& type,
                                       const std::vector<std::uint8_t>& data);
// An iCCP chunk's data: a profile name and a small compressed profile.
std::vector<std::uint8_t> iccpData();

// The body of an APP1 Exif segment ("Exif\0\0" and a TIFF structure) whose IFD0 holds one
// entry, the orientation, in the byte order asked; none gives an IFD without entries.
std::vector<std::uint8_t> exifWithOrientation(std::optional<std::uint16_t> orientation,
                                              bool bigEndian);
// The JPEG bytes with a segment of the marker (0xE1 APP1, 0xE2 APP2) and body inserted right
// after the start of the image.
std::vector<std::uint8_t> withJpegSegment(std::vector<std::uint8_t> jpeg, std::uint8_t marker,
                                          const std::vector<std::uint8_t>& body);
// An APP2 body "ICC_PROFILE\0", chunk 1 of 1, a few profile bytes.
std::vector<std::uint8_t> iccApp2Body();

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace duoglance::test
