// The formats other libraries decode (WebP, TIFF, AVIF) and GIF, which stb decodes: each small
// file of tests/data/formats against the PNG of the pixels its library's own tool decodes from
// it (scripts/make-format-fixtures), the source picture too where the file is lossless; what the
// headers declare; the refusals' texts; the memory check made from the header.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "front/decode_pair.hpp"
#include "front/memory_budget.hpp"
#include "images/error.hpp"
#include "images/image_file.hpp"
#include "tests/test_support.hpp"

namespace duoglance {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

const fs::path kFormats = fs::path(DUOGLANCE_TEST_DATA) / "formats";

std::string fixture(const std::string& name) {
    return (kFormats / name).string();
}

// The fixture copied under a name with a space, an accent, CJK and an emoji: the decoders are
// handed the path the user gave.
std::string unusualCopy(const TempDir& dir, const std::string& name) {
    std::string copy = dir.file("café 写真 🎨 " + name);
    fs::copy_file(kFormats / name, fs::u8path(copy));
    return copy;
}

// The pixels that differ, 0 for images of one size and the same bytes: a similarity of 100 %.
std::size_t differingPixels(const Image& got, const Image& expected) {
    if (got.width != expected.width || got.height != expected.height) {
        return std::max(got.data.size(), expected.data.size()) + 1;
    }
    std::size_t differing = 0;
    for (std::size_t k = 0; k < got.data.size(); ++k) {
        differing += got.data[k] == expected.data[k] ? 0 : 1;
    }
    return differing;
}

struct Fixture {
    std::string file;
    std::string reference;  // the PNG of the same pixels
    std::string source;     // the picture it was made from, for a lossless file; else empty
};

std::vector<Fixture> fixtures() {
    std::vector<Fixture> rows = {
        {"lossless-rgb.webp", "lossless-rgb.webp.png", "source-rgb.png"},
        {"lossless-rgba.webp", "lossless-rgba.webp.png", "source-rgba.png"},
        {"lossy-rgb.webp", "lossy-rgb.webp.png", ""},
        {"lossy-rgba.webp", "lossy-rgba.webp.png", ""},
        {"palette.gif", "palette.gif.png", ""},
        {"transparent.gif", "transparent.gif.png", ""},
        {"animated.gif", "animated.gif.png", ""},  // the first frame
        {"lossless-rgb.avif", "lossless-rgb.avif.png", "source-rgb.png"},
        {"lossless-rgba.avif", "lossless-rgba.avif.png", "source-rgba.png"},
        {"lossy-rgb.avif", "lossy-rgb.avif.png", ""},
        {"lossy-rgba-10.avif", "lossy-rgba-10.avif.png", ""},
        {"lossy-grey.avif", "lossy-grey.avif.png", ""},
        {"rgb-8-lzw-predictor.tif", "rgb-8-lzw-predictor.tif.png", "source-rgb.png"},
        {"rgba-8-planes.tiff", "rgba-8-planes.tiff.png", "source-rgba.png"},
        {"rgb-16-planes.tiff", "rgb-16-planes.tiff.png", "source-rgb.png"},
        // content that is not its extension's, decoded by what it holds
        {"webp-content.png", "lossless-rgb.webp.png", "source-rgb.png"},
        {"png-content.webp", "source-rgb.png", "source-rgb.png"},
        {"tiff-content.avif", "rgb-8-lzw.tif.png", "source-rgb.png"},
    };
    // Every TIFF variant is lossless: grey and RGB, with and without alpha, 8 and 16 bits,
    // each compression.
    for (const char* kind : {"rgb", "rgba", "grey", "greya"}) {
        for (const char* depth : {"8", "16"}) {
            for (const char* compression : {"none", "lzw", "zip", "packbits"}) {
                const std::string name =
                    std::string(kind) + "-" + depth + "-" + compression + ".tif";
                rows.push_back({name, name + ".png", std::string("source-") + kind + ".png"});
            }
        }
    }
    return rows;
}

TEST(format_fixtures, decode_to_the_pixels_their_own_tools_decode) {
    const TempDir dir;
    for (const Fixture& row : fixtures()) {
        SCOPED_TRACE(row.file);
        const Image got = loadImage(unusualCopy(dir, row.file));
        EXPECT_EQ(differingPixels(got, loadImage(fixture(row.reference))), 0U);
        if (!row.source.empty()) {
            EXPECT_EQ(differingPixels(got, loadImage(fixture(row.source))), 0U);
        }
        if (HasFailure()) {
            savePNGWithAlpha(got,
                             (fs::temp_directory_path() / ("got-" + row.file + ".png")).string());
            return;
        }
    }
}

// Fewer channels come out as stb makes them from the same pixels in a PNG: its luma weights.
TEST(format_fixtures, give_any_channel_count_as_stb_does) {
    for (const char* name : {"lossless-rgba.webp", "greya-16-zip.tif", "lossless-rgba.avif"}) {
        const std::string reference = fixture(std::string(name) + ".png");
        for (int channels = 1; channels <= 4; ++channels) {
            SCOPED_TRACE(std::string(name) + " as " + std::to_string(channels));
            EXPECT_EQ(load(fixture(name), channels).bytes, load(reference, channels).bytes);
        }
    }
}

TEST(format_fixtures, headers_declare_size_channels_and_depth) {
    const struct {
        const char* file;
        std::int32_t channels;
        bool wide;
        int bits;
        bool profile;
    } cases[] = {
        {"lossless-rgb.webp", 3, false, 8, false},  {"lossy-rgba.webp", 4, false, 8, false},
        {"rgb-16-lzw.tif", 3, true, 16, false},     {"greya-8-packbits.tif", 2, false, 8, false},
        {"rgba-8-planes.tiff", 4, false, 8, false}, {"lossy-rgba-10.avif", 4, true, 10, false},
        {"lossy-grey.avif", 1, false, 8, false},    {"lossless-rgb.avif", 3, false, 8, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::optional<ImageHeader> header = readImageHeader(fixture(c.file));
        ASSERT_TRUE(header);
        EXPECT_EQ(header->width, 23);
        EXPECT_EQ(header->height, 17);
        EXPECT_EQ(header->channelsInFile, c.channels);
        EXPECT_EQ(header->wide, c.wide);
        EXPECT_EQ(header->facts.bitsPerChannel, c.bits);
        EXPECT_EQ(header->facts.colourProfile, c.profile);
    }
}

std::string failureOf(const std::string& path) {
    try {
        (void)loadImage(path);
    } catch (const STBIException& e) {
        return e.what();
    }
    return "decoded";
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(fs::u8path(path), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// The first count bytes of a fixture, as a file in dir.
std::string cutShort(const TempDir& dir, const std::string& name, std::size_t count) {
    std::vector<std::uint8_t> bytes = test::readBytes(fixture(name));
    bytes.resize(count);
    std::string path = dir.file("cut 📎 " + name);
    writeBytes(path, bytes);
    return path;
}

TEST(format_refusals, say_what_is_not_decoded) {
    const TempDir dir;
    const std::string supported = " is not supported (grey and RGB, with or without alpha, are)";
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {fixture("refuse-jpeg.tif"),
         "TIFF compression 7 is not supported (uncompressed, LZW, Deflate and PackBits are)"},
        {fixture("refuse-tiled.tif"), "tiled TIFF is not supported (TIFF in strips is)"},
        {fixture("refuse-1-bit.tif"), "TIFF of 1 bit per sample is not supported (8 and 16 are)"},
        {fixture("refuse-float.tif"), "TIFF of 32 bits per sample is not supported (8 and 16 are)"},
        {fixture("refuse-palette.tif"), "TIFF of palette colours" + supported},
        {fixture("refuse-cmyk.tif"), "TIFF of CMYK colours" + supported},
        {fixture("refuse-animated.webp"), "animated WebP is not supported"},
        // the libraries' own texts
        {cutShort(dir, "lossless-rgb.webp", 100), "truncated WebP file"},
        {cutShort(dir, "lossy-rgb.webp", 20), "truncated WebP file"},
        {cutShort(dir, "rgb-8-lzw.tif", 700),
         "TIFFFetchDirectory: Can not read TIFF directory count"},
        {cutShort(dir, "lossy-rgb.avif", 300),
         "Truncated data: Item ID 1 tried to read 287 bytes, but only received 18 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(failureOf(c.path), c.message);
        // A kind refused at once has no header: the pair's memory check lets it through.
        if (c.path.find("refuse-") != std::string::npos) {
            EXPECT_FALSE(readImageHeader(c.path));
        }
    }
}

// A damaged AV1 stream fails with libavif's text, and dav1d's own reports of it, which it would
// write to standard error, go nowhere: the programs' standard error holds their lines only.
TEST(format_refusals, leave_standard_error_to_the_programs) {
    const std::string damaged =
        (fs::path(DUOGLANCE_TEST_DATA) / "fuzz/crashers/avif-dav1d-logs-to-stderr.avif").string();
    testing::internal::CaptureStderr();
    const std::string failure = failureOf(damaged);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(failure, "Decoding of color planes failed: tile->codec->getNextImage() failed");
}

// A TIFF of a few bytes that declares width x height RGB pixels in one uncompressed strip.
std::vector<std::uint8_t> tiffDeclaring(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> bytes = {'I', 'I', 42, 0, 8, 0, 0, 0};
    const auto put16 = [&](std::uint32_t v) {
        bytes.push_back(static_cast<std::uint8_t>(v));
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    const auto put32 = [&](std::uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    // Tag, type (3 SHORT, 4 LONG), count 1, value.
    const std::uint32_t entries[][3] = {{256, 4, width}, {257, 4, height}, {258, 3, 8},
                                        {259, 3, 1},     {262, 3, 2},      {273, 4, 200},
                                        {277, 3, 3},     {278, 4, height}, {279, 4, 3 * width}};
    put16(std::size(entries));
    for (const auto& entry : entries) {
        put16(entry[0]);
        put16(entry[1]);
        put32(1);
        put32(entry[2]);
    }
    put32(0);
    bytes.resize(200 + 3 * width, 0x80);
    return bytes;
}

// A lossless WebP header that declares width x height pixels and holds no more.
std::vector<std::uint8_t> webpDeclaring(std::uint32_t width, std::uint32_t height) {
    const std::uint32_t bits = (width - 1) | ((height - 1) << 14);
    return {'R',
            'I',
            'F',
            'F',
            26,
            0,
            0,
            0,
            'W',
            'E',
            'B',
            'P',
            'V',
            'P',
            '8',
            'L',
            14,
            0,
            0,
            0,
            0x2F,
            static_cast<std::uint8_t>(bits),
            static_cast<std::uint8_t>(bits >> 8),
            static_cast<std::uint8_t>(bits >> 16),
            static_cast<std::uint8_t>(bits >> 24),
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            0};
}

// The memory a pair needs is known from the headers: a pair that does not fit is refused with
// "outofmem" before a pixel is decoded, whatever the format.
TEST(format_memory, a_pair_that_does_not_fit_is_refused_from_its_headers) {
    const TempDir dir;
    const std::string tiffBomb = dir.file("bombe 💣.tif");
    writeBytes(tiffBomb, tiffDeclaring(60000, 60000));
    const std::string webpBomb = dir.file("bombe 💣.webp");
    writeBytes(webpBomb, webpDeclaring(16383, 16383));
    const struct {
        std::string path;
        std::uint64_t usable;
    } cases[] = {
        {tiffBomb, std::uint64_t{4} << 30},    {webpBomb, std::uint64_t{1} << 30},
        {fixture("lossy-rgb.webp"), 1000},     {fixture("rgba-16-zip.tif"), 1000},
        {fixture("lossless-rgba.avif"), 1000}, {fixture("animated.gif"), 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_TRUE(readImageHeader(c.path));
        const DecodedPair pair = decodePair(c.path, c.path, c.usable);
        ASSERT_TRUE(pair.firstError);
        try {
            std::rethrow_exception(pair.firstError);
        } catch (const STBIException& e) {
            EXPECT_STREQ(e.what(), kOutOfMemoryMessage);
        }
        EXPECT_TRUE(pair.first.data.empty());
    }
    // Where the memory is, the declared sizes are checked before a block is taken: stb's limit.
    const std::string tooWide = dir.file("trop large.tif");
    writeBytes(tooWide, tiffDeclaring(std::uint32_t{1} << 25, 1));
    EXPECT_EQ(failureOf(tooWide), "too large");
}

}  // namespace
}  // namespace duoglance
