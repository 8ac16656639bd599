// The fast PNG path against stb, the oracle: for every file of a table, loadImage gives what stb
// gives (the same pixels, or a refusal with the same text), and the files of the common layouts
// really take the fast path. The files are made here byte by byte, so that each holds exactly
// the chunks and the deflate stream its case names.
#include <gtest/gtest.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "fuzz/differential.hpp"
#include "images/error.hpp"
#include "images/image_file.hpp"
#include "images/inflate.hpp"
#include "images/pixel_buffer.hpp"
#include "images/png_fast.hpp"
#include "images/stb_guards.hpp"
#include "tests/test_support.hpp"

namespace duoglance {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::TempDir;

// --- PNG files by hand ------------------------------------------------------------------------

void put32(Bytes& out, std::uint32_t v) {
    // Highest byte first, the order of PNG's lengths and CRCs and of zlib's checksum.
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}

// Works bit by bit, without a table. 0u - (crc & 1) is all ones if the lowest bit is set and 0
// otherwise, so the polynomial is applied without a branch. The result is inverted at the start
// and at the end, so an earlier result passed as crc is carried on with the next bytes.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
    crc = ~crc;
    for (std::size_t k = 0; k < size; ++k) {
        crc ^= data[k];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
        }
    }
    return ~crc;
}

struct Chunk {
    std::string type;
    Bytes data;
    // If false, the complement of the CRC is written, which is certain to be wrong.
    bool rightCrc = true;
};

// Writes the chunks just as given, in the given order and without any check, so that broken files
// can be made as easily as good ones.
Bytes pngOf(const std::vector<Chunk>& chunks) {
    Bytes png = {137, 80, 78, 71, 13, 10, 26, 10};
    for (const Chunk& chunk : chunks) {
        put32(png, static_cast<std::uint32_t>(chunk.data.size()));
        // Taken after the length: the CRC covers the type and the data, but not the length, which
        // counts the data alone.
        const std::size_t typeAt = png.size();
        png.insert(png.end(), chunk.type.begin(), chunk.type.end());
        png.insert(png.end(), chunk.data.begin(), chunk.data.end());
        const std::uint32_t crc = crc32(&png[typeAt], png.size() - typeAt);
        put32(png, chunk.rightCrc ? crc : ~crc);
    }
    return png;
}

Chunk header(std::uint32_t width, std::uint32_t height, std::uint8_t colourType,
             std::uint8_t depth = 8, std::uint8_t interlace = 0) {
    Chunk chunk{"IHDR", {}};
    put32(chunk.data, width);
    put32(chunk.data, height);
    // The two zeros are the compression and filter methods, for which PNG knows no other value.
    // With them the data has the 13 bytes that a header must have.
    chunk.data.insert(chunk.data.end(), {depth, colourType, 0, 0, interlace});
    return chunk;
}

Chunk end() {
    return {"IEND", {}};
}

// Picks the neighbour nearest to a + b - c; a tie goes to a before b, and to b before c. For a =
// 10, b = 20, c = 12 the estimate is 18 with distances 8, 2 and 6, so the result is 20. It needs
// int, as the estimate can leave the range of a byte.
int paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// The rows of image as a PNG's inflated data: filters[y % size] before each row, the bytes
// filtered as the standard has it (the first byte of each channel of the first pixel, and the
// row above the first, count as 0).
Bytes scanlines(const Image& image, int channels, const std::vector<int>& filters) {
    const std::size_t stride = static_cast<std::size_t>(image.width) * channels;
    Bytes plain(stride * image.height);
    for (std::size_t k = 0; k < image.data.size(); ++k) {
        // A Pixel has four channels; for RGB the copy stops after three and drops alpha.
        std::memcpy(&plain[k * channels], image.data[k].data(), channels);
    }
    Bytes rows;
    for (std::int32_t y = 0; y < image.height; ++y) {
        const int filter = filters[static_cast<std::size_t>(y) % filters.size()];
        rows.push_back(static_cast<std::uint8_t>(filter));
        for (std::size_t i = 0; i < stride; ++i) {
            const std::size_t at = y * stride + i;
            const int x = plain[at];
            // The neighbours are read from the plain bytes and not from the filtered ones, since a
            // decoder has already restored them when it gets to this byte.
            const int a = i >= static_cast<std::size_t>(channels) ? plain[at - channels] : 0;
            const int b = y > 0 ? plain[at - stride] : 0;
            const int c = y > 0 && i >= static_cast<std::size_t>(channels)
                              ? plain[at - stride - channels]
                              : 0;
            const int predicted = filter == 1   ? a
                                  : filter == 2 ? b
                                  : filter == 3 ? (a + b) / 2
                                  : filter == 4 ? paeth(a, b, c)
                                                : 0;
            // The difference wraps modulo 256: 5 with a prediction of 10 is stored as 251. For a
            // filter number above 4 the prediction is 0, so the bytes go out unchanged.
            rows.push_back(static_cast<std::uint8_t>(x - predicted));
        }
    }
    return rows;
}

// a is 1 plus the sum of the bytes and b the sum of all values of a, both modulo 65521. A single
// byte 1 gives a = 2 and b = 2, so the result is 0x00020002.
std::uint32_t adler32(const Bytes& data) {
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (const std::uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

// A zlib stream of stored blocks of at most blockSize bytes.
Bytes zlibStored(const Bytes& raw, std::size_t blockSize = 65535) {
    // The first byte names deflate, and the second makes the pair a multiple of 31: 0x7801 = 30721
    // = 31 * 991.
    Bytes out = {0x78, 0x01};
    std::size_t at = 0;
    do {
        // blockSize must be from 1 to 65535: the length field has 16 bits, and with 0 the loop
        // would not advance. The loop tests at its end, so that empty data still gets its one
        // final block.
        const std::size_t size = std::min(blockSize, raw.size() - at);
        // Bit 0 marks the last block and the block type, stored, is 0. The rest of the byte is
        // padding, as a stored length starts on a byte boundary. The length and its complement
        // follow, lowest byte first.
        out.push_back(at + size == raw.size() ? 1 : 0);
        out.insert(out.end(),
                   {static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8),
                    static_cast<std::uint8_t>(~size), static_cast<std::uint8_t>(~size >> 8)});
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                   raw.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
    } while (at < raw.size());
    put32(out, adler32(raw));
    return out;
}

// One block of the fixed Huffman code, written symbol by symbol.
class FixedBlock {
public:
    FixedBlock() {
        bits(1, 1);  // the last block
        bits(1, 2);  // fixed codes
    }
    void literal(int value) { symbol(value); }
    // A match by its length and distance symbols and extra bits, as written, whatever they mean.
    void match(int lengthSymbol, std::uint32_t lengthExtra, int lengthBits, int distanceSymbol,
               std::uint32_t distanceExtra, int distanceBits) {
        symbol(lengthSymbol);
        bits(lengthExtra, lengthBits);
        // In the fixed code a distance symbol is a plain five-bit number, sent like a Huffman code
        // from its top bit, whereas the extra bits start from the lowest.
        code(static_cast<std::uint32_t>(distanceSymbol), 5);
        bits(distanceExtra, distanceBits);
    }
    // The end of the block, the zlib frame and the checksum of raw (unless left out).
    Bytes zlib(const Bytes& raw, bool withChecksum = true) {
        // Goes into the block itself, so zlib() is for one call, after the last symbol.
        symbol(256);
        Bytes out(2 + bytes_.size());
        out[0] = 0x78;
        out[1] = 0x01;
        std::copy(bytes_.begin(), bytes_.end(), out.begin() + 2);
        // The last byte may be only partly filled; its unused upper bits are still 0.
        if (count_ > 0) {
            out.push_back(static_cast<std::uint8_t>(pending_));
        }
        // raw serves for the checksum alone. Nothing compares it with what the block really
        // inflates to.
        if (withChecksum) {
            put32(out, adler32(raw));
        }
        return out;
    }

private:
    // Fills each byte from its lowest bit up and takes the lowest bit of value first. The two
    // calls of the constructor therefore leave 1, 1, 0, that is pending_ = 3 and count_ = 3.
    void bits(std::uint32_t value, int n) {
        for (int k = 0; k < n; ++k) {
            pending_ |= ((value >> k) & 1) << count_;
            if (++count_ == 8) {
                bytes_.push_back(static_cast<std::uint8_t>(pending_));
                pending_ = 0;
                count_ = 0;
            }
        }
    }
    // Huffman codes go first bit first.
    void code(std::uint32_t value, int n) {
        for (int k = n - 1; k >= 0; --k) {
            bits((value >> k) & 1, 1);
        }
    }
    // The four ranges of the fixed code. No code is the beginning of another: the 8-bit codes end
    // at 0xC7, and the 9-bit ones start at 0x190, twice 0xC8. Symbol 286 becomes 0xC0 + 6 = 0xC6.
    void symbol(int s) {
        if (s < 144) {
            code(0x30 + s, 8);
        } else if (s < 256) {
            code(0x190 + s - 144, 9);
        } else if (s < 280) {
            code(s - 256, 7);
        } else {
            code(0xC0 + s - 280, 8);
        }
    }

    Bytes bytes_;
    std::uint32_t pending_ = 0;
    // How many bits of pending_ are in use, 0 to 7 between calls.
    int count_ = 0;
};

Bytes literals(const Bytes& raw) {
    FixedBlock block;
    for (const std::uint8_t byte : raw) {
        block.literal(byte);
    }
    return block.zlib(raw);
}

Bytes stbPng(const Image& image, int channels) {
    Bytes rgb;
    for (const Pixel& p : image.data) {
        // Keeps the first channels bytes of each pixel, so alpha is dropped for 3 and kept for 4.
        rgb.insert(rgb.end(), p.begin(), p.begin() + channels);
    }
    Bytes png;
    // stb wants a plain function pointer, which a lambda without captures converts to; the vector
    // to fill therefore comes in through context.
    const auto append = [](void* context, void* data, int size) {
        auto* out = static_cast<Bytes*>(context);
        out->insert(out->end(), static_cast<std::uint8_t*>(data),
                    static_cast<std::uint8_t*>(data) + size);
    };
    stbi_write_png_to_func(append, &png, image.width, image.height, channels, rgb.data(),
                           image.width * channels);
    return png;
}

// --- The table --------------------------------------------------------------------------------

struct Case {
    std::string name;
    Bytes png;
    // Checked in both directions: a case left at false fails if the fast path does take the file.
    bool fast = false;  // the fast path must take it
};

// Cuts the stream without regard to its blocks, as a decoder has to join the pieces of all IDAT
// chunks anyway. The last piece may be shorter, and an empty stream gives no chunk.
std::vector<Chunk> dataChunks(const Bytes& zlib, std::size_t size) {
    std::vector<Chunk> chunks;
    for (std::size_t at = 0; at < zlib.size(); at += size) {
        chunks.push_back({"IDAT", Bytes(zlib.begin() + static_cast<std::ptrdiff_t>(at),
                                        zlib.begin() + static_cast<std::ptrdiff_t>(
                                                           std::min(at + size, zlib.size())))});
    }
    return chunks;
}

Bytes simplePng(std::uint32_t width, std::uint32_t height, std::uint8_t colourType,
                const Bytes& zlib) {
    return pngOf({header(width, height, colourType), {"IDAT", zlib}, end()});
}

std::vector<Case> cases() {
    std::vector<Case> all;
    const Image noise = test::randomImage(13, 7, 5);
    const Image tiny = test::randomImage(1, 1, 6);
    const std::vector<int> mixed = {0, 1, 2, 3, 4, 4, 3, 2, 1};

    // Files the fast path takes, all with stb's pixels.
    for (const int channels : {3, 4}) {
        const std::uint8_t colour = channels == 3 ? 2 : 6;
        const std::string kind = channels == 3 ? "rgb" : "rgba";
        for (const int filter : {0, 1, 2, 3, 4}) {
            all.push_back(
                {kind + " rows filtered " + std::to_string(filter),
                 simplePng(13, 7, colour, zlibStored(scanlines(noise, channels, {filter}))), true});
        }
        all.push_back({kind + " 1x1",
                       simplePng(1, 1, colour, literals(scanlines(tiny, channels, {4}))), true});
        all.push_back(
            {kind + " by stb_image_write", stbPng(test::randomImage(37, 21, 8), channels), true});
        all.push_back({kind + " fixed codes, mixed filters",
                       simplePng(13, 7, colour, literals(scanlines(noise, channels, mixed))),
                       true});
        all.push_back({kind + " with a stb-written grey band",
                       stbPng(test::uniformImage(61, 40, {90, 90, 90, 200}), channels), true});
        // Paeth rows alone, in pairs and in longer runs among the other filters, at widths
        // below, at and past the vectors' four pixels and two-row lag.
        const std::vector<std::vector<int>> paethRuns = {
            {4}, {4, 4, 0}, {4, 1, 4, 4, 4, 2}, {3, 4, 4, 2, 4}, {4, 4, 4, 0, 1, 2, 3}};
        for (const int width : {1, 2, 3, 4, 5, 7, 8, 9, 17, 33}) {
            for (std::size_t k = 0; k < paethRuns.size(); ++k) {
                const Image picture =
                    test::randomImage(width, 9, static_cast<std::uint32_t>(20 + width + k));
                all.push_back(
                    {kind + " width " + std::to_string(width) + ", Paeth runs " + std::to_string(k),
                     simplePng(static_cast<std::uint32_t>(width), 9, colour,
                               zlibStored(scanlines(picture, channels, paethRuns[k]))),
                     true});
            }
        }
    }
    const Bytes rows = scanlines(noise, 3, mixed);
    const Bytes stored = zlibStored(rows, 17);
    {
        std::vector<Chunk> chunks = {header(13, 7, 2), {"IDAT", {}}};  // an empty first IDAT
        for (Chunk& chunk : dataChunks(stored, 5)) {
            chunks.push_back(std::move(chunk));
            chunks.push_back({"tEXt", {'h', 'i'}});
            chunks.push_back({"IDAT", {}});
        }
        chunks.push_back(end());
        all.push_back(
            {"IDAT in many pieces, empty and between ancillary chunks", pngOf(chunks), true});
    }
    {
        std::vector<Chunk> chunks = {header(13, 7, 2), {"PLTE", {1, 2, 3, 4, 5, 6}}};
        for (Chunk& chunk : dataChunks(stored, 40)) {
            chunk.rightCrc = false;
            chunks.push_back(std::move(chunk));
        }
        chunks.push_back({"IEND", {'x'}, false});
        Bytes png = pngOf(chunks);
        png.insert(png.end(), {'t', 'r', 'a', 'i', 'l'});
        all.push_back({"wrong CRCs, a palette, IEND with data and bytes after it", png, true});
    }
    {
        Bytes zlib = zlibStored(rows);
        zlib.insert(zlib.end(), {9, 9, 9, 9, 9});
        all.push_back({"bytes after the zlib stream", simplePng(13, 7, 2, zlib), true});
        zlib = zlibStored(rows);
        zlib.back() ^= 0x55;
        all.push_back({"a wrong Adler-32", simplePng(13, 7, 2, zlib), true});
    }
    {
        // Length symbols 286 and 287 copy nothing to stb; distance symbols 30 and 31 are a
        // distance of 0, zero bytes.
        const Image black = test::uniformImage(6, 2, {0, 0, 0, 255});
        const Bytes zeros = scanlines(black, 3, {0});
        FixedBlock block;
        block.literal(0);
        block.match(286, 0, 0, 0, 0, 0);
        block.literal(0);
        block.match(287, 0, 0, 1, 0, 0);
        block.match(258, 0, 0, 30, 0, 0);  // four bytes of distance 0
        block.match(261, 0, 0, 31, 0, 0);  // seven more
        block.literal(0);
        block.match(265, 1, 1, 0, 0, 0);  // 12 bytes, distance 1
        for (std::size_t k = 2 + 4 + 7 + 1 + 12; k < zeros.size(); ++k) {
            block.literal(0);
        }
        all.push_back({"length symbols 286, 287 and distance symbols 30, 31",
                       simplePng(6, 2, 2, block.zlib(zeros)), true});
    }

    // Files stb decodes its own way or refuses: the fast path leaves them to stb.
    const Bytes good = zlibStored(rows);
    const auto withChunk = [&](Chunk extra) {
        return pngOf({header(13, 7, 2), std::move(extra), {"IDAT", good}, end()});
    };
    all.push_back({"tRNS on RGB", withChunk({"tRNS", {0, 1, 0, 2, 0, 3}})});
    all.push_back(
        {"Apple's CgBI", pngOf({{"CgBI", {1, 2, 3, 4}}, header(13, 7, 2), {"IDAT", good}, end()})});
    all.push_back({"an unknown critical chunk", withChunk({"ABCD", {1}})});
    all.push_back({"a bad palette", withChunk({"PLTE", {1, 2}})});
    all.push_back({"two headers", withChunk(header(13, 7, 2))});
    all.push_back({"a chunk before the header",
                   pngOf({{"tEXt", {}}, header(13, 7, 2), {"IDAT", good}, end()})});
    all.push_back({"no IDAT", pngOf({header(13, 7, 2), end()})});
    all.push_back({"only empty IDAT", pngOf({header(13, 7, 2), {"IDAT", {}}, end()})});
    all.push_back({"zero width", simplePng(0, 7, 2, good)});
    all.push_back({"too large", simplePng(1u << 15, 1u << 15, 2, good)});
    all.push_back({"header of 12 bytes", [&] {
                       Chunk short_ = header(13, 7, 2);
                       short_.data.pop_back();
                       return pngOf({short_, {"IDAT", good}, end()});
                   }()});
    all.push_back({"16 bits", pngOf({header(13, 7, 2, 16),
                                     {"IDAT", zlibStored(Bytes(std::size_t{7} * (1 + 13 * 6), 0))},
                                     end()})});
    all.push_back({"interlaced", pngOf({header(13, 7, 2, 8, 1), {"IDAT", good}, end()})});
    all.push_back({"filter type 5", simplePng(13, 7, 2, zlibStored([&] {
                                                  Bytes bad = rows;
                                                  bad[std::size_t{2} * (1 + 13 * 3)] = 5;
                                                  return bad;
                                              }()))});
    // Each past the checks before it: (first * 256 + second) % 31 == 0 but for the first.
    for (const auto& [name, first, second] :
         {std::tuple{"zlib header check", 0x78, 0x02}, std::tuple{"preset dictionary", 0x78, 0x3F},
          std::tuple{"not deflate", 0x77, 0x09}}) {
        Bytes zlib = good;
        zlib[0] = static_cast<std::uint8_t>(first);
        zlib[1] = static_cast<std::uint8_t>(second);
        all.push_back({name, simplePng(13, 7, 2, zlib)});
    }
    all.push_back({"too few bytes inflated", simplePng(13, 8, 2, good)});
    all.push_back({"more bytes inflated than needed", simplePng(13, 6, 2, good)});
    all.push_back({"two bytes of zlib", simplePng(13, 7, 2, {0x78, 0x01})});
    {
        const Bytes png = simplePng(13, 7, 2, good);
        for (const std::size_t cut :
             {std::size_t{8}, std::size_t{20}, png.size() / 2, png.size() - 12, png.size() - 5}) {
            all.push_back({"cut after " + std::to_string(cut) + " bytes",
                           Bytes(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(cut))});
        }
        Bytes longer = pngOf({header(13, 7, 2), {"IDAT", good}});
        longer.insert(longer.end(), {0, 0, 0, 0});  // a chunk type cut short, no IEND
        all.push_back({"no IEND", longer});
    }
    {
        // The final block ends where the data does, or a byte before: stb may or may not take it.
        FixedBlock block;
        for (const std::uint8_t byte : rows) {
            block.literal(byte);
        }
        const Bytes bare = block.zlib(rows, false);
        all.push_back({"no Adler-32", simplePng(13, 7, 2, bare)});
        Bytes oneMore = bare;
        oneMore.push_back(0);
        all.push_back({"one byte of Adler-32", simplePng(13, 7, 2, oneMore)});
    }
    {
        FixedBlock block;
        block.literal(0);
        block.match(257, 0, 0, 3, 0, 0);  // distance 4 with one byte written
        all.push_back({"a distance too far back", simplePng(13, 7, 2, block.zlib(rows))});
    }
    return all;
}

bool takesFastPath(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    const bool fast = detail::decodeCommonPng(file).has_value();
    (void)std::fclose(file);  // read only: nothing to lose
    return fast;
}

// Whether the fast path's answer, told without the pixels, is yes; the file is left at its start.
bool toldFast(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    const bool fast = detail::commonPngDecodes(file);
    const bool rewound = std::ftell(file) == 0;
    (void)std::fclose(file);  // read only: nothing to lose
    EXPECT_TRUE(rewound);
    return fast;
}

TEST(png_fast_path, every_file_decodes_as_stb_decodes_it) {
    const TempDir dir;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("case.png");
        test::writeText(path, std::string(c.png.begin(), c.png.end()));
        EXPECT_EQ(fuzz::pngDifference(path), std::nullopt);
        EXPECT_EQ(takesFastPath(path), c.fast);
        EXPECT_EQ(toldFast(path), c.fast);
    }
}

// Every row alike: the rows above are matched a whole stride back.
Image repeatedRows(std::int32_t width, std::int32_t height, unsigned seed) {
    const Image row = test::randomImage(width, 1, seed);
    Image image = initImage(width, height);
    for (std::int32_t y = 0; y < height; ++y) {
        std::copy(row.data.begin(), row.data.end(),
                  image.data.begin() + static_cast<std::ptrdiff_t>(y) * width);
    }
    return image;
}

// Files whose rows are many times the window the answer without pixels is made in
// (kInflateWindow): matches reach back across its slides, stored blocks cross them, and a fault
// far into the rows is still found.
TEST(png_fast_path, answers_without_pixels_as_it_decodes_past_its_window) {
    const TempDir dir;
    const Image noise = test::randomImage(700, 300, 11);
    // A stride of 32001 bytes: each row matched from almost as far back as deflate reaches.
    const Image far = repeatedRows(8000, 40, 12);
    Bytes rows = scanlines(noise, 3, {0, 1, 2, 3, 4});
    Bytes badFilter = rows;
    badFilter[static_cast<std::size_t>(280) * (700 * 3 + 1)] = 5;
    Bytes longer = rows;
    longer.push_back(0);
    const Bytes shorter(rows.begin(), rows.end() - 1);
    const Bytes windowful(rows.begin(),
                          rows.begin() + static_cast<std::ptrdiff_t>(detail::kInflateWindow));
    Bytes cut = stbPng(noise, 4);
    const struct {
        std::string name;
        Bytes png;
        bool decodes;
    } cases[] = {
        {"rgba noise by stb_image_write", stbPng(noise, 4), true},
        {"rgba rows repeated a stride of 32001 bytes back", stbPng(far, 4), true},
        {"rgb rows repeated", stbPng(repeatedRows(900, 500, 13), 3), true},
        {"stored blocks", simplePng(700, 300, 2, zlibStored(rows)), true},
        {"stored blocks of 1000 bytes", simplePng(700, 300, 2, zlibStored(rows, 1000)), true},
        {"fixed codes, literals only", simplePng(700, 300, 2, literals(rows)), true},
        {"filter type 5 in row 280", simplePng(700, 300, 2, zlibStored(badFilter)), false},
        {"a byte more than the rows", simplePng(700, 300, 2, zlibStored(longer)), false},
        {"a byte less than the rows", simplePng(700, 300, 2, zlibStored(shorter)), false},
        {"stored blocks ending where the window does, short of the rows",
         simplePng(700, 300, 2, zlibStored(windowful)), false},
        {"cut a thousand bytes short", Bytes(cut.begin(), cut.end() - 1000), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // stb's own fopen, the oracle's, reads narrow names as the system's code page on Windows.
        const std::string path = dir.file("large case.png");
        test::writeText(path, std::string(c.png.begin(), c.png.end()));
        EXPECT_EQ(fuzz::pngDifference(path), std::nullopt);
        EXPECT_EQ(takesFastPath(path), c.decodes);
        EXPECT_EQ(toldFast(path), c.decodes);
        EXPECT_EQ(decodableHeader(path).has_value(), c.decodes);
    }
}

// Folder mode on several threads keeps freed blocks, and the compressed bytes then come from
// the heap instead of pages of their own: the pixels and refusals stay stb's.
TEST(png_fast_path, decodes_as_stb_while_freed_blocks_are_kept) {
    const TempDir dir;
    keepFreedImageBlocks(std::size_t{64} << 20);
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // The oracle opens it with fopen, which takes no other than ASCII names on every system.
        const std::string path = dir.file("kept blocks.png");
        test::writeText(path, std::string(c.png.begin(), c.png.end()));
        EXPECT_EQ(fuzz::pngDifference(path), std::nullopt);
        EXPECT_EQ(takesFastPath(path), c.fast);
    }
    keepFreedImageBlocks(0);
}

// stb copies an IDAT chunk into no buffer while no IDAT byte came before it. A file with no byte
// after such a chunk is refused before stb sees it, with the text stb would end with; one whose
// bytes follow decodes. A failure stb gives no text reads "corrupt image", never an empty one.
TEST(png_guards, files_without_idat_bytes_are_refused_before_stb) {
    const TempDir dir;
    const Image noise = test::randomImage(4, 4, 9);
    const Bytes grey = zlibStored(scanlines(noise, 1, {0}));
    const Chunk palette{"PLTE", {0, 0, 0, 255, 255, 255}};
    const struct {
        std::string name;
        Bytes png;
        std::string guard;  // the guard's refusal, empty when it lets the file through
        std::string load;   // loadImage's refusal, empty when the file decodes
    } cases[] = {
        {"only an empty IDAT", pngOf({header(4, 4, 6), {"IDAT", {}}, end()}), "no IDAT", "no IDAT"},
        {"two empty IDATs of a palette image",
         pngOf({header(4, 4, 3), palette, {"IDAT", {}}, {"tEXt", {'h', 'i'}}, {"IDAT", {}}, end()}),
         "no IDAT", "no IDAT"},
        {"an empty IDAT and the end of the file", pngOf({header(4, 4, 0), {"IDAT", {}}}), "no IDAT",
         "no IDAT"},
        {"an empty IDAT before the bytes",
         pngOf({header(4, 4, 0), {"IDAT", {}}, {"IDAT", grey}, end()}), "", ""},
        // stb refuses these itself before any copy.
        {"an empty IDAT of a palette image without PLTE",
         pngOf({header(4, 4, 3), {"IDAT", {}}, end()}), "", "no PLTE"},
        {"no IDAT", pngOf({header(4, 4, 0), end()}), "", "no IDAT"},
        {"a chunk whose type is NUL bytes",
         pngOf({header(4, 4, 0), {std::string(4, '\0'), {}}, {"IDAT", grey}, end()}), "",
         "corrupt image"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("case.png");
        test::writeText(path, std::string(c.png.begin(), c.png.end()));
        std::FILE* file = std::fopen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        std::string guard;
        try {
            detail::refuseWhatStbCannotDecode(file, 4);
        } catch (const STBIException& e) {
            guard = e.what();
        }
        const bool rewound = std::ftell(file) == 0;
        (void)std::fclose(file);  // read only: nothing to lose
        EXPECT_EQ(guard, c.guard);
        EXPECT_TRUE(rewound);
        std::string load;
        try {
            const Image image = loadImage(path);
            EXPECT_EQ(image.width, 4);
        } catch (const STBIException& e) {
            load = e.what();
        }
        EXPECT_EQ(load, c.load);
    }
}

// Stored blocks of sizes drawn at random, over rows cut at random lengths: block and stream ends
// fall anywhere about the window's slides, and the answer without pixels is the decode's.
TEST(png_fast_path, answers_without_pixels_as_it_decodes_wherever_blocks_end) {
    const TempDir dir;
    const Bytes rows = scanlines(test::randomImage(500, 200, 14), 3, {0, 2, 4});
    std::mt19937 random(2027);
    for (int round = 0; round < 40; ++round) {
        const std::size_t blockSize = std::uniform_int_distribution<std::size_t>(1, 65535)(random);
        // Half the rounds keep every byte, the others end anywhere past the first window.
        const std::size_t kept = round % 2 == 0
                                     ? rows.size()
                                     : std::uniform_int_distribution<std::size_t>(
                                           detail::kInflateWindow - 4096, rows.size())(random);
        SCOPED_TRACE("blocks of " + std::to_string(blockSize) + ", " + std::to_string(kept) +
                     " bytes of rows");
        const Bytes png = simplePng(
            500, 200, 2,
            zlibStored(Bytes(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(kept)),
                       blockSize));
        const std::string path = dir.file("random case.png");
        test::writeText(path, std::string(png.begin(), png.end()));
        EXPECT_EQ(toldFast(path), kept == rows.size());
        EXPECT_EQ(takesFastPath(path), kept == rows.size());
    }
}

// Files written by ImageMagick (libpng, dynamic Huffman codes) and the like, kept as fuzz seeds.
TEST(png_fast_path, takes_the_seed_files_of_its_layouts) {
    const std::string load = std::string(DUOGLANCE_TEST_DATA) + "/fuzz/load/";
    for (const char* name : {"seed-rgb.png", "seed-rgba.png"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(takesFastPath(load + name));
        EXPECT_EQ(fuzz::pngDifference(load + name), std::nullopt);
    }
    for (const char* name : {"seed-interlaced.png", "seed-rgb16.png", "seed-palette-trns.png",
                             "seed-grey-alpha.png"}) {
        SCOPED_TRACE(name);
        // Only the path is checked for these: their layouts, such as interlaced rows or 16 bits,
        // have to be left to stb.
        EXPECT_FALSE(takesFastPath(load + name));
    }
}

}  // namespace
}  // namespace duoglance
