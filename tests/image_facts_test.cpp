// What a file's header says beyond its pixels (images/image_facts.hpp), on bytes made here, and
// turning an image upright by its EXIF orientation (engine/orientation.hpp).
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/orientation.hpp"
#include "images/image_facts.hpp"
#include "images/image_file.hpp"
#include "tests/facts_fixtures.hpp"
#include "tests/test_support.hpp"

namespace duoglance {
namespace {

using Bytes = std::vector<std::uint8_t>;

ImageFacts factsOf(const Bytes& bytes) {
    return readImageFacts(bytes.data(), bytes.size());
}

ImageFacts facts(int bits, std::optional<int> orientation = std::nullopt, bool profile = false) {
    return ImageFacts{bits, orientation, profile};
}

Bytes fileBytes(void (*write)(const std::string&, const Image&), const Image& image) {
    const test::TempDir dir;
    write(dir.file("f"), image);
    return test::readBytes(dir.file("f"));
}

Bytes jpegBytes() {
    return fileBytes(
        [](const std::string& path, const Image& image) { test::writeJpg(path, image); },
        test::randomImage(16, 8, 3));
}

Bytes pngBytes() {
    return fileBytes(
        [](const std::string& path, const Image& image) { test::writePng(path, image); },
        test::randomImage(16, 8, 3));
}

// A BMP or TGA header: the bytes given at their offsets, zero elsewhere.
Bytes headerBytes(std::size_t size,
                  std::initializer_list<std::pair<std::size_t, std::uint8_t>> at) {
    Bytes bytes(size, 0);
    for (const auto& [offset, value] : at) {
        bytes[offset] = value;
    }
    return bytes;
}

Bytes bmp16(bool masks) {
    Bytes bmp = headerBytes(70, {{0, 'B'}, {1, 'M'}, {14, 40}, {28, 16}});
    if (masks) {
        bmp[30] = 3;  // BI_BITFIELDS: red 0xF800, green 0x07E0, blue 0x001F (5-6-5)
        bmp[55] = 0xF8;
        bmp[58] = 0xE0;
        bmp[59] = 0x07;
        bmp[62] = 0x1F;
    }
    return bmp;
}

// A 32-bit BMP of BI_BITFIELDS with 10 bits a channel (red 0x3FF00000, green 0x000FFC00, blue
// 0x000003FF), its masks right after the 40-byte header.
Bytes bmp32TenBits() {
    Bytes bmp = headerBytes(70, {{0, 'B'}, {1, 'M'}, {14, 40}, {28, 32}, {30, 3}});
    const std::uint32_t masks[] = {0x3FF00000U, 0x000FFC00U, 0x000003FFU};
    for (std::size_t k = 0; k < 3; ++k) {
        for (std::size_t byte = 0; byte < 4; ++byte) {
            bmp[54 + 4 * k + byte] = static_cast<std::uint8_t>(masks[k] >> (8 * byte));
        }
    }
    return bmp;
}

// The PNG with an iCCP chunk after its pixels, before IEND (the last 12 bytes).
Bytes iccpBeforeIend(const Bytes& png) {
    const Bytes early = test::withPngChunk(png, "iCCP", test::iccpData());
    const std::size_t chunkSize = early.size() - png.size();
    Bytes late(png.begin(), png.end() - 12);
    late.insert(late.end(), early.begin() + 33,
                early.begin() + 33 + static_cast<std::ptrdiff_t>(chunkSize));
    late.insert(late.end(), png.end() - 12, png.end());
    return late;
}

TEST(image_facts, headers_give_depth_orientation_and_profile) {
    const Bytes png = pngBytes();
    const Bytes jpeg = jpegBytes();
    const Bytes wide = test::png16(2, 1, {{1, 2, 3}, {4, 5, 6}});
    Bytes palette = png;
    palette[24] = 4;  // a 4-bit palette: its entries still have 8 bits per channel
    palette[25] = 3;
    const struct {
        const char* name;
        Bytes bytes;
        ImageFacts expected;
    } cases[] = {
        {"8-bit PNG", png, facts(8)},
        {"16-bit PNG", wide, facts(16)},
        {"palette PNG", palette, facts(8)},
        {"PNG with iCCP", test::withPngChunk(png, "iCCP", test::iccpData()), facts(8, {}, true)},
        {"16-bit PNG with iCCP", test::withPngChunk(wide, "iCCP", test::iccpData()),
         facts(16, {}, true)},
        // After the pixels it belongs to no image the decoder shows.
        {"iCCP after IDAT", iccpBeforeIend(png), facts(8)},
        {"JPEG", jpeg, facts(8)},
        {"JPEG, Exif little-endian 6",
         test::withJpegSegment(jpeg, 0xE1, test::exifWithOrientation(6, false)), facts(8, 6)},
        {"JPEG, Exif big-endian 8",
         test::withJpegSegment(jpeg, 0xE1, test::exifWithOrientation(8, true)), facts(8, 8)},
        {"JPEG, Exif 1", test::withJpegSegment(jpeg, 0xE1, test::exifWithOrientation(1, true)),
         facts(8, 1)},
        {"JPEG, Exif 9 is none",
         test::withJpegSegment(jpeg, 0xE1, test::exifWithOrientation(9, false)), facts(8)},
        {"JPEG, Exif 0 is none",
         test::withJpegSegment(jpeg, 0xE1, test::exifWithOrientation(0, true)), facts(8)},
        {"JPEG, Exif without the tag",
         test::withJpegSegment(jpeg, 0xE1, test::exifWithOrientation(std::nullopt, false)),
         facts(8)},
        {"JPEG, ICC profile", test::withJpegSegment(jpeg, 0xE2, test::iccApp2Body()),
         facts(8, {}, true)},
        {"JPEG, both",
         test::withJpegSegment(test::withJpegSegment(jpeg, 0xE2, test::iccApp2Body()), 0xE1,
                               test::exifWithOrientation(3, true)),
         facts(8, 3, true)},
        {"JPEG, APP2 of another kind", test::withJpegSegment(jpeg, 0xE2, {'M', 'P', 'F', 0}),
         facts(8)},
        {"24-bit BMP", headerBytes(54, {{0, 'B'}, {1, 'M'}, {14, 40}, {28, 24}}), facts(8)},
        {"16-bit BMP, 5-5-5", bmp16(false), facts(5)},
        {"16-bit BMP, 5-6-5 masks", bmp16(true), facts(6)},
        {"32-bit BMP, 10-bit masks", bmp32TenBits(), facts(10)},
        {"32-bit BMP", headerBytes(54, {{0, 'B'}, {1, 'M'}, {14, 40}, {28, 32}}), facts(8)},
        {"24-bit TGA", headerBytes(18, {{2, 2}, {16, 24}}), facts(8)},
        {"16-bit TGA, run-length", headerBytes(18, {{2, 10}, {16, 16}}), facts(5)},
        {"TGA mapped to 15-bit entries", headerBytes(18, {{1, 1}, {2, 1}, {7, 15}, {16, 8}}),
         facts(5)},
        {"nothing known", Bytes{'G', 'I', 'F', '8', '9', 'a'}, facts(8)},
        {"no bytes", Bytes{}, facts(8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ImageFacts got = factsOf(c.bytes);
        EXPECT_EQ(got.bitsPerChannel, c.expected.bitsPerChannel);
        EXPECT_EQ(got.orientation, c.expected.orientation);
        EXPECT_EQ(got.colourProfile, c.expected.colourProfile);
    }
}

// An Exif block from outside may lie about every offset and count: each lie is no orientation,
// and nothing is read outside the bytes (the sanitizer builds and the fuzz target see to that).
TEST(image_facts, a_malformed_exif_block_is_no_orientation) {
    const Bytes jpeg = jpegBytes();
    const Bytes good = test::exifWithOrientation(6, false);
    // The block's bytes: the name (6), the TIFF header (8), the count (2), the entry (12).
    const auto changed = [&](std::initializer_list<std::pair<std::size_t, std::uint8_t>> bytes) {
        Bytes body = good;
        for (const auto& [offset, value] : bytes) {
            body[offset] = value;
        }
        return body;
    };
    const struct {
        const char* name;
        Bytes body;
    } cases[] = {
        {"IFD offset past the end", changed({{10, 0xF0}})},
        {"IFD offset at the last byte",
         changed({{10, static_cast<std::uint8_t>(good.size() - 7)}})},
        {"entry count past the end, no tag in reach", changed({{14, 0xFF}, {16, 0x13}})},
        {"the tag as a LONG", changed({{18, 4}})},
        {"two values", changed({{20, 2}})},
        {"neither byte order", changed({{6, 'X'}})},
        {"cut inside the entry", Bytes(good.begin(), good.begin() + 22)},
        {"cut inside the header", Bytes(good.begin(), good.begin() + 9)},
        {"only the name", Bytes(good.begin(), good.begin() + 6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(factsOf(test::withJpegSegment(jpeg, 0xE1, c.body)).orientation, std::nullopt);
    }
}

// Every prefix of each kind of file parses, to the facts its bytes hold so far.
TEST(image_facts, any_prefix_of_a_file_parses) {
    const Bytes files[] = {
        test::withJpegSegment(test::withJpegSegment(jpegBytes(), 0xE2, test::iccApp2Body()), 0xE1,
                              test::exifWithOrientation(6, true)),
        test::withPngChunk(test::png16(2, 2, std::vector<test::WidePixel>(4)), "iCCP",
                           test::iccpData()),
        bmp32TenBits(),
    };
    for (const Bytes& file : files) {
        for (std::size_t size = 0; size <= file.size(); ++size) {
            const ImageFacts got = readImageFacts(file.data(), size);
            EXPECT_GE(got.bitsPerChannel, 1);
            EXPECT_LE(got.bitsPerChannel, 16);
        }
    }
    EXPECT_EQ(readImageFacts(nullptr, 100), ImageFacts{});
}

// The facts reach the header that decoding reads first, and the pixels stay 8 bits of the top.
TEST(image_facts, the_header_carries_them_and_the_pixels_are_the_top_eight_bits) {
    const test::TempDir dir;
    const std::string wide = dir.file("wide 写真 🎨.png");
    test::writeBytes(wide, test::withPngChunk(test::png16(2, 1, {{0x12FF, 0x3400, 0xFF01}, {}}),
                                              "iCCP", test::iccpData()));
    const std::optional<ImageHeader> header = readImageHeader(wide);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->facts, facts(16, {}, true));
    const Image image = loadImage(wide);
    EXPECT_EQ(image.data[0], (Pixel{0x12, 0x34, 0xFF, 255}));
}

// A 3 x 2 image a b c / d e f, turned by each value as EXIF defines it.
TEST(orient_image, each_value_shows_the_stored_pixels_as_exif_defines) {
    Image stored = initImage(3, 2);
    for (std::size_t k = 0; k < 6; ++k) {
        stored.data[k] = Pixel{static_cast<std::uint8_t>('a' + k), 0, 0, 255};
    }
    const struct {
        int orientation;
        std::int32_t width;
        const char* rows;  // row by row
    } cases[] = {
        {1, 3, "abcdef"}, {2, 3, "cbafed"}, {3, 3, "fedcba"}, {4, 3, "defabc"}, {5, 2, "adbecf"},
        {6, 2, "daebfc"}, {7, 2, "fcebda"}, {8, 2, "cfbead"}, {0, 3, "abcdef"}, {9, 3, "abcdef"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        const Image turned = orientImage(stored, c.orientation);
        ASSERT_EQ(turned.width, c.width);
        ASSERT_EQ(turned.height, 6 / c.width);
        std::string rows;
        for (const Pixel& p : turned.data) {
            rows += static_cast<char>(p[0]);
        }
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(turnsImage(c.orientation), c.orientation >= 2 && c.orientation <= 8);
    }
}

}  // namespace
}  // namespace duoglance
