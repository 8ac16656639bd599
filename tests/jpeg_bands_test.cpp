// stb's JPEG decode with its last step in bands on threads gives stb's own pixels, failures and
// failure texts, on every layout whose rows stb resamples its own way, for any split of the rows.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdio>
#include <string>
#include <vector>

#include "images/file_access.hpp"
#include "images/helper_threads.hpp"
#include "images/image_file.hpp"
#include "images/jpeg_bands.hpp"
#include "tests/test_support.hpp"

namespace duoglance {
namespace {

using detail::File;

// Through the program's own opening: UTF-8 names on every system.
File openFile(const std::string& path) {
    File file = detail::openRegularFile(path);
    EXPECT_TRUE(file) << "cannot open " << path;
    return file;
}

// What plain stb makes of a file: its pixels (none when it fails), size, channels and text.
struct Outcome {
    std::vector<std::uint8_t> pixels;
    bool decoded = false;
    int width = 0;
    int height = 0;
    int channels = 0;
    std::string failure;
};

Outcome plainStb(const std::string& path) {
    const File file = openFile(path);
    Outcome outcome;
    stbi_uc* pixels =
        stbi_load_from_file(file.get(), &outcome.width, &outcome.height, &outcome.channels, 4);
    outcome.decoded = pixels != nullptr;
    if (pixels != nullptr) {
        outcome.pixels.assign(pixels, pixels + std::size_t{4} * outcome.width * outcome.height);
        stbi_image_free(pixels);
    } else {
        outcome.failure = stbi_failure_reason();
    }
    return outcome;
}

Outcome inBands(const std::string& path, int helpers, int rowsPerBand) {
    const File file = openFile(path);
    const auto decoded = detail::decodeJpegInBands(file.get(), helpers, rowsPerBand);
    EXPECT_TRUE(decoded.has_value()) << "not taken for a JPEG";
    Outcome outcome;
    if (!decoded) {
        return outcome;
    }
    outcome.decoded = decoded->pixels != nullptr;
    outcome.width = decoded->width;
    outcome.height = decoded->height;
    outcome.channels = decoded->channelsInFile;
    if (outcome.decoded) {
        const std::uint8_t* pixels = decoded->pixels.get();
        outcome.pixels.assign(pixels, pixels + std::size_t{4} * outcome.width * outcome.height);
    } else {
        outcome.failure = stbi_failure_reason();
    }
    return outcome;
}

void expectSame(const Outcome& got, const Outcome& stb) {
    ASSERT_EQ(got.decoded, stb.decoded) << got.failure << " / " << stb.failure;
    EXPECT_EQ(got.failure, stb.failure);
    if (stb.decoded) {
        EXPECT_EQ(got.width, stb.width);
        EXPECT_EQ(got.height, stb.height);
        EXPECT_EQ(got.channels, stb.channels);
        EXPECT_TRUE(got.pixels == stb.pixels);
    }
}

// Splits of the 141 rows: one band, bands of one and of three rows (so that bands end on every
// phase of a halved chroma row), and as many as threads allow.
struct Split {
    int helpers;
    int rowsPerBand;
};
constexpr Split kSplits[] = {{0, 64}, {1, 1}, {3, 3}, {7, 1}, {2, 64}, {200, 1}};

class JpegLayouts : public testing::TestWithParam<const char*> {};

TEST_P(JpegLayouts, decode_in_bands_to_stbs_pixels) {
    const std::string path = std::string(DUOGLANCE_TEST_DATA) + "/jpeg/" + GetParam() + ".jpg";
    const Outcome stb = plainStb(path);
    ASSERT_TRUE(stb.decoded) << stb.failure;
    for (const Split split : kSplits) {
        SCOPED_TRACE(std::to_string(split.helpers) + " helpers, bands of " +
                     std::to_string(split.rowsPerBand) + " rows");
        expectSame(inBands(path, split.helpers, split.rowsPerBand), stb);
    }
}

INSTANTIATE_TEST_SUITE_P(jpeg_bands, JpegLayouts,
                         testing::Values("sampling-444", "sampling-420", "sampling-422",
                                         "sampling-440", "sampling-411", "progressive-420",
                                         "restarts-420", "grey", "rgb", "cmyk"));

// Damaged files fail, or decode to what they decode to, as they do in stb.
TEST(jpeg_bands, damaged_files_end_as_in_stb) {
    const test::TempDir dir;
    const std::vector<std::uint8_t> whole =
        test::readBytes(std::string(DUOGLANCE_TEST_DATA) + "/jpeg/sampling-420.jpg");
    struct Damage {
        const char* name;
        std::size_t keep;  // bytes kept from the start
        std::size_t flip;  // a byte inverted (past keep: none)
    };
    const Damage damages[] = {
        {"only the start of image", 2, 99999},
        {"cut in the headers", 200, 99999},
        {"cut in the scan", whole.size() / 2, 99999},
        {"cut before the end marker", whole.size() - 2, 99999},
        {"a frame header byte inverted", whole.size(), 160},
        {"a scan byte inverted", whole.size(), whole.size() / 3},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        std::vector<std::uint8_t> bytes(whole.begin(),
                                        whole.begin() + static_cast<std::ptrdiff_t>(damage.keep));
        if (damage.flip < bytes.size()) {
            bytes[damage.flip] = static_cast<std::uint8_t>(~bytes[damage.flip]);
        }
        const std::string path = dir.file(std::string(damage.name) + " 損.jpg");
        test::writeText(path, std::string(bytes.begin(), bytes.end()));
        const Outcome stb = plainStb(path);
        const File file = openFile(path);
        const auto decoded = detail::decodeJpegInBands(file.get(), 3, 1);
        if (!decoded) {
            EXPECT_FALSE(stb.decoded) << "stb decoded what was not taken for a JPEG";
            continue;
        }
        expectSame(inBands(path, 3, 1), stb);
    }
}

TEST(jpeg_bands, other_files_are_left_where_they_were) {
    const test::TempDir dir;
    const std::string path = dir.file("not a jpeg 🖼.png");
    test::writePng(path, test::randomImage(40, 30, 3));
    const File file = openFile(path);
    ASSERT_EQ(std::fseek(file.get(), 5, SEEK_SET), 0);
    EXPECT_FALSE(detail::decodeJpegInBands(file.get(), 3, 1).has_value());
    EXPECT_EQ(std::ftell(file.get()), 5);
}

// Large enough for the bands on threads: loadImage gives stb's pixels with helpers and without.
TEST(jpeg_bands, large_files_load_to_stbs_pixels) {
    const test::TempDir dir;
    const Image picture = test::randomImage(1201, 1037, 4);
    for (const int quality : {90, 95}) {  // 4:2:0 and 4:4:4
        SCOPED_TRACE(quality);
        const std::string path = dir.file("grand é " + std::to_string(quality) + ".jpg");
        test::writeJpg(path, picture, quality);
        const Outcome stb = plainStb(path);
        ASSERT_TRUE(stb.decoded);
        const Image loaded = loadImage(path);
        EXPECT_TRUE(std::equal(stb.pixels.begin(), stb.pixels.end(), loaded.bytes()));
        const NoHelperThreads alone;
        const Image loadedAlone = loadImage(path);
        EXPECT_EQ(loadedAlone, loaded);
    }
}

}  // namespace
}  // namespace duoglance
