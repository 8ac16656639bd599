// The PNG writer: its files decode, by stb and (where the build has it) by libpng, to exactly the
// pixels it was given, in the colour type asked for, on one thread and on several; each file's
// chunks and zlib stream are whole (CRCs, one stream ending with the right Adler-32 where the
// last IDAT ends); and savePNG, which streams the file, leaves the old file as it was when the
// write fails part way.
#include <gtest/gtest.h>
#include <stb_image.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#ifdef DUOGLANCE_TEST_LIBPNG
#include <png.h>
#endif

#include "images/error.hpp"
#include "images/image_file.hpp"
#include "images/native_path.hpp"
#include "images/png_writer.hpp"
#include "tests/test_support.hpp"
#include "tests/test_system.hpp"

namespace duoglance {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using detail::PngChannels;

enum class Kind { uniform, black, noise, screenshot, photo };

std::uint32_t mixed(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    return x ^ (x >> 16);
}

// Pictures of the kinds a difference file shows: flat areas with sharp edges and text-like
// strokes (a screenshot's), smooth gradients with grain (a photograph's), and the extremes.
Image pictureOf(Kind kind, std::int32_t width, std::int32_t height) {
    Image image = initImage(width, height);
    std::uint8_t* out = image.bytes();
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            const auto n = mixed(static_cast<std::uint32_t>(y * 7919 + x));
            std::uint8_t* p = out + 4 * (static_cast<std::size_t>(y) * width + x);
            switch (kind) {
                case Kind::uniform:
                    p[0] = 200, p[1] = 30, p[2] = 90, p[3] = 140;
                    break;
                case Kind::black:
                    break;
                case Kind::noise:
                    std::memcpy(p, &n, 4);
                    break;
                case Kind::screenshot: {
                    const bool stroke = (x / 3 + y / 5) % 7 == 0 && (y / 40) % 2 == 1;
                    const auto panel =
                        static_cast<std::uint8_t>(((x / 64) * 40 + (y / 48) * 25) & 255);
                    p[0] = stroke ? 20 : panel, p[1] = stroke ? 20 : 240, p[2] = stroke ? 30 : 250;
                    p[3] = x % 97 == 0 ? 128 : 255;
                    break;
                }
                case Kind::photo:
                    p[0] = static_cast<std::uint8_t>(x + (n & 7));
                    p[1] = static_cast<std::uint8_t>(y + ((n >> 3) & 7));
                    p[2] = static_cast<std::uint8_t>((x + y) / 2 + ((n >> 6) & 3));
                    p[3] = static_cast<std::uint8_t>(255 - ((n >> 9) & 15));
                    break;
            }
        }
    }
    return image;
}

// The bytes a decoder should give: the first `channels` of each pixel.
Bytes expectedBytes(const Image& image, int channels) {
    Bytes bytes;
    bytes.reserve(image.data.size() * static_cast<std::size_t>(channels));
    for (std::size_t k = 0; k < image.data.size(); ++k) {
        bytes.insert(bytes.end(), image.bytes() + 4 * k, image.bytes() + 4 * k + channels);
    }
    return bytes;
}

std::uint32_t big32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}

// Checks the chunks (order, CRCs, header) and the zlib stream they carry: inflate checks the
// stream's header and its Adler-32, which must end exactly where the last IDAT does, after
// height rows of one filter byte (0 to 4) and width * channels bytes each.
void expectWholeFile(const Bytes& file, const Image& image, int channels) {
    ASSERT_GE(file.size(), 8U + 25U + 12U);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 8), (Bytes{137, 80, 78, 71, 13, 10, 26, 10}));
    Bytes stream;
    std::vector<std::string> types;
    for (std::size_t at = 8; at + 12 <= file.size();) {
        const std::uint32_t length = big32(&file[at]);
        ASSERT_LE(at + 12 + length, file.size());
        const std::string type(reinterpret_cast<const char*>(&file[at + 4]), 4);
        const auto crc = static_cast<std::uint32_t>(crc32(0, &file[at + 4], length + 4));
        EXPECT_EQ(crc, big32(&file[at + 8 + length])) << type << " at " << at;
        if (type == "IHDR") {
            ASSERT_EQ(length, 13U);
            EXPECT_EQ(big32(&file[at + 8]), static_cast<std::uint32_t>(image.width));
            EXPECT_EQ(big32(&file[at + 12]), static_cast<std::uint32_t>(image.height));
            EXPECT_EQ(Bytes(&file[at + 16], &file[at + 21]),
                      (Bytes{8, static_cast<std::uint8_t>(channels == 4 ? 6 : 2), 0, 0, 0}));
        }
        if (type == "IDAT") {
            stream.insert(stream.end(), &file[at + 8], &file[at + 8 + length]);
        }
        if (types.empty() || types.back() != type) {
            types.push_back(type);
        }
        at += 12 + length;
    }
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    const std::size_t row = 1 + static_cast<std::size_t>(image.width) * channels;
    Bytes raw(row * static_cast<std::size_t>(image.height) + 1);
    z_stream z{};
    ASSERT_EQ(inflateInit(&z), Z_OK);
    z.next_in = stream.data();
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = raw.data();
    z.avail_out = static_cast<uInt>(raw.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END) << (z.msg != nullptr ? z.msg : "");
    EXPECT_EQ(z.avail_in, 0U) << "bytes after the stream's end";
    EXPECT_EQ(z.total_out, raw.size() - 1);
    inflateEnd(&z);
    for (std::int32_t y = 0; y < image.height; ++y) {
        ASSERT_LE(raw[static_cast<std::size_t>(y) * row], 4) << "filter type of row " << y;
    }
}

void expectStbDecodes(const Bytes& file, const Image& image, int channels) {
    int width = 0;
    int height = 0;
    int inFile = 0;
    stbi_uc* pixels = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &width,
                                            &height, &inFile, channels);
    ASSERT_NE(pixels, nullptr) << stbi_failure_reason();
    const Bytes got(pixels, pixels + static_cast<std::size_t>(width) * height * channels);
    stbi_image_free(pixels);
    EXPECT_EQ(width, image.width);
    EXPECT_EQ(height, image.height);
    EXPECT_EQ(inFile, channels);
    EXPECT_TRUE(got == expectedBytes(image, channels)) << "stb decodes other pixels";
}

void expectLibpngDecodes(const Bytes& file, const Image& image, int channels) {
#ifdef DUOGLANCE_TEST_LIBPNG
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_memory(&png, file.data(), file.size()), 0) << png.message;
    EXPECT_EQ(png.format, channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB);
    Bytes got(PNG_IMAGE_SIZE(png));
    ASSERT_NE(png_image_finish_read(&png, nullptr, got.data(), 0, nullptr), 0) << png.message;
    EXPECT_EQ(png.warning_or_error, 0U) << png.message;
    EXPECT_EQ(png.width, static_cast<png_uint_32>(image.width));
    EXPECT_EQ(png.height, static_cast<png_uint_32>(image.height));
    EXPECT_TRUE(got == expectedBytes(image, channels)) << "libpng decodes other pixels";
    png_image_free(&png);
#else
    (void)file, (void)image, (void)channels;
#endif
}

struct RoundTrip {
    const char* name;
    Kind kind;
    std::int32_t width;
    std::int32_t height;
};

class PngRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(PngRoundTrip, decodes_to_the_pixels_given_in_both_colour_types_alike_on_any_threads) {
    const RoundTrip& c = GetParam();
    const Image image = pictureOf(c.kind, c.width, c.height);
    for (const PngChannels channels : {PngChannels::rgb, PngChannels::rgba}) {
        const int count = channels == PngChannels::rgba ? 4 : 3;
        const Bytes alone =
            detail::encodePngBytes(image.bytes(), image.width, image.height, channels, 1);
        for (const int threads : {1, 3, 0}) {
            SCOPED_TRACE(std::to_string(count) + " channels, threads " + std::to_string(threads));
            const Bytes file =
                detail::encodePngBytes(image.bytes(), image.width, image.height, channels, threads);
            // The bytes do not depend on the threads, so that every machine writes the same file.
            EXPECT_TRUE(file == alone) << "other bytes on " << threads << " threads";
            expectWholeFile(file, image, count);
            expectStbDecodes(file, image, count);
            expectLibpngDecodes(file, image, count);
            // Rows that repeat the one above cost next to nothing.
            if (c.kind == Kind::uniform || c.kind == Kind::black) {
                EXPECT_LT(file.size(), 200 + image.byteCount() / 100);
            }
        }
    }
}

// Bands hold about 256 KiB of filtered rows: the larger pictures span several, of rows that
// are no multiple of the band, and the widest rows make bands of one row each.
INSTANTIATE_TEST_SUITE_P(
    pictures, PngRoundTrip,
    testing::Values(RoundTrip{"one_pixel", Kind::noise, 1, 1},
                    RoundTrip{"one_row", Kind::photo, 613, 1},
                    RoundTrip{"one_column", Kind::screenshot, 1, 1777},
                    RoundTrip{"small_noise", Kind::noise, 37, 23},
                    RoundTrip{"uniform_bands", Kind::uniform, 1031, 517},
                    RoundTrip{"black_bands", Kind::black, 1200, 701},
                    RoundTrip{"noise_bands", Kind::noise, 517, 1031},
                    RoundTrip{"screenshot_bands", Kind::screenshot, 1283, 997},
                    RoundTrip{"photo_bands", Kind::photo, 999, 1001},
                    RoundTrip{"rows_wider_than_a_band", Kind::photo, 70001, 9}),
    [](const testing::TestParamInfo<RoundTrip>& row) { return std::string(row.param.name); });

// A sink that fails ends the encoding there, on one thread and on several.
TEST(png_writer, stops_at_the_first_piece_the_sink_refuses) {
    const Image image = pictureOf(Kind::noise, 800, 900);
    for (const int threads : {1, 4}) {
        for (const int refused : {0, 3, 9}) {
            SCOPED_TRACE("threads " + std::to_string(threads) + ", piece " +
                         std::to_string(refused));
            int pieces = 0;
            const bool written = detail::encodePng(
                image.bytes(), image.width, image.height, PngChannels::rgba,
                [&](const std::uint8_t*, std::size_t) { return pieces++ != refused; }, threads);
            EXPECT_FALSE(written);
            EXPECT_EQ(pieces, refused + 1);
        }
    }
}

std::string reasonOfFailedSave(const std::function<void()>& save, const std::string& path) {
    try {
        save();
    } catch (const WriteError& e) {
        EXPECT_EQ(std::string(e.what()), "Failed to write the image to " + path);
        return e.reason();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "other error: " << e.what();
        return {};
    }
    ADD_FAILURE() << "the save did not fail";
    return {};
}

// The file is streamed band by band into a file beside the target: a failure part way, or
// before the first byte, leaves the old file whole and no other file behind.
TEST(save_png, a_failed_streamed_write_keeps_the_old_file_and_leaves_nothing_else) {
    const test::TempDir dir;
    const Image image = pictureOf(Kind::noise, 700, 650);  // about 1.3 MB of PNG, several bands
    struct Case {
        std::string name;
        std::string path;
        std::uint64_t sizeLimit;  // 0: none
        std::string reason;
    };
    std::vector<Case> cases = {
        {"a folder in the way", dir.file("📁 taken.png"), 0, "Is a directory"},
        {"a missing folder", dir.file("nowhere ü/diff.png"), 0, "No such file or directory"},
    };
    if (test::FileSizeLimit::supported()) {
        cases.push_back({"a file-size limit", dir.file("café 差分.png"), 300000, "File too large"});
    }
    fs::create_directory(nativePath(dir.file("📁 taken.png")));
    const std::string old = "the file that was there";
    test::writeText(dir.file("café 差分.png"), old);
    const auto before = test::listing(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool alpha : {false, true}) {
            const auto save = [&] {
                std::optional<test::FileSizeLimit> limit;
                if (c.sizeLimit > 0) {
                    limit.emplace(c.sizeLimit);
                }
                alpha ? savePNGWithAlpha(image, c.path) : savePNG(image, c.path);
            };
            EXPECT_EQ(reasonOfFailedSave(save, c.path), c.reason);
            EXPECT_EQ(test::listing(dir.path()), before);
        }
    }
    const auto kept = test::readBytes(dir.file("café 差分.png"));
    EXPECT_EQ(std::string(kept.begin(), kept.end()), old);
}

// What savePNG and savePNGWithAlpha write loads back as the same pixels, alpha opaque without it.
TEST(save_png, writes_files_that_load_back_as_the_pixels) {
    const test::TempDir dir;
    const Image image = pictureOf(Kind::screenshot, 640, 480);
    Image opaque = image;
    for (Pixel& p : opaque.data) {
        p[3] = 255;
    }
    for (const std::string& name : test::kUnusualNames) {
        SCOPED_TRACE(name);
        savePNG(image, dir.file(name));
        EXPECT_TRUE(loadImage(dir.file(name)) == opaque);
        savePNGWithAlpha(image, dir.file(name));
        EXPECT_TRUE(loadImage(dir.file(name)) == image);
    }
    EXPECT_EQ(test::listing(dir.path()).size(), test::kUnusualNames.size());
}

}  // namespace
}  // namespace duoglance
