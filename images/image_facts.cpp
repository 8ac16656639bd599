#include "images/image_facts.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace duoglance {

namespace {

// Bytes of a file seen through bounds checks: every read names an offset and a width, and one
// that would pass the end gives nothing.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) noexcept : data_(data), size_(size) {}

    std::size_t size() const noexcept { return size_; }
    bool has(std::size_t offset, std::size_t count) const noexcept {
        return offset <= size_ && count <= size_ - offset;
    }
    std::optional<std::uint32_t> u8(std::size_t offset) const noexcept {
        return has(offset, 1) ? std::optional<std::uint32_t>(data_[offset]) : std::nullopt;
    }
    // Unsigned, of 2 or 4 bytes, big-endian or little-endian.
    std::optional<std::uint32_t> number(std::size_t offset, std::size_t width,
                                        bool bigEndian) const noexcept {
        if (!has(offset, width)) {
            return std::nullopt;
        }
        std::uint32_t value = 0;
        for (std::size_t k = 0; k < width; ++k) {
            const std::size_t at = bigEndian ? offset + k : offset + width - 1 - k;
            value = (value << 8) | data_[at];
        }
        return value;
    }
    bool startsWith(std::size_t offset, const char* text, std::size_t count) const noexcept {
        return has(offset, count) && std::memcmp(data_ + offset, text, count) == 0;
    }
    // The bytes from offset, count of them or as many as there are.
    Bytes part(std::size_t offset, std::size_t count) const noexcept {
        if (offset > size_) {
            return {data_, 0};
        }
        return {data_ + offset, std::min(count, size_ - offset)};
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

constexpr std::uint32_t kPngIccp = 0x69434350;  // "iCCP"
constexpr std::uint32_t kPngIdat = 0x49444154;  // "IDAT"
constexpr std::uint32_t kPngIend = 0x49454E44;  // "IEND"
constexpr int kPngPalette = 3;
constexpr std::uint16_t kExifOrientationTag = 0x0112;
constexpr std::uint32_t kExifShort = 3;

void readPng(const Bytes& file, ImageFacts& facts) {
    // The signature, then IHDR: length 13, type, width, height, bit depth, colour type.
    const auto depth = file.u8(24);
    const auto colourType = file.u8(25);
    if (!depth || !colourType || !file.startsWith(12, "IHDR", 4)) {
        return;
    }
    // A palette's entries are 8 bits per channel whatever the indices' depth.
    if (*colourType == kPngPalette) {
        facts.bitsPerChannel = 8;
    } else if (*depth >= 1 && *depth <= 16) {
        facts.bitsPerChannel = static_cast<int>(*depth);
    }
    // A profile stands before the pixels: the chunks up to the first IDAT.
    std::size_t at = 8;
    while (true) {
        const auto length = file.number(at, 4, true);
        const auto type = file.number(at + 4, 4, true);
        if (!length || !type || *type == kPngIdat || *type == kPngIend) {
            return;
        }
        if (*type == kPngIccp) {
            facts.colourProfile = true;
            return;
        }
        // Length, type, data and CRC; a length past the bytes given ends the walk.
        if (!file.has(at, std::size_t{12} + *length)) {
            return;
        }
        at += std::size_t{12} + *length;
    }
}

// The orientation in a TIFF structure (EXIF's body): IFD0's tag 0x0112, a SHORT of 1 to 8.
std::optional<int> exifOrientation(const Bytes& tiff) {
    bool bigEndian = false;
    if (tiff.startsWith(0, "MM\0*", 4)) {
        bigEndian = true;
    } else if (!tiff.startsWith(0, "II*\0", 4)) {
        return std::nullopt;
    }
    const auto ifd = tiff.number(4, 4, bigEndian);
    const auto count = ifd ? tiff.number(*ifd, 2, bigEndian) : std::nullopt;
    if (!count) {
        return std::nullopt;
    }
    for (std::uint32_t k = 0; k < *count; ++k) {
        const std::size_t entry = std::size_t{*ifd} + 2 + std::size_t{12} * k;
        const auto tag = tiff.number(entry, 2, bigEndian);
        const auto type = tiff.number(entry + 2, 2, bigEndian);
        const auto values = tiff.number(entry + 4, 4, bigEndian);
        // A SHORT's one value sits at the start of the value field.
        const auto value = tiff.number(entry + 8, 2, bigEndian);
        if (!tag || !type || !values || !value) {
            return std::nullopt;
        }
        if (*tag == kExifOrientationTag) {
            if (*type != kExifShort || *values != 1 || *value < 1 || *value > 8) {
                return std::nullopt;
            }
            return static_cast<int>(*value);
        }
    }
    return std::nullopt;
}

bool isJpegFrame(std::uint32_t marker) {
    // SOF0 to SOF15 but DHT (C4), JPG (C8) and DAC (CC), which share the range.
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

void readJpegSegment(std::uint32_t marker, const Bytes& body, bool& exifSeen, ImageFacts& facts) {
    if (marker == 0xE1 && !exifSeen && body.startsWith(0, "Exif\0\0", 6)) {
        // The first Exif block is the image's own; later ones belong to others (thumbnails).
        exifSeen = true;
        facts.orientation = exifOrientation(body.part(6, body.size()));
    } else if (marker == 0xE2 && body.startsWith(0, "ICC_PROFILE\0", 12)) {
        facts.colourProfile = true;
    } else if (isJpegFrame(marker)) {
        if (const auto precision = body.u8(0); precision && *precision >= 1 && *precision <= 16) {
            facts.bitsPerChannel = static_cast<int>(*precision);
        }
    }
}

void readJpeg(const Bytes& file, ImageFacts& facts) {
    bool exifSeen = false;
    std::size_t at = 2;
    // The segments up to the first scan (SOS) or the end of the image.
    while (true) {
        const auto prefix = file.u8(at);
        if (!prefix || *prefix != 0xFF) {
            return;
        }
        // A marker may be preceded by any number of fill bytes 0xFF.
        std::optional<std::uint32_t> marker = file.u8(at + 1);
        while (marker && *marker == 0xFF) {
            ++at;
            marker = file.u8(at + 1);
        }
        if (!marker || *marker == 0xDA || *marker == 0xD9) {
            return;
        }
        at += 2;
        // Markers without a length: TEM, RST0 to RST7, a second SOI.
        if (*marker == 0x01 || (*marker >= 0xD0 && *marker <= 0xD8)) {
            continue;
        }
        const auto length = file.number(at, 2, true);
        if (!length || *length < 2) {
            return;
        }
        readJpegSegment(*marker, file.part(at + 2, *length - 2), exifSeen, facts);
        at += *length;
    }
}

// The widest of a BMP's colour masks, when it has them (BI_BITFIELDS), else none.
std::optional<int> bmpMaskBits(const Bytes& file, std::uint32_t headerSize) {
    constexpr std::uint32_t kBitfields = 3;
    const auto compression = file.number(30, 4, false);
    if (!compression || *compression != kBitfields || headerSize < 40) {
        return std::nullopt;
    }
    // Right after a 40-byte header, or inside a larger one at the same place.
    int widest = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        const auto mask = file.number(54 + 4 * k, 4, false);
        if (!mask) {
            return std::nullopt;
        }
        widest = std::max(widest, std::popcount(*mask));
    }
    return widest >= 1 && widest <= 16 ? std::optional<int>(widest) : std::nullopt;
}

void readBmp(const Bytes& file, ImageFacts& facts) {
    constexpr std::uint32_t kCoreHeader = 12;
    const auto headerSize = file.number(14, 4, false);
    if (!headerSize) {
        return;
    }
    const auto bitsPerPixel = file.number(*headerSize == kCoreHeader ? 24 : 28, 2, false);
    if (!bitsPerPixel || *headerSize == kCoreHeader) {
        return;  // the old header has palettes and 24-bit pixels: 8 bits per channel
    }
    if (*bitsPerPixel == 16 || *bitsPerPixel == 32) {
        // Without masks, 16 bits are 5-5-5 and 32 are 8-8-8.
        facts.bitsPerChannel = bmpMaskBits(file, *headerSize).value_or(*bitsPerPixel == 16 ? 5 : 8);
    }
}

// TGA has no signature: its header is believed when its types are TGA's.
void readTga(const Bytes& file, ImageFacts& facts) {
    const auto mapType = file.u8(1);
    const auto imageType = file.u8(2);
    const auto entryBits = file.u8(7);
    const auto pixelBits = file.u8(16);
    if (!mapType || !imageType || !entryBits || !pixelBits || *mapType > 1) {
        return;
    }
    const std::uint32_t kind = *imageType & 7U;  // 1 to 3, plus 8 when run-length encoded
    if (kind < 1 || kind > 3 || (*imageType & ~11U) != 0) {
        return;
    }
    // A colour-mapped image's channels are its map entries'.
    const std::uint32_t bits = kind == 1 ? *entryBits : *pixelBits;
    facts.bitsPerChannel = bits == 15 || bits == 16 ? 5 : 8;
}

}  // namespace

ImageFacts readImageFacts(const std::uint8_t* bytes, std::size_t size) noexcept {
    ImageFacts facts;
    const Bytes file(bytes, bytes == nullptr ? 0 : size);
    if (file.startsWith(0, "\x89PNG\r\n\x1a\n", 8)) {
        readPng(file, facts);
    } else if (file.startsWith(0, "\xFF\xD8", 2)) {
        readJpeg(file, facts);
    } else if (file.startsWith(0, "BM", 2)) {
        readBmp(file, facts);
    } else {
        readTga(file, facts);
    }
    return facts;
}

}  // namespace duoglance
