// The PNG writer's round trip, shared by its fuzz target and the regression test that replays
// the corpus: a picture from the input's bytes is encoded, on one thread and on several, and
// must decode by stb to exactly its pixels, with a zlib stream that inflate (which checks the
// Adler-32) reads to its end at the file's last IDAT byte.
//
// Input: the width less one (1 to 256), the height less one in two bytes, little-endian, of
// which 12 bits count (1 to 4096: several bands at the larger sizes), a byte whose low bit asks
// for RGBA (else RGB) and whose next two bits give the threads less one (1 to 4), then the
// pixels, four bytes each, repeated to fill the picture (black when there are none).
#pragma once

#include <stb_image.h>
#include <zlib.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "images/png_writer.hpp"

namespace duoglance::fuzz {

struct PngWriterInput {
    int width = 0;
    int height = 0;
    detail::PngChannels channels = detail::PngChannels::rgb;
    int threads = 0;
    std::vector<std::uint8_t> rgba;
};

inline std::optional<PngWriterInput> pngWriterInputOf(std::span<const std::uint8_t> input) {
    if (input.size() < 4) {
        return std::nullopt;
    }
    PngWriterInput picture;
    picture.width = input[0] + 1;
    picture.height = ((input[1] | (input[2] << 8)) & 0xFFF) + 1;
    picture.channels = (input[3] & 1) != 0 ? detail::PngChannels::rgba : detail::PngChannels::rgb;
    picture.threads = ((input[3] >> 1) & 3) + 1;
    const std::span<const std::uint8_t> bytes = input.subspan(4);
    picture.rgba.resize(static_cast<std::size_t>(picture.width) * picture.height * 4);
    for (std::size_t k = 0; k < picture.rgba.size() && !bytes.empty(); ++k) {
        picture.rgba[k] = bytes[k % bytes.size()];
    }
    return picture;
}

namespace png_writer_detail {

inline std::uint32_t big32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}

// The IDAT bytes inflated, or a description of what is wrong with the chunks or the stream.
inline std::optional<std::string> streamFault(const std::vector<std::uint8_t>& file,
                                              std::size_t rawBytes) {
    std::vector<std::uint8_t> stream;
    for (std::size_t at = 8; at + 12 <= file.size();) {
        const std::uint32_t length = big32(&file[at]);
        if (at + 12 + length > file.size()) {
            return "a chunk runs past the file's end";
        }
        if (crc32(0, &file[at + 4], length + 4) != big32(&file[at + 8 + length])) {
            return "a chunk's CRC is wrong";
        }
        if (std::string(reinterpret_cast<const char*>(&file[at + 4]), 4) == "IDAT") {
            stream.insert(stream.end(), &file[at + 8], &file[at + 8 + length]);
        }
        at += 12 + length;
    }
    std::vector<std::uint8_t> raw(rawBytes + 1);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        return "no inflate";
    }
    z.next_in = stream.data();
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = raw.data();
    z.avail_out = static_cast<uInt>(raw.size());
    const int result = inflate(&z, Z_FINISH);
    const std::string message = z.msg != nullptr ? z.msg : "";
    const bool whole = result == Z_STREAM_END && z.avail_in == 0 && z.total_out == rawBytes;
    inflateEnd(&z);
    if (!whole) {
        return "the zlib stream is not whole: " + std::to_string(result) + " " + message;
    }
    return std::nullopt;
}

}  // namespace png_writer_detail

// What is wrong with the round trip; nothing when the pixels come back.
inline std::optional<std::string> pngWriterFault(const PngWriterInput& picture) {
    const int channels = picture.channels == detail::PngChannels::rgba ? 4 : 3;
    std::vector<std::uint8_t> expected;
    for (std::size_t k = 0; k < picture.rgba.size(); k += 4) {
        expected.insert(expected.end(), &picture.rgba[k], &picture.rgba[k] + channels);
    }
    const std::string what = std::to_string(picture.width) + "x" + std::to_string(picture.height) +
                             ", " + std::to_string(channels) + " channels, on ";
    for (const int threads : {1, picture.threads}) {
        const std::vector<std::uint8_t> file = detail::encodePngBytes(
            picture.rgba.data(), picture.width, picture.height, picture.channels, threads);
        const std::size_t rawBytes =
            static_cast<std::size_t>(picture.height) *
            (1 + static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(channels));
        if (auto fault = png_writer_detail::streamFault(file, rawBytes)) {
            return what + std::to_string(threads) + " thread(s): " + *fault;
        }
        int width = 0;
        int height = 0;
        int inFile = 0;
        stbi_uc* pixels = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &width,
                                                &height, &inFile, channels);
        const bool same = pixels != nullptr && width == picture.width && height == picture.height &&
                          inFile == channels &&
                          std::equal(expected.begin(), expected.end(), pixels);
        stbi_image_free(pixels);
        if (!same) {
            return what + std::to_string(threads) + " thread(s): stb decodes other pixels";
        }
    }
    return std::nullopt;
}

}  // namespace duoglance::fuzz
