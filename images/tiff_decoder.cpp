// TIFF through libtiff: the first image of a file, stored in strips of 8- or 16-bit unsigned
// samples, grey or RGB with or without alpha, uncompressed, LZW, Deflate or PackBits, in one
// plane or one plane a channel. Every other kind is refused with a text that names what it is.
// Sixteen-bit samples come down to 8 bits rounded, as libtiff's own RGBA reader does.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "images/error.hpp"
#include "images/file_offsets.hpp"
#include "images/library_decoders.hpp"

namespace duoglance::detail {

namespace {

// libtiff's largest single allocation: its strip buffers, far beyond any real strip.
constexpr tmsize_t kMaxTiffBlock = tmsize_t{512} << 20;
constexpr const char* kTiffName = "image";

// libtiff reaches the file through these; the handle is the FILE*.
tmsize_t readProc(thandle_t handle, void* data, tmsize_t size) {
    return static_cast<tmsize_t>(
        std::fread(data, 1, static_cast<std::size_t>(size), static_cast<std::FILE*>(handle)));
}
tmsize_t writeProc(thandle_t, void*, tmsize_t) {
    return 0;
}
toff_t seekProc(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<std::FILE*>(handle);
    if (offset > static_cast<toff_t>(std::numeric_limits<std::int64_t>::max()) ||
        !seekFile(file, static_cast<std::int64_t>(offset), whence)) {
        return static_cast<toff_t>(-1);
    }
    return filePosition(file).value_or(static_cast<toff_t>(-1));
}
int closeProc(thandle_t) {
    return 0;  // the caller's file
}
toff_t sizeProc(thandle_t handle) {
    return fileSize(static_cast<std::FILE*>(handle));
}
int mapProc(thandle_t, void**, toff_t*) {
    return 0;
}
void unmapProc(thandle_t, void*, toff_t) {}

// The first error libtiff reports for one file; warnings are dropped, never printed.
int keepError(TIFF*, void* userData, const char* module, const char* format, va_list args) {
    auto* text = static_cast<std::string*>(userData);
    if (text->empty()) {
        char line[512];
        (void)std::vsnprintf(line, sizeof line, format, args);
        if (module != nullptr && *module != '\0') {
            *text = module;
            *text += ": ";
        }
        // libtiff puts the name it was opened with, kTiffName, before most texts.
        const std::string_view own(line);
        const std::string named = std::string(kTiffName) + ": ";
        *text += own.starts_with(named) ? own.substr(named.size()) : own;
    }
    return 1;
}
int dropWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

struct TiffClose {
    void operator()(TIFF* tiff) const noexcept { TIFFClose(tiff); }
};
using Tiff = std::unique_ptr<TIFF, TiffClose>;

// The first image of file opened, its errors to error; null when libtiff cannot read it.
Tiff openTiff(std::FILE* file, std::string& error) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) {
        error = "outofmem";
        return nullptr;
    }
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxTiffBlock);
    TIFFOpenOptionsSetErrorHandlerExtR(options, keepError, &error);
    TIFFOpenOptionsSetWarningHandlerExtR(options, dropWarning, nullptr);
    // "m": no memory mapping, every byte through readProc.
    Tiff tiff(TIFFClientOpenExt(kTiffName, "rm", file, readProc, writeProc, seekProc, closeProc,
                                sizeProc, mapProc, unmapProc, options));
    TIFFOpenOptionsFree(options);
    return tiff;
}

struct Layout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t samples = 0;  // 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA
    std::uint16_t bits = 0;     // 8 or 16
    bool planar = false;        // one plane a sample
    bool associatedAlpha = false;
};

std::uint16_t tag16(TIFF* tiff, ttag_t tag) {
    std::uint16_t value = 0;
    (void)TIFFGetFieldDefaulted(tiff, tag, &value);
    return value;
}

std::string numbered(const char* start, unsigned value, const char* end) {
    return start + std::to_string(value) + end;
}

// The kind of colour a photometric interpretation holds, for a refusal.
std::string photometricName(std::uint16_t photometric, std::uint16_t samples) {
    switch (photometric) {
        case PHOTOMETRIC_MINISWHITE:
            return "white-is-zero grey";
        case PHOTOMETRIC_PALETTE:
            return "palette colours";
        case PHOTOMETRIC_SEPARATED:
            return "CMYK colours";
        case PHOTOMETRIC_YCBCR:
            return "YCbCr colours";
        case PHOTOMETRIC_CIELAB:
        case PHOTOMETRIC_ICCLAB:
        case PHOTOMETRIC_ITULAB:
            return "Lab colours";
        case PHOTOMETRIC_MINISBLACK:
        case PHOTOMETRIC_RGB:
            return numbered("", samples, " samples a pixel");
        default:
            return numbered("photometric interpretation ", photometric, "");
    }
}

// Why the image cannot be decoded here, or empty when it can; layout filled on the way.
std::string refusalOf(TIFF* tiff, Layout& layout) {
    const std::uint16_t compression = tag16(tiff, TIFFTAG_COMPRESSION);
    if (compression != COMPRESSION_NONE && compression != COMPRESSION_LZW &&
        compression != COMPRESSION_ADOBE_DEFLATE && compression != COMPRESSION_DEFLATE &&
        compression != COMPRESSION_PACKBITS) {
        return numbered("TIFF compression ", compression,
                        " is not supported (uncompressed, LZW, Deflate and PackBits are)");
    }
    layout.samples = tag16(tiff, TIFFTAG_SAMPLESPERPIXEL);
    std::uint16_t photometric = 0;
    if (TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) != 1) {
        photometric = layout.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    }
    const bool grey = photometric == PHOTOMETRIC_MINISBLACK && layout.samples <= 2;
    const bool rgb = photometric == PHOTOMETRIC_RGB && layout.samples >= 3 && layout.samples <= 4;
    if (!grey && !rgb) {
        return "TIFF of " + photometricName(photometric, layout.samples) +
               " is not supported (grey and RGB, with or without alpha, are)";
    }
    layout.bits = tag16(tiff, TIFFTAG_BITSPERSAMPLE);
    if (layout.bits != 8 && layout.bits != 16) {
        return numbered("TIFF of ", layout.bits,
                        layout.bits == 1 ? " bit per sample is not supported (8 and 16 are)"
                                         : " bits per sample is not supported (8 and 16 are)");
    }
    if (tag16(tiff, TIFFTAG_SAMPLEFORMAT) != SAMPLEFORMAT_UINT) {
        return "TIFF of signed or floating-point samples is not supported";
    }
    if (TIFFIsTiled(tiff) != 0) {
        return "tiled TIFF is not supported (TIFF in strips is)";
    }
    std::uint16_t extraCount = 0;
    std::uint16_t* extra = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) == 1 && extraCount > 0) {
        layout.associatedAlpha = extra[0] == EXTRASAMPLE_ASSOCALPHA;
    }
    layout.planar = tag16(tiff, TIFFTAG_PLANARCONFIG) == PLANARCONFIG_SEPARATE;
    if (TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &layout.width) != 1 ||
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &layout.height) != 1) {
        return "TIFF without a width or height";
    }
    if (layout.width == 0 || layout.height == 0 || layout.width > kMaxLibrarySide ||
        layout.height > kMaxLibrarySide) {
        return kTooLarge;
    }
    return {};
}

std::uint8_t sampleAt(const std::vector<std::uint8_t>& row, std::size_t index, int bits) {
    if (bits == 8) {
        return row[index];
    }
    std::uint16_t wide = 0;
    std::memcpy(&wide, &row[2 * index], 2);  // libtiff delivers the machine's byte order
    return static_cast<std::uint8_t>((wide + 128U) / 257U);
}

// Row y of sample plane (all samples when the image is in one plane) into the RGBA pixels.
void readRow(TIFF* tiff, const Layout& layout, std::uint32_t y, std::uint16_t plane,
             std::vector<std::uint8_t>& row, std::uint8_t* rgba, const std::string& error) {
    if (TIFFReadScanline(tiff, row.data(), y, plane) != 1) {
        throw STBIException(error.empty() ? std::string("corrupt TIFF image") : error);
    }
    const bool alpha = layout.samples == 2 || layout.samples == 4;
    const int colours = layout.samples >= 3 ? 3 : 1;
    const std::uint16_t first = layout.planar ? plane : 0;
    const std::uint16_t count = layout.planar ? 1 : layout.samples;
    std::uint8_t* pixel = rgba + std::size_t{y} * layout.width * 4;
    for (std::uint32_t x = 0; x < layout.width; ++x, pixel += 4) {
        for (std::uint16_t k = 0; k < count; ++k) {
            const std::uint16_t sample = first + k;
            const std::uint8_t value = sampleAt(row, std::size_t{x} * count + k, layout.bits);
            if (alpha && sample == layout.samples - 1) {
                pixel[3] = value;
            } else if (colours == 1) {
                pixel[0] = pixel[1] = pixel[2] = value;
            } else {
                pixel[sample] = value;
            }
        }
    }
}

// Colours stored multiplied by their alpha, as the comparison's straight alpha.
void unpremultiply(std::uint8_t* rgba, std::size_t pixels) {
    for (std::size_t k = 0; k < pixels; ++k, rgba += 4) {
        const unsigned alpha = rgba[3];
        for (int c = 0; c < 3; ++c) {
            rgba[c] = alpha == 0 ? 0
                                 : static_cast<std::uint8_t>(
                                       std::min(255U, (rgba[c] * 255U + alpha / 2) / alpha));
        }
    }
}

}  // namespace

std::optional<ImageHeader> readTiffHeader(std::FILE* file) noexcept {
    try {
        std::string error;
        const Tiff tiff = openTiff(file, error);
        Layout layout;
        if (!tiff || !refusalOf(tiff.get(), layout).empty()) {
            return std::nullopt;
        }
        ImageHeader header;
        header.width = static_cast<std::int32_t>(layout.width);
        header.height = static_cast<std::int32_t>(layout.height);
        header.channelsInFile = layout.samples;
        header.wide = layout.bits == 16;
        header.facts.bitsPerChannel = layout.bits;
        std::uint32_t profileSize = 0;
        void* profile = nullptr;
        header.facts.colourProfile =
            TIFFGetField(tiff.get(), TIFFTAG_ICCPROFILE, &profileSize, &profile) == 1;
        return header;
    } catch (...) {
        return std::nullopt;
    }
}

LibraryPixels decodeTiff(std::FILE* file) {
    std::string error;
    const Tiff tiff = openTiff(file, error);
    if (!tiff) {
        throw STBIException(error.empty() ? std::string("corrupt TIFF file") : error);
    }
    Layout layout;
    if (const std::string refusal = refusalOf(tiff.get(), layout); !refusal.empty()) {
        throw STBIException(refusal);
    }
    LibraryPixels decoded{allocateRgba(layout.width, layout.height), static_cast<int>(layout.width),
                          static_cast<int>(layout.height), layout.samples};
    std::uint8_t* rgba = decoded.pixels.get();
    const std::size_t pixels = std::size_t{layout.width} * layout.height;
    if (layout.samples % 2 == 1) {
        std::memset(rgba, 255, pixels * 4);  // opaque where the file has no alpha
    }
    const tmsize_t rowBytes = TIFFScanlineSize(tiff.get());
    if (rowBytes <= 0) {
        throw STBIException(error.empty() ? std::string("corrupt TIFF file") : error);
    }
    // What readRow indexes: every sample of a row, or one plane's.
    const std::size_t needed =
        std::size_t{layout.width} * (layout.planar ? 1U : layout.samples) * (layout.bits / 8U);
    if (static_cast<std::size_t>(rowBytes) < needed) {
        throw STBIException("corrupt TIFF file");
    }
    std::vector<std::uint8_t> row(static_cast<std::size_t>(rowBytes));
    // Plane by plane, each top to bottom: libtiff reads a strip's rows in order only, and going
    // back would decode the strip again from its start.
    const std::uint16_t planes = layout.planar ? layout.samples : 1;
    for (std::uint16_t plane = 0; plane < planes; ++plane) {
        for (std::uint32_t y = 0; y < layout.height; ++y) {
            readRow(tiff.get(), layout, y, plane, row, rgba, error);
        }
    }
    if (layout.associatedAlpha) {
        unpremultiply(rgba, pixels);
    }
    return decoded;
}

}  // namespace duoglance::detail
