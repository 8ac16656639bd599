// WebP through libwebp: the still image of a simple (VP8, VP8L) or extended (VP8X) file.
// Animations are refused; a side is at most 16383 pixels by the format.
#include <webp/decode.h>

#include <cstring>

#include "images/error.hpp"
#include "images/library_decoders.hpp"

namespace duoglance::detail {

namespace {

// What precedes the bitstream: RIFF header and VP8X chunk, with an ICC profile before the image
// in a contrived file at most.
constexpr std::uint64_t kWebpHeaderBytes = std::uint64_t{64} * 1024;
constexpr std::uint8_t kVp8xIccFlag = 0x20;

// libwebp's status in words; it has no text of its own.
const char* statusText(VP8StatusCode status) {
    switch (status) {
        case VP8_STATUS_OK:
            return "ok";
        case VP8_STATUS_OUT_OF_MEMORY:
            return "outofmem";
        case VP8_STATUS_INVALID_PARAM:
            return "invalid WebP parameter";
        case VP8_STATUS_BITSTREAM_ERROR:
            return "corrupt WebP bitstream";
        case VP8_STATUS_UNSUPPORTED_FEATURE:
            return "unsupported WebP feature";
        case VP8_STATUS_SUSPENDED:
        case VP8_STATUS_USER_ABORT:
            return "WebP decoding stopped";
        case VP8_STATUS_NOT_ENOUGH_DATA:
            return "truncated WebP file";
    }
    return "corrupt WebP file";
}

constexpr const char* kAnimated = "animated WebP is not supported";

// The bytes the RIFF header declares, with the header: what libwebp reads of the file.
std::uint64_t riffBytes(const std::vector<std::uint8_t>& head) {
    if (head.size() < 8) {
        return head.size();
    }
    const std::uint64_t declared = std::uint64_t{head[4]} | (std::uint64_t{head[5]} << 8) |
                                   (std::uint64_t{head[6]} << 16) | (std::uint64_t{head[7]} << 24);
    return declared + 8;
}

}  // namespace

std::optional<ImageHeader> readWebpHeader(std::FILE* file) noexcept {
    try {
        const std::vector<std::uint8_t> head = readFileBytes(file, kWebpHeaderBytes);
        WebPBitstreamFeatures features;
        if (WebPGetFeatures(head.data(), head.size(), &features) != VP8_STATUS_OK ||
            features.has_animation != 0) {
            return std::nullopt;
        }
        ImageHeader header;
        header.width = features.width;
        header.height = features.height;
        header.channelsInFile = features.has_alpha != 0 ? 4 : 3;
        header.facts.colourProfile = head.size() > 20 && std::memcmp(&head[12], "VP8X", 4) == 0 &&
                                     (head[20] & kVp8xIccFlag) != 0;
        return header;
    } catch (...) {
        return std::nullopt;
    }
}

LibraryPixels decodeWebp(std::FILE* file) {
    const std::uint64_t declared = riffBytes(readFileBytes(file, 8));
    const std::vector<std::uint8_t> bytes = readFileBytes(file, declared);
    WebPDecoderConfig config;
    if (WebPInitDecoderConfig(&config) == 0) {
        throw STBIException(statusText(VP8_STATUS_INVALID_PARAM));
    }
    const VP8StatusCode status = WebPGetFeatures(bytes.data(), bytes.size(), &config.input);
    if (status != VP8_STATUS_OK) {
        throw STBIException(statusText(status));
    }
    if (config.input.has_animation != 0) {
        throw STBIException(kAnimated);
    }
    LibraryPixels decoded{allocateRgba(config.input.width, config.input.height), config.input.width,
                          config.input.height, config.input.has_alpha != 0 ? 4 : 3};
    const std::size_t stride = static_cast<std::size_t>(decoded.width) * 4;
    config.output.colorspace = MODE_RGBA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = decoded.pixels.get();
    config.output.u.RGBA.stride = static_cast<int>(stride);
    config.output.u.RGBA.size = stride * static_cast<std::size_t>(decoded.height);
    const VP8StatusCode decodedStatus = WebPDecode(bytes.data(), bytes.size(), &config);
    WebPFreeDecBuffer(&config.output);  // nothing of ours: the buffer is external
    if (decodedStatus != VP8_STATUS_OK) {
        throw STBIException(statusText(decodedStatus));
    }
    return decoded;
}

}  // namespace duoglance::detail
