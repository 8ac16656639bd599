// The input layout of png_fuzzer, shared with the regression test that replays its corpus.
//
// The first byte chooses. With bit 0 clear the rest is a whole file, as it is. With bit 0 set a
// file is made around the rest, so that every mutation lands in the deflate stream and the rows:
// byte 1 is the width less one and byte 2 the height less one (1 to 256 each), bit 1 of the first
// byte asks for RGBA instead of RGB, bits 2 to 4 cut the stream into IDAT chunks of 2^k bytes
// (0: one chunk), bit 5 puts an empty IDAT and a text chunk between them, and bytes 3 on are the
// zlib stream. Chunk CRCs are right, although stb never reads them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>
#include <vector>

namespace duoglance::fuzz {

namespace png_input_detail {

inline void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}

inline void putChunk(std::vector<std::uint8_t>& out, std::string_view type,
                     std::span<const std::uint8_t> data) {
    put32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    std::uint32_t crc = ~0u;
    for (std::size_t k = typeAt; k < out.size(); ++k) {
        crc ^= out[k];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
        }
    }
    put32(out, ~crc);
}

}  // namespace png_input_detail

inline std::vector<std::uint8_t> pngFileOf(std::span<const std::uint8_t> input) {
    using png_input_detail::put32;
    using png_input_detail::putChunk;
    if (input.empty()) {
        return {};
    }
    if ((input[0] & 1) == 0 || input.size() < 3) {
        return {input.begin() + 1, input.end()};
    }
    const std::uint8_t flags = input[0];
    const std::span<const std::uint8_t> zlib = input.subspan(3);
    std::vector<std::uint8_t> png = {137, 80, 78, 71, 13, 10, 26, 10};
    std::vector<std::uint8_t> header;
    put32(header, input[1] + 1u);
    put32(header, input[2] + 1u);
    header.insert(header.end(), {8, static_cast<std::uint8_t>((flags & 2) != 0 ? 6 : 2), 0, 0, 0});
    putChunk(png, "IHDR", header);
    const unsigned power = (flags >> 2) & 7;
    const std::size_t piece = power == 0 ? zlib.size() + 1 : std::size_t{1} << power;
    for (std::size_t at = 0; at < zlib.size() || at == 0; at += piece) {
        if (at > 0 && (flags & 32) != 0) {
            putChunk(png, "IDAT", {});
            constexpr std::uint8_t kText[] = {'k', 0, 'v'};
            putChunk(png, "tEXt", kText);
        }
        putChunk(png, "IDAT", zlib.subspan(at, std::min(piece, zlib.size() - at)));
    }
    putChunk(png, "IEND", {});
    return png;
}

// The pixel count the file's header declares, when it has one where stb looks for it.
inline std::uint64_t declaredPixels(std::span<const std::uint8_t> png) {
    constexpr std::uint8_t kStart[16] = {137, 80, 78, 71, 13,  10,  26,  10,
                                         0,   0,  0,  13, 'I', 'H', 'D', 'R'};
    if (png.size() < 24 || !std::equal(std::begin(kStart), std::end(kStart), png.begin())) {
        return 0;
    }
    const auto be32 = [&](std::size_t at) {
        return std::uint32_t{png[at]} << 24 | std::uint32_t{png[at + 1]} << 16 |
               std::uint32_t{png[at + 2]} << 8 | std::uint32_t{png[at + 3]};
    };
    return std::uint64_t{be32(16)} * be32(20);
}

// Whether png_fuzzer decodes the file: a PNG to stb, of at most 4 megapixels, with no chunk
// before IEND longer than 16 MiB. A few bytes may declare gigabytes of pixels or of IDAT, which
// both decoders would allocate before they find the file too short.
inline bool worthDecoding(std::span<const std::uint8_t> png) {
    constexpr std::uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    if (png.size() < 8 || !std::equal(std::begin(kSignature), std::end(kSignature), png.begin()) ||
        declaredPixels(png) > std::uint64_t{1} << 22) {
        return false;
    }
    for (std::size_t at = 8; png.size() - at >= 8;) {
        const std::uint32_t length = std::uint32_t{png[at]} << 24 |
                                     std::uint32_t{png[at + 1]} << 16 |
                                     std::uint32_t{png[at + 2]} << 8 | std::uint32_t{png[at + 3]};
        if (std::equal(png.begin() + static_cast<std::ptrdiff_t>(at) + 4,
                       png.begin() + static_cast<std::ptrdiff_t>(at) + 8, "IEND")) {
            break;
        }
        if (length > std::uint32_t{1} << 24) {
            return false;
        }
        at += std::min<std::size_t>(png.size() - at, std::size_t{12} + length);
    }
    return true;
}

}  // namespace duoglance::fuzz
