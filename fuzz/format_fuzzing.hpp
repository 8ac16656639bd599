// The body of the per-format fuzz targets (webp_fuzzer.cpp, gif_fuzzer.cpp, tiff_fuzzer.cpp,
// avif_fuzzer.cpp): the header is read and the file decoded, as a pair's files are, and every
// pixel read. A duoglance::Error is a refusal, as expected for most inputs; any other exception,
// a sanitizer report, a crash or a hang is a finding. An input whose first bytes are not the
// format's is left out of the corpus (-1): load_fuzzer covers what the others decode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "fuzz/memory_file.hpp"
#include "images/error.hpp"
#include "images/image_file.hpp"

namespace duoglance::fuzz {

// A few bytes may declare hundreds of millions of pixels. Such an input runs the same code as a
// small picture, only slowly (the sanitizers' allocator clears every block it hands out), and a
// pair of them is the memory check's to refuse (front/memory_budget.hpp): one whose header
// declares more than this is left out, undecoded, and one that decodes to more is not kept.
inline constexpr std::int64_t kKeptFormatPixels = std::int64_t{1} << 22;

inline bool startsWithAny(const std::uint8_t* data, std::size_t size,
                          std::initializer_list<std::string_view> signatures) {
    for (const std::string_view signature : signatures) {
        if (size >= signature.size() &&
            std::memcmp(data, signature.data(), signature.size()) == 0) {
            return true;
        }
    }
    return false;
}

inline int decodeAsFile(MemoryFile& file, const std::uint8_t* data, std::size_t size) {
    const std::string& path = file.hold({data, size});
    try {
        if (const auto header = readImageHeader(path);
            header && std::int64_t{header->width} * header->height > kKeptFormatPixels) {
            return -1;
        }
        const Image image = loadImage(path);
        volatile std::uint8_t sink = 0;
        for (const Pixel& p : image.data) {
            sink = sink ^ p[0] ^ p[1] ^ p[2] ^ p[3];
        }
        if (static_cast<std::int64_t>(image.data.size()) > kKeptFormatPixels) {
            return -1;
        }
    } catch (const Error&) {
    }
    return 0;
}

}  // namespace duoglance::fuzz
