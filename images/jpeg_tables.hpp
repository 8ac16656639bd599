// The tables of the JPEG encoder and the headers it writes, as stb_image_write 1.16 has them:
// the standard's annex K quantisers scaled for the quality, the AAN divisors, the annex K Huffman
// codes, and the segments before the scan. Private to images/.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "images/jpeg_blocks.hpp"

namespace duoglance::detail::jpeg {

// One symbol's code, its bits right-aligned; a symbol the table lacks has length 0 and is
// written as nothing, as stb writes it (an AC value of more than ten bits at the top qualities).
struct Code {
    std::uint32_t bits = 0;
    std::uint32_t length = 0;
};
using CodeTable = std::array<Code, 256>;

// Everything the encoder takes from the quality.
struct Tables {
    bool subsample = false;               // 4:2:0, at quality 90 and below
    std::array<std::uint8_t, 64> luma{};  // quantisers, zig-zag order as DQT carries them
    std::array<std::uint8_t, 64> chroma{};
    Divisors divisors{};
    CodeTable lumaDc{};
    CodeTable chromaDc{};
    CodeTable lumaAc{};
    CodeTable chromaAc{};
};

// stb's reading of the quality: 0 means 90, 90 and below subsample, then clamped to 1 .. 100
// and the annex K tables scaled as libjpeg scales them.
Tables tablesFor(int quality);

// SOI, JFIF, DQT, SOF0, DHT and SOS: every byte before the entropy-coded data.
std::vector<std::uint8_t> headersFor(const Tables& tables, int width, int height);

}  // namespace duoglance::detail::jpeg
