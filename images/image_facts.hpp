// What an image file says about itself beyond its size: the bits per channel it stores, a JPEG's
// EXIF orientation and whether it carries an ICC colour profile. The decoder delivers 8 bits per
// channel as stored, upright or not, and ignores any profile; these facts let a caller say so.
//
// In: the first bytes of a file (any number, any content: the bytes come from outside). Out: the
// facts found there. Never throws and never reads outside the bytes given; whatever is missing,
// cut short or malformed is simply not a fact (an EXIF block that does not parse is no
// orientation). Read as the decoder reads the content, whatever the file is called: PNG (IHDR's
// bit depth, an iCCP chunk before the pixels), JPEG (the frame's sample precision, APP1 Exif
// orientation tag 0x0112 in either byte order, APP2 ICC_PROFILE), BMP and TGA (from their
// headers); anything else counts as 8 bits per channel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace duoglance {

struct ImageFacts {
    // As stored: a palette's entries count, not its indices (8 for a palette PNG); 1, 2 or 4
    // for a PNG of few greys, 5 for a 16-bit BMP or TGA, up to 16.
    int bitsPerChannel = 8;
    std::optional<int> orientation;  // a JPEG's EXIF orientation, 1 to 8 (1 upright)
    bool colourProfile = false;      // an ICC profile is embedded

    friend bool operator==(const ImageFacts&, const ImageFacts&) = default;
};

// How many leading bytes of a file readImageFacts is given by readImageHeader: what precedes a
// PNG's pixels or a JPEG's first scan fits in this in all but contrived files (EXIF is at most
// 64 KiB).
// What the decoder delivers, and so what every comparison sees, whatever the file stores.
inline constexpr int kComparedBitsPerChannel = 8;

// True when the file stores more than the comparison sees: differences below the eighth bit of a
// channel are lost to it.
inline bool deeperThanCompared(const ImageFacts& facts) noexcept {
    return facts.bitsPerChannel > kComparedBitsPerChannel;
}

inline constexpr std::size_t kFactsBytes = std::size_t{256} * 1024;

ImageFacts readImageFacts(const std::uint8_t* bytes, std::size_t size) noexcept;

}  // namespace duoglance
