/*
 * Builds what depends on the quality setting, and the file's bytes up to the start of the coded
 * data. One function expands the Huffman definitions into codes by symbol, scales the base
 * quantisers and derives the encoder's divisors from them; the other writes those quantisers and
 * the same definitions into the header segments. A decoder therefore rebuilds the very tables that
 * the blocks are coded with. The base quantisers and the divisors are in natural order, but the
 * scaled quantisers are in zig-zag order, as the file carries them.
 */
#include "images/jpeg_tables.hpp"

#include <algorithm>
#include <utility>

namespace duoglance::detail::jpeg {

namespace {

// K.1 and K.2, in natural order.
constexpr std::array<std::uint8_t, 64> kLumaQuantiser = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr std::array<std::uint8_t, 64> kChromaQuantiser = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// A Huffman table as the DHT segment carries it: how many codes of each length 1 to 16, then the
// symbols in order of their codes.
struct HuffmanDefinition {
    // The counts must add up to symbolCount: codesOf walks the symbols by the counts, while
    // headersFor writes symbolCount of them. For luma DC that is 1 + 5 + 6 = 12.
    std::array<std::uint8_t, 16> counts;
    // Points at one of the constant arrays below and owns nothing.
    const std::uint8_t* symbols;
    std::size_t symbolCount;
};

// Shared by both DC tables, which differ only in their code lengths. A symbol is the bit size of a
// DC difference, from 0 for no change to 11.
constexpr std::uint8_t kDcSymbols[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
// K.5
constexpr std::uint8_t kLumaAcSymbols[] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61,
    0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52,
    0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25,
    0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45,
    0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64,
    0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99,
    0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6,
    0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3,
    0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8,
    0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};
// K.6
constexpr std::uint8_t kChromaAcSymbols[] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61,
    0x71, 0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33,
    0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18,
    0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44,
    0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63,
    0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
    0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97,
    0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4,
    0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca,
    0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7,
    0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

// K.3 to K.6
constexpr HuffmanDefinition kLumaDc = {
    {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, kDcSymbols, sizeof kDcSymbols};
constexpr HuffmanDefinition kChromaDc = {
    {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}, kDcSymbols, sizeof kDcSymbols};
// The first fifteen counts add up to 37 and the last is 125, giving 162 symbols: 16 runs times 10
// sizes, plus end of block and the run of 16 zeros.
constexpr HuffmanDefinition kLumaAc = {
    {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d}, kLumaAcSymbols, sizeof kLumaAcSymbols};
constexpr HuffmanDefinition kChromaAc = {
    {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77}, kChromaAcSymbols, sizeof kChromaAcSymbols};

// The canonical codes of annex C: codes of one length count up, and each longer length starts
// from the next code shifted left by one.
CodeTable codesOf(const HuffmanDefinition& definition) {
    // Indexed by symbol, not by code. For luma DC, symbol 0 gets 00; the next code, 1, shifts to
    // 2, so symbols 1 to 5 get 010 to 110; then 7 shifts to 14 and symbol 6 gets 1110.
    CodeTable table{};
    std::uint32_t code = 0;
    std::size_t next = 0;
    for (std::uint32_t length = 1; length <= 16; ++length) {
        for (int k = 0; k < definition.counts[length - 1]; ++k) {
            table[definition.symbols[next++]] = {code++, length};
        }
        // Shifts even after a length without codes, as the next length still has one bit more.
        code <<= 1;
    }
    return table;
}

// The AAN scale factors cos(k pi / 16) sqrt 2 (1 for k = 0), times 2 sqrt 2, as stb spells them.
constexpr float kAanScale[8] = {1.0f * 2.828427125f,         1.387039845f * 2.828427125f,
                                1.306562965f * 2.828427125f, 1.175875602f * 2.828427125f,
                                1.0f * 2.828427125f,         0.785694958f * 2.828427125f,
                                0.541196100f * 2.828427125f, 0.275899379f * 2.828427125f};

}  // namespace

Tables tablesFor(int quality) {
    Tables tables;
    tables.lumaDc = codesOf(kLumaDc);
    tables.chromaDc = codesOf(kChromaDc);
    tables.lumaAc = codesOf(kLumaAc);
    tables.chromaAc = codesOf(kChromaAc);
    // Zero stands for the default of 90. A negative quality is not zero, so it is kept here and
    // ends up as 1 after the clamp.
    quality = quality != 0 ? quality : 90;
    // Colour is halved up to and including quality 90, so also at the default.
    tables.subsample = quality <= 90;
    quality = std::clamp(quality, 1, 100);
    // A percentage applied to the base quantisers: quality 25 gives 200, 50 gives 100, 90 gives 20
    // and 100 gives 0. The clamp before it keeps the division from meeting zero.
    const int scale = quality < 50 ? 5000 / quality : 200 - quality * 2;
    // The inverse of kNaturalOfZigzag, from natural index to sending position: zigzagOf[8] is 2.
    std::array<std::uint8_t, 64> zigzagOf{};
    for (int k = 0; k < 64; ++k) {
        zigzagOf[kNaturalOfZigzag[k]] = static_cast<std::uint8_t>(k);
    }
    for (int k = 0; k < 64; ++k) {
        const auto scaled = [&](int entry) {
            // Rounds to the nearest whole number: at quality 90 an entry of 16 gives (320 + 50) /
            // 100 = 3. The limits matter at both ends: quality 100 scales everything to 0, which
            // would make the divisors infinite, and quality 1 takes 16 to 800, too much for the
            // table's one byte.
            return static_cast<std::uint8_t>(std::clamp((entry * scale + 50) / 100, 1, 255));
        };
        tables.luma[zigzagOf[k]] = scaled(kLumaQuantiser[k]);
        tables.chroma[zigzagOf[k]] = scaled(kChromaQuantiser[k]);
    }
    for (int row = 0; row < 8; ++row) {
        for (int col = 0; col < 8; ++col) {
            const int k = row * 8 + col;
            // Reads the scaled quantiser back through zigzagOf, so the divisor matches what the
            // file states. At DC the two scale factors multiply to about 8, so a quantiser of 3
            // gives about 1/24. The order of the multiplications affects the last bit and so the
            // rounding of coefficients.
            tables.divisors.luma[k] = 1 / (static_cast<float>(tables.luma[zigzagOf[k]]) *
                                           kAanScale[row] * kAanScale[col]);
            tables.divisors.chroma[k] = 1 / (static_cast<float>(tables.chroma[zigzagOf[k]]) *
                                             kAanScale[row] * kAanScale[col]);
        }
    }
    return tables;
}

// The result ends with the scan header, so the entropy-coded data must follow it directly. Width
// and height are written as 16 bits each; above 65535 the higher bits would be lost.
std::vector<std::uint8_t> headersFor(const Tables& tables, int width, int height) {
    std::vector<std::uint8_t> out;
    // The segments add up to 20 + 134 + 19 + 420 + 14 = 607 bytes, so the vector does not have to
    // grow.
    out.reserve(640);  // some 600 bytes
    const auto append = [&](const std::uint8_t* data, std::size_t size) {
        out.insert(out.end(), data, data + size);
    };
    // SOI, and JFIF 1.01 without units, density 1 by 1, no thumbnail
    constexpr std::uint8_t kStart[] = {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F',
                                       0,    1,    1,    0,    0, 1,    0,   1,   0,   0};
    append(kStart, sizeof kStart);
    // DQT: both tables in one segment, luma first
    constexpr std::uint8_t kQuantisers[] = {0xFF, 0xDB, 0, 0x84, 0};
    // The length 0x84 is 132: two bytes for itself and 65 for each table. The last byte of
    // kQuantisers is the luma table's id, 0; the 1 pushed between the tables is the chroma
    // table's.
    append(kQuantisers, sizeof kQuantisers);
    append(tables.luma.data(), 64);
    out.push_back(1);
    append(tables.chroma.data(), 64);
    // SOF0: 8-bit samples, the size, then Y (its sampling, quantiser 0), Cb and Cr (one by one,
    // quantiser 1)
    const auto high = [](int v) { return static_cast<std::uint8_t>(v >> 8); };
    const auto low = [](int v) { return static_cast<std::uint8_t>(v & 0xFF); };
    // The two digits are the blocks across and down in an MCU: 0x22 goes with the four luma blocks
    // of transformMcu420, 0x11 with the single one of transformBlock444.
    const auto sampling = static_cast<std::uint8_t>(tables.subsample ? 0x22 : 0x11);
    const std::uint8_t frame[] = {
        0xFF, 0xC0, 0,        0x11, 8, high(height), low(height), high(width), low(width),
        3,    1,    sampling, 0,    2, 0x11,         1,           3,           0x11,
        1};
    append(frame, sizeof frame);
    // DHT: the four tables in one segment
    constexpr std::uint8_t kHuffman[] = {0xFF, 0xC4, 0x01, 0xA2};
    // The length 0x01A2 is 418: 2 for itself, 4 * 17 for the ids and counts, 2 * 12 DC symbols and
    // 2 * 162 AC symbols. It is a constant, so a definition of another size needs it changed too.
    append(kHuffman, sizeof kHuffman);
    // The high digit is the class, 0 for DC and 1 for AC, and the low digit the table id, 0 for
    // luma and 1 for chroma. The scan header picks tables by these ids: 0 for Y and 0x11 for Cb
    // and Cr.
    const std::pair<std::uint8_t, const HuffmanDefinition*> huffman[] = {
        {0x00, &kLumaDc}, {0x10, &kLumaAc}, {0x01, &kChromaDc}, {0x11, &kChromaAc}};
    for (const auto& [classAndId, definition] : huffman) {
        out.push_back(classAndId);
        append(definition->counts.data(), definition->counts.size());
        append(definition->symbols, definition->symbolCount);
    }
    // SOS: the three components with their tables, coefficients 0 to 63
    constexpr std::uint8_t kScan[] = {0xFF, 0xDA, 0, 0xC, 3, 1, 0, 2, 0x11, 3, 0x11, 0, 0x3F, 0};
    append(kScan, sizeof kScan);
    return out;
}

}  // namespace duoglance::detail::jpeg
