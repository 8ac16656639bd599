#include "images/image_file.hpp"

#include <stb_image.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "images/decode_turns.hpp"
#include "images/decoder_lock.hpp"
#include "images/error.hpp"
#include "images/file_access.hpp"
#include "images/helper_threads.hpp"
#include "images/jpeg_bands.hpp"
#include "images/jpeg_writer.hpp"
#include "images/library_decoders.hpp"
#include "images/png_fast.hpp"
#include "images/png_writer.hpp"
#include "images/stb_guards.hpp"
#include "images/stb_scan.h"

namespace duoglance {

namespace {

using detail::DecoderLock;
using detail::failWrite;

constexpr const char* kCannotOpen = "can't fopen";

// The RGBA bytes from which a JPEG's last step is worth threads (1024 x 1024 pixels), and the
// fewest rows of a band, below which starting a thread costs more than the band.
constexpr std::size_t kBandsFrom = std::size_t{4} << 20;
constexpr int kRowsPerBand = 64;

using Release = void (*)(void*);

void stbRelease(void* pixels) noexcept {
    stbi_image_free(pixels);
}

struct Decoded {
    detail::DecodedPixels pixels{nullptr, stbRelease};
    int width = 0;
    int height = 0;
    int channelsInFile = 0;
};

// Every decode holds this shared; see decoder_lock.hpp.
DecoderLock& decoderLock() {
    static DecoderLock lock;
    return lock;
}

enum class FailureText {
    report,  // a decoder failure throws STBIException with the decoder's text
    discard  // a decoder failure gives no pixels, its text unread
};

std::optional<Decoded> decodeOnce(const std::string& path, int desiredChannels,
                                  FailureText failureText) {
    detail::File file = detail::openRegularFile(path);
    if (!file) {
        throw STBIException(kCannotOpen);
    }
    // WebP, TIFF and AVIF go to their libraries, by content (library_decoders.hpp); their
    // failure texts are their own, never shared between threads.
    if (desiredChannels >= 0 && desiredChannels <= 4) {
        if (const auto format = detail::libraryFormatOf(file.get())) {
            detail::LibraryPixels decoded =
                detail::decodeLibraryImage(*format, file.get(), desiredChannels);
            return Decoded{std::move(decoded.pixels), decoded.width, decoded.height,
                           decoded.channelsInFile};
        }
    }
    // stb refuses other counts before it reads a byte, with its own message.
    if (desiredChannels >= 0 && desiredChannels <= 4) {
        detail::refuseWhatStbCannotDecode(file.get(), desiredChannels);
    }
    // The commonest PNG files, decoded as stb would decode them, faster (png_fast.hpp).
    if (desiredChannels == 4) {
        if (std::optional<detail::PngPixels> png = detail::decodeCommonPng(file.get())) {
            return Decoded{std::move(png->pixels), png->width, png->height, png->channelsInFile};
        }
    }
    const bool ownChannels =
        desiredChannels >= 1 && desiredChannels <= 4 && detail::isWidePnm(file.get());
    // Two JPEG decodes at once take turns at their output (decode_turns.hpp).
    const std::size_t jpegBytes = detail::jpegOutputBytes(file.get(), desiredChannels);
    const detail::OutputTurn turn(jpegBytes);
    // A large JPEG with stb's last step in bands over threads (jpeg_bands.hpp): the same pixels
    // and failures. A failure's text is read from plain stb's run under the lock, as any other.
    if (desiredChannels == 4 && jpegBytes >= kBandsFrom && failureText == FailureText::discard &&
        helperThreadsAllowed()) {
        const int helpers = std::min(usableCores() - 1, 3);
        if (helpers > 0) {
            if (std::optional<detail::JpegPixels> jpeg =
                    detail::decodeJpegInBands(file.get(), helpers, kRowsPerBand)) {
                if (!jpeg->pixels) {
                    return std::nullopt;
                }
                return Decoded{std::move(jpeg->pixels), jpeg->width, jpeg->height,
                               jpeg->channelsInFile};
            }
        }
    }
    Decoded decoded;
    decoded.pixels.reset(stbi_load_from_file(file.get(), &decoded.width, &decoded.height,
                                             &decoded.channelsInFile,
                                             ownChannels ? 0 : desiredChannels));
    if (!decoded.pixels) {
        if (failureText == FailureText::discard) {
            return std::nullopt;
        }
        // The reason is kept per thread by the stb we build with, and read right after the call.
        const char* reason = stbi_failure_reason();
        throw STBIException(reason != nullptr && *reason != '\0' ? reason : kNamelessDecodeFailure);
    }
    if (ownChannels && decoded.channelsInFile != desiredChannels) {
        decoded.pixels =
            detail::convertChannels(decoded.pixels.get(), decoded.width, decoded.height,
                                    decoded.channelsInFile, desiredChannels);
    }
    return decoded;
}

Decoded decode(const std::string& path, int desiredChannels) {
    {
        const std::shared_lock<DecoderLock> shared(decoderLock());
        if (std::optional<Decoded> decoded =
                decodeOnce(path, desiredChannels, FailureText::discard)) {
            return std::move(*decoded);
        }
    }
    // The text of a failure may have been overwritten by a decode on another thread. Failures
    // are rare and mostly quick: the file is decoded again with no other decode running, and
    // the text of that run is the file's own. Should the file decode now, so much the better.
    const std::unique_lock<DecoderLock> alone(decoderLock());
    return std::move(*decodeOnce(path, desiredChannels, FailureText::report));
}

// The facts of the file's first kFactsBytes; stb's header parsers leave the position anywhere.
ImageFacts readFactsOf(std::FILE* file) {
    std::vector<std::uint8_t> head(kFactsBytes);
    if (std::fseek(file, 0, SEEK_SET) != 0) {
        return {};
    }
    head.resize(std::fread(head.data(), 1, head.size(), file));
    return readImageFacts(head.data(), head.size());
}

}  // namespace

std::optional<ImageHeader> readImageHeader(const std::string& path) {
    detail::File file = detail::openRegularFile(path);
    if (!file) {
        return std::nullopt;
    }
    if (const auto format = detail::libraryFormatOf(file.get())) {
        return detail::readLibraryHeader(*format, file.get());
    }
    // The header parsers write the decoder's static failure texts too.
    const std::shared_lock<DecoderLock> shared(decoderLock());
    try {
        // stb reads a JPEG's Huffman tables on the way to its size, and unsafely.
        detail::refuseWhatStbCannotDecode(file.get(), 4);
    } catch (const STBIException&) {
        return std::nullopt;
    }
    ImageHeader header;
    if (stbi_info_from_file(file.get(), &header.width, &header.height, &header.channelsInFile) !=
        1) {
        return std::nullopt;
    }
    header.wide = stbi_is_16_bit_from_file(file.get()) == 1;
    header.facts = readFactsOf(file.get());
    // The formats whose facts are not read here and that stb finds wide (PSD, PNM) have 16.
    if (header.wide && header.facts.bitsPerChannel == 8) {
        header.facts.bitsPerChannel = 16;
    }
    return header;
}

std::optional<ImageHeader> decodableHeader(const std::string& path) {
    {
        detail::File file = detail::openRegularFile(path);
        if (!file || detail::libraryFormatOf(file.get())) {
            return std::nullopt;
        }
        // The scan writes the decoder's failure texts, as a decode does.
        const std::shared_lock<DecoderLock> shared(decoderLock());
        try {
            detail::refuseWhatStbCannotDecode(file.get(), 4);
        } catch (const STBIException&) {
            return std::nullopt;
        }
        // The fast PNG path's files, and JPEG files by their first marker; any other file goes
        // the whole way.
        unsigned char start[2] = {};
        const bool jpeg =
            std::fread(start, 1, 2, file.get()) == 2 && start[0] == 0xFF && start[1] == 0xD8;
        std::rewind(file.get());
        if (!detail::commonPngDecodes(file.get()) &&
            (!jpeg || duoglanceStbJpegDecodes(file.get()) != 1)) {
            return std::nullopt;
        }
    }
    std::optional<ImageHeader> header = readImageHeader(path);
    // loadImage's own check of the decoded size.
    try {
        if (header && checkedByteCount(header->width, header->height, 4) > 0) {
            return header;
        }
    } catch (const OverflowError&) {
    }
    return std::nullopt;
}

DecodedBytes load(const std::string& path, int desiredChannels) {
    Decoded decoded = decode(path, desiredChannels);
    const int channels = desiredChannels > 0 ? desiredChannels : decoded.channelsInFile;
    const std::int32_t count = checkedByteCount(decoded.width, decoded.height, channels);
    if (count == 0) {
        throw IndexError(kEmptyContainerMessage);
    }
    DecodedBytes result;
    result.width = decoded.width;
    result.height = decoded.height;
    result.channelsInFile = decoded.channelsInFile;
    result.bytes.assign(decoded.pixels.get(), decoded.pixels.get() + count);
    return result;
}

Image loadImage(const std::string& path) {
    // The same steps as load(path, 4) followed by a copy into the image, except that the image
    // takes over the decoder's block instead of copying it: the bytes are laid out alike.
    Decoded decoded = decode(path, 4);
    const std::int32_t count = checkedByteCount(decoded.width, decoded.height, 4);
    if (count == 0) {
        throw IndexError(kEmptyContainerMessage);
    }
    Image image;
    image.width = decoded.width;
    image.height = decoded.height;
    const Release release = decoded.pixels.get_deleter();
    image.data =
        PixelBuffer::adopt(decoded.pixels.release(), static_cast<std::size_t>(count) / 4, release);
    return image;
}

namespace {

void checkJpegTarget(const Image& image, const std::string& path) {
    if (image.data.empty()) {
        throw IndexError(kEmptyContainerMessage);
    }
    // stb would write larger sizes cut to 16 bits, a corrupt file that it reports as written.
    if (path.empty() || image.width > kMaxJpegSide || image.height > kMaxJpegSide) {
        failWrite(path);
    }
}

}  // namespace

void saveJPG(const Image& image, const std::string& path, int quality,
             const std::vector<std::string>& inputs) {
    checkJpegTarget(image, path);
    // The bytes stb's stbi_write_jpg gives for four components, made faster (jpeg_writer.hpp).
    detail::writeReplacing(
        path, detail::encodeJpeg(image.bytes(), image.width, image.height, quality), inputs);
}

std::vector<std::uint8_t> encodeDifferenceJPG(const Image& first, const Image& second,
                                              const std::string& path, int quality) {
    // As diffImage: byte k of the difference is that of byte k of each; second may hold more.
    if (second.data.size() < first.data.size()) {
        throw IndexError(second.data.empty()
                             ? std::string(kEmptyContainerMessage)
                             : "index " + std::to_string(second.data.size()) + " not in 0 .. " +
                                   std::to_string(second.data.size() - 1));
    }
    checkJpegTarget(first, path);
    return detail::encodeJpegOfDifference(first.bytes(), second.bytes(), first.width, first.height,
                                          quality);
}

bool differenceJPGWantsThreads(const Image& first, const Image& second) {
    return !first.data.empty() && second.data.size() >= first.data.size() &&
           detail::differenceWantsThreads(first.bytes(), second.bytes(), first.width, first.height);
}

void saveEncodedJPG(const std::vector<std::uint8_t>& bytes, const std::string& path,
                    const std::vector<std::string>& inputs) {
    detail::writeReplacing(path, bytes, inputs);
}

void saveBlackJPG(std::int32_t width, std::int32_t height, const std::string& path, int quality,
                  const std::vector<std::string>& inputs) {
    if (width <= 0 || height <= 0) {
        throw IndexError(kEmptyContainerMessage);
    }
    if (path.empty() || width > kMaxJpegSide || height > kMaxJpegSide) {
        failWrite(path);
    }
    const std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 4, 0);
    detail::writeReplacing(path, detail::encodeJpegOfRow(row.data(), width, height, quality),
                           inputs);
}

namespace {

// Streams the PNG file into the scratch file beside path, band by band (png_writer.hpp).
void writePNG(const Image& image, detail::PngChannels channels, const std::string& path,
              const std::vector<std::string>& inputs) {
    detail::writeReplacingWith(path, inputs, [&](std::FILE* file, detail::SystemReason& reason) {
        const auto put = [&](const std::uint8_t* bytes, std::size_t count) {
            if (std::fwrite(bytes, 1, count, file) == count) {
                return true;
            }
            reason = detail::lastCLibraryReason();
            return false;
        };
        return detail::encodePng(image.bytes(), image.width, image.height, channels, put);
    });
}

void checkPNGTarget(const Image& image, const std::string& path) {
    if (image.data.empty()) {
        throw IndexError(kEmptyContainerMessage);
    }
    if (path.empty()) {
        failWrite(path);
    }
}

}  // namespace

void savePNG(const Image& image, const std::string& path, const std::vector<std::string>& inputs) {
    checkPNGTarget(image, path);
    writePNG(image, detail::PngChannels::rgb, path, inputs);
}

void savePNGWithAlpha(const Image& image, const std::string& path,
                      const std::vector<std::string>& inputs) {
    checkPNGTarget(image, path);
    writePNG(image, detail::PngChannels::rgba, path, inputs);
}

void refuseReplacingInput(const std::string& path, const std::vector<std::string>& inputs) {
    detail::refuseReplacing(path, inputs);
}

}  // namespace duoglance
