/*
 * Recognises files by their leading bytes, sends them to the decoder of their format, and brings
 * the decoder's RGBA output to the channel count the caller asked for. A caller first gets a
 * LibraryFormat from libraryFormatOf, then passes it with the same open file to readLibraryHeader
 * or decodeLibraryImage. The functions that take a file rewind it before reading, so they may
 * follow one another in any order and share no state but the file position. allocateRgba and
 * readFileBytes are helpers that turn size, memory and read failures into STBIException.
 */
#include "images/library_decoders.hpp"

#include <cstring>
#include <limits>

#include "images/error.hpp"
#include "images/stb_memory.h"

namespace duoglance::detail {

namespace {

std::uint32_t bigEndian32(const std::uint8_t* at) {
    return (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) |
           (std::uint32_t{at[2]} << 8) | std::uint32_t{at[3]};
}

bool isAvifBrand(const std::uint8_t* at) {
    return std::memcmp(at, "avif", 4) == 0 || std::memcmp(at, "avis", 4) == 0;
}

// An ISO base media file whose first box, "ftyp", names an AVIF brand as its major brand or
// among the compatible ones that fit in the bytes given.
bool isAvif(const std::uint8_t* bytes, std::size_t size) {
    if (size < 16 || std::memcmp(bytes + 4, "ftyp", 4) != 0) {
        return false;
    }
    // The box's declared length is limited to the bytes at hand, so the loop below cannot read
    // past them. A declared length under 20 leaves only the major brand to decide.
    const std::size_t boxEnd = std::min<std::size_t>(bigEndian32(bytes), size);
    if (isAvifBrand(bytes + 8)) {
        return true;
    }
    // Major brand, minor version, then the compatible brands.
    for (std::size_t at = 16; at + 4 <= boxEnd; at += 4) {
        // With a box of 24 bytes, the brands at 16 and 20 are compared.
        if (isAvifBrand(bytes + at)) {
            return true;
        }
    }
    return false;
}

// RGBA pixels as desiredChannels, with stb's rules (stb_image's stbi__convert_format).
DecodedPixels convertRgba(DecodedPixels rgba, int width, int height, int wanted) {
    if (wanted == 4) {
        return rgba;
    }
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // The block may start uncleared because the loop writes every byte of it.
    DecodedPixels out(static_cast<std::uint8_t*>(
                          duoglanceStbMallocUncleared(pixels * static_cast<std::size_t>(wanted))),
                      duoglanceStbFree);
    if (!out) {
        throw STBIException("outofmem");
    }
    const std::uint8_t* from = rgba.get();
    std::uint8_t* to = out.get();
    for (std::size_t k = 0; k < pixels; ++k, from += 4, to += wanted) {
        if (wanted >= 3) {
            std::memcpy(to, from, 3);
            continue;
        }
        // The weights add up to 256, so the shift by 8 keeps white at 255; pure red gives 255 * 77
        // >> 8 = 76.
        to[0] = static_cast<std::uint8_t>((from[0] * 77 + from[1] * 150 + from[2] * 29) >> 8);
        if (wanted == 2) {
            to[1] = from[3];
        }
    }
    return out;
}

}  // namespace

std::optional<LibraryFormat> libraryFormatOf(const std::uint8_t* bytes, std::size_t size) {
    if (bytes == nullptr) {
        return std::nullopt;
    }
    if (size >= 12 && std::memcmp(bytes, "RIFF", 4) == 0 &&
        std::memcmp(bytes + 8, "WEBP", 4) == 0) {
        return LibraryFormat::webp;
    }
    // Classic TIFF and BigTIFF, in either byte order.
    if (size >= 4 && (std::memcmp(bytes, "II*\0", 4) == 0 || std::memcmp(bytes, "MM\0*", 4) == 0 ||
                      std::memcmp(bytes, "II+\0", 4) == 0 || std::memcmp(bytes, "MM\0+", 4) == 0)) {
        return LibraryFormat::tiff;
    }
    if (isAvif(bytes, size)) {
        return LibraryFormat::avif;
    }
    return std::nullopt;
}

std::optional<LibraryFormat> libraryFormatOf(std::FILE* file) {
    std::uint8_t head[kSignatureBytes] = {};
    std::rewind(file);
    const std::size_t got = std::fread(head, 1, sizeof head, file);
    std::rewind(file);
    // Passing got, not the array's size, keeps the zero padding of a short file from counting as
    // content.
    return libraryFormatOf(head, got);
}

std::optional<ImageHeader> readLibraryHeader(LibraryFormat format, std::FILE* file) {
    std::rewind(file);
    switch (format) {
        case LibraryFormat::webp:
            return readWebpHeader(file);
        case LibraryFormat::tiff:
            return readTiffHeader(file);
        case LibraryFormat::avif:
            return readAvifHeader(file);
    }
    return std::nullopt;
}

LibraryPixels decodeLibraryImage(LibraryFormat format, std::FILE* file, int desiredChannels) {
    std::rewind(file);
    LibraryPixels decoded = format == LibraryFormat::webp   ? decodeWebp(file)
                            : format == LibraryFormat::tiff ? decodeTiff(file)
                                                            : decodeAvif(file);
    // channelsInFile keeps the file's own count even when the pixels are converted to another.
    const int wanted = desiredChannels > 0 ? desiredChannels : decoded.channelsInFile;
    decoded.pixels = convertRgba(std::move(decoded.pixels), decoded.width, decoded.height, wanted);
    return decoded;
}

DecodedPixels allocateRgba(std::int64_t width, std::int64_t height) {
    // The sides are checked first, so the product is at most 2^48 and cannot overflow 64 bits. A
    // square of 23170 passes the area limit, one of 23171 does not.
    if (width <= 0 || height <= 0 || width > kMaxLibrarySide || height > kMaxLibrarySide ||
        width * height > std::numeric_limits<std::int32_t>::max() / 4) {
        throw STBIException(kTooLarge);
    }
    DecodedPixels pixels(static_cast<std::uint8_t*>(
                             duoglanceStbMalloc(static_cast<std::size_t>(width * height * 4))),
                         duoglanceStbFree);
    if (!pixels) {
        throw STBIException("outofmem");
    }
    return pixels;
}

std::vector<std::uint8_t> readFileBytes(std::FILE* file, std::uint64_t limit) {
    std::vector<std::uint8_t> bytes;
    std::rewind(file);
    try {
        std::uint8_t block[1 << 16];
        while (bytes.size() < limit) {
            const std::size_t want = static_cast<std::size_t>(
                std::min<std::uint64_t>(sizeof block, limit - bytes.size()));
            const std::size_t got = std::fread(block, 1, want, file);
            bytes.insert(bytes.end(), block, block + got);
            // A short read means the end of the file or an error, which ferror tells apart after
            // the loop. Reaching limit also ends the loop, and the caller gets no sign that bytes
            // remain.
            if (got < want) {
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        throw STBIException("outofmem");
    }
    if (std::ferror(file) != 0) {
        throw STBIException(kCannotRead);
    }
    return bytes;
}

}  // namespace duoglance::detail
