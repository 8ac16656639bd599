// AVIF through libavif, whose AV1 decoder here is dav1d: the first image of a file (the first
// frame of a sequence), its colours converted by libavif to 8 bits per channel. One thread, the
// library's own limit on the pixels a frame may declare, and no metadata read.
#include <avif/avif.h>

#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "images/dav1d_quiet.hpp"
#include "images/error.hpp"
#include "images/file_offsets.hpp"
#include "images/library_decoders.hpp"

namespace duoglance::detail {

namespace {

// libavif reads the file through this, a range at a time; io must stay the first member.
struct FileReader {
    avifIO io{};
    std::FILE* file = nullptr;
    std::vector<std::uint8_t> range;  // what the last read returned, valid until the next
};

avifResult readRange(avifIO* io, std::uint32_t flags, std::uint64_t offset, std::size_t size,
                     avifROData* out) {
    auto* reader = reinterpret_cast<FileReader*>(io);
    if (flags != 0 || offset > io->sizeHint ||
        offset > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return AVIF_RESULT_IO_ERROR;
    }
    size = static_cast<std::size_t>(std::min<std::uint64_t>(size, io->sizeHint - offset));
    try {
        reader->range.resize(size);
    } catch (const std::bad_alloc&) {
        return AVIF_RESULT_OUT_OF_MEMORY;
    }
    if (!seekFile(reader->file, static_cast<std::int64_t>(offset), SEEK_SET)) {
        return AVIF_RESULT_IO_ERROR;
    }
    out->data = reader->range.data();
    out->size = std::fread(reader->range.data(), 1, size, reader->file);
    return std::ferror(reader->file) != 0 ? AVIF_RESULT_IO_ERROR : AVIF_RESULT_OK;
}

void keepReader(avifIO*) {}  // the reader lives on the caller's stack

struct DecoderDestroy {
    void operator()(avifDecoder* decoder) const noexcept { avifDecoderDestroy(decoder); }
};
using Decoder = std::unique_ptr<avifDecoder, DecoderDestroy>;

// libavif's text for result, with its diagnostics when it gave any.
std::string failureText(avifResult result, const avifDecoder* decoder) {
    std::string text = avifResultToString(result);
    if (decoder != nullptr && decoder->diag.error[0] != '\0') {
        text += std::string(": ") + decoder->diag.error;
    }
    return text;
}

// A decoder reading file through reader, its header parsed; throws STBIException on failure.
Decoder parsedDecoder(std::FILE* file, FileReader& reader) {
    keepDav1dQuiet();
    Decoder decoder(avifDecoderCreate());
    if (!decoder) {
        throw STBIException("outofmem");
    }
    decoder->codecChoice = AVIF_CODEC_CHOICE_DAV1D;
    decoder->maxThreads = 1;
    decoder->ignoreExif = AVIF_TRUE;
    decoder->ignoreXMP = AVIF_TRUE;
    reader.file = file;
    reader.io.read = readRange;
    reader.io.destroy = keepReader;
    reader.io.sizeHint = fileSize(file);
    avifDecoderSetIO(decoder.get(), &reader.io);
    const avifResult parsed = avifDecoderParse(decoder.get());
    if (parsed != AVIF_RESULT_OK) {
        throw STBIException(failureText(parsed, decoder.get()));
    }
    return decoder;
}

int channelsOf(const avifDecoder& decoder) {
    const bool grey = decoder.image->yuvFormat == AVIF_PIXEL_FORMAT_YUV400;
    return (grey ? 1 : 3) + (decoder.alphaPresent ? 1 : 0);
}

}  // namespace

std::optional<ImageHeader> readAvifHeader(std::FILE* file) noexcept {
    try {
        FileReader reader;
        const Decoder decoder = parsedDecoder(file, reader);
        const avifImage& image = *decoder->image;
        if (image.width == 0 || image.height == 0 || image.width > kMaxLibrarySide ||
            image.height > kMaxLibrarySide) {
            return std::nullopt;
        }
        ImageHeader header;
        header.width = static_cast<std::int32_t>(image.width);
        header.height = static_cast<std::int32_t>(image.height);
        header.channelsInFile = channelsOf(*decoder);
        header.wide = image.depth > 8;
        header.facts.bitsPerChannel = static_cast<int>(image.depth);
        header.facts.colourProfile = image.icc.size > 0;
        return header;
    } catch (...) {
        return std::nullopt;
    }
}

LibraryPixels decodeAvif(std::FILE* file) {
    FileReader reader;
    const Decoder decoder = parsedDecoder(file, reader);
    const avifResult next = avifDecoderNextImage(decoder.get());
    if (next != AVIF_RESULT_OK) {
        throw STBIException(failureText(next, decoder.get()));
    }
    avifImage* image = decoder->image;
    LibraryPixels decoded{allocateRgba(image->width, image->height), static_cast<int>(image->width),
                          static_cast<int>(image->height), channelsOf(*decoder)};
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, image);
    rgb.format = AVIF_RGB_FORMAT_RGBA;
    rgb.depth = 8;
    rgb.pixels = decoded.pixels.get();
    rgb.rowBytes = image->width * 4;
    const avifResult converted = avifImageYUVToRGB(image, &rgb);
    if (converted != AVIF_RESULT_OK) {
        throw STBIException(failureText(converted, decoder.get()));
    }
    return decoded;
}

}  // namespace duoglance::detail
