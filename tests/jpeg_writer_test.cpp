// Our JPEG encoder against stb_image_write's, the oracle: the same bytes for every picture of a
// table of contents, sizes and qualities, on one thread and on several. A mismatch leaves both
// files in the test's working folder.
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/difference.hpp"
#include "engine/figures.hpp"
#include "engine/picture_style.hpp"
#include "front/compare_images.hpp"
#include "images/error.hpp"
#include "images/helper_threads.hpp"
#include "images/image.hpp"
#include "images/image_file.hpp"
#include "images/jpeg_writer.hpp"
#include "tests/test_support.hpp"

namespace duoglance {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> stbJpeg(const Image& image, int quality) {
    std::vector<std::uint8_t> bytes;
    const auto append = [](void* context, void* data, int size) {
        auto* out = static_cast<std::vector<std::uint8_t>*>(context);
        const auto* from = static_cast<const std::uint8_t*>(data);
        out->insert(out->end(), from, from + size);
    };
    stbi_write_jpg_to_func(append, &bytes, image.width, image.height, 4, image.bytes(), quality);
    return bytes;
}

void keep(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(fs::current_path() / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

Image drawn(std::int32_t width, std::int32_t height,
            const std::function<Pixel(std::int32_t, std::int32_t)>& colour) {
    Image image = initImage(width, height);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            image.data[static_cast<std::size_t>(y) * width + x] = colour(x, y);
        }
    }
    return image;
}

std::uint8_t wrapped(double v) {
    return static_cast<std::uint8_t>(std::lround(std::fmod(std::abs(v), 256.0)));
}

struct Picture {
    std::string name;
    Image image;
};

// Contents that reach every branch: blocks of one colour (skipped), noise in every coefficient,
// smooth gradients, hard edges that leave long zero runs, values at both ends of the range, and
// sizes that are and are not multiples of 8 and 16.
std::vector<Picture> pictures() {
    std::vector<Picture> all;
    const struct {
        std::int32_t width, height;
    } sizes[] = {{1, 1}, {1, 9}, {9, 1}, {7, 5}, {8, 8}, {16, 16}, {17, 33}, {63, 31}, {100, 3}};
    for (const auto& s : sizes) {
        const std::string size = std::to_string(s.width) + "x" + std::to_string(s.height);
        all.push_back({"black-" + size, test::uniformImage(s.width, s.height, {0, 0, 0, 0})});
        all.push_back({"white-" + size, test::uniformImage(s.width, s.height, {255, 255, 255, 9})});
        all.push_back(
            {"orange-" + size, test::uniformImage(s.width, s.height, {250, 128, 3, 255})});
        all.push_back({"noise-" + size, test::randomImage(s.width, s.height, 7)});
        all.push_back(
            {"gradient-" + size, drawn(s.width, s.height, [](int x, int y) {
                 return Pixel{wrapped(x * 9.5), wrapped(y * 7.25), wrapped((x + y) * 3.0), 255};
             })});
        all.push_back(
            {"stripes-" + size, drawn(s.width, s.height, [](int x, int y) {
                 return (x / 3 + y) % 2 == 0 ? Pixel{255, 255, 255, 255} : Pixel{0, 0, 0, 255};
             })});
    }
    // Large enough to be coded on several threads: a difference image, mostly black, with a few
    // changed regions, and a noisy one where nothing is of one colour.
    std::mt19937 random(3);
    const auto below = [&](std::uint32_t bound) {
        return static_cast<std::uint8_t>(random() % bound);
    };
    all.push_back(
        {"difference-640x480", drawn(640, 480, [&](int x, int y) {
             const bool changed = (x > 200 && x < 260 && y > 100 && y < 300) || (x + y) % 97 == 0;
             return changed ? Pixel{below(256), 40, wrapped(x), 255} : Pixel{0, 0, 0, 255};
         })});
    all.push_back({"grain-517x389", drawn(517, 389, [&](int, int) {
                       return Pixel{below(9), below(9), below(9), 0};
                   })});
    return all;
}

TEST(jpeg_writer, gives_stb_bytes_for_every_picture_and_quality) {
    // 95 is what the program writes; 90 and below subsample the colour; 0 means 90; the rest are
    // clamped, and 100 sends values the standard's tables have no code for.
    const int qualities[] = {95, 100, 91, 90, 50, 1, 0, -7, 130};
    for (const Picture& picture : pictures()) {
        for (const int quality : qualities) {
            const std::vector<std::uint8_t> expected = stbJpeg(picture.image, quality);
            for (const int threads : {1, 3}) {
                SCOPED_TRACE(picture.name + " quality " + std::to_string(quality) + ", " +
                             std::to_string(threads) + " thread(s)");
                const std::vector<std::uint8_t> got =
                    detail::encodeJpeg(picture.image.bytes(), picture.image.width,
                                       picture.image.height, quality, threads);
                if (got != expected) {
                    const std::string stem =
                        "jpeg_writer_test-" + picture.name + "-q" + std::to_string(quality);
                    keep(stem + "-ours.jpg", got);
                    keep(stem + "-stb.jpg", expected);
                    ADD_FAILURE() << "other bytes than stb's; both kept as " << stem << "-*.jpg";
                }
            }
        }
    }
}

// The whole way the program goes: the sample pair decoded, its difference made and written by
// saveJPG, which must hold stb's bytes for that difference.
TEST(jpeg_writer, the_sample_difference_file_holds_stb_bytes) {
    const std::string samples = std::string(DUOGLANCE_SOURCE_DIR) + "/samples/";
    const Image first = loadImage(samples + "scene.png");
    const Image difference = diffImage(first, loadImage(samples + "scene-edited.png"));
    const test::TempDir dir;
    saveJPG(difference, dir.file("diff.jpg"), 95);
    EXPECT_EQ(test::readBytes(dir.file("diff.jpg")), stbJpeg(difference, 95));
}

// The difference read from both images, never made: stb's bytes for diffImage's picture, whether
// the second is the first edited, the first itself, or holds more pixels than the first (as
// diffImage allows), on one thread or several.
TEST(jpeg_writer, differences_encoded_from_both_images_hold_stb_bytes) {
    for (const Picture& picture : pictures()) {
        const Image& first = picture.image;
        Image edited = first;
        for (std::size_t k = 0; k < edited.data.size(); k += 7) {
            edited.data[k] =
                Pixel{wrapped(static_cast<double>(k) * 0.37), 0, 255, static_cast<std::uint8_t>(k)};
        }
        Image longer = initImage(first.width, first.height + 2);
        std::copy(edited.data.begin(), edited.data.end(), longer.data.begin());
        const struct {
            const char* name;
            const Image& second;
        } seconds[] = {{"edited", edited}, {"itself", first}, {"longer", longer}};
        for (const auto& second : seconds) {
            for (const int quality : {95, 90}) {
                const std::vector<std::uint8_t> expected =
                    stbJpeg(diffImage(first, second.second), quality);
                for (const int threads : {1, 3, 8}) {
                    SCOPED_TRACE(picture.name + " less " + second.name + ", quality " +
                                 std::to_string(quality) + ", " + std::to_string(threads) +
                                 " thread(s)");
                    EXPECT_TRUE(detail::encodeJpegOfDifference(first.bytes(), second.second.bytes(),
                                                               first.width, first.height, quality,
                                                               threads) == expected);
                }
            }
        }
    }
}

// encodeDifferenceJPG refuses what diffImage and saveJPG refuse, before encoding, with their
// kinds; saveEncodedJPG writes its bytes as saveJPG writes its own.
TEST(jpeg_writer, encoded_differences_fail_and_save_as_saved_pictures_do) {
    const test::TempDir dir;
    const std::string path = dir.file("diff é 差 🖼.jpg");
    const Image first = test::randomImage(31, 17, 5);
    const Image second = test::randomImage(31, 17, 6);
    saveEncodedJPG(encodeDifferenceJPG(first, second, path, 95), path);
    EXPECT_EQ(test::readBytes(path), stbJpeg(diffImage(first, second), 95));
    const Image wide = initImage(65536, 1);
    const Image shorter = test::randomImage(31, 16, 6);
    EXPECT_THROW((void)encodeDifferenceJPG(first, Image{}, path, 95), IndexError);
    EXPECT_THROW((void)encodeDifferenceJPG(first, shorter, path, 95), IndexError);
    EXPECT_THROW((void)encodeDifferenceJPG(Image{}, Image{}, path, 95), IndexError);
    EXPECT_THROW((void)encodeDifferenceJPG(wide, wide, path, 95), IOError);
    EXPECT_THROW((void)encodeDifferenceJPG(first, second, "", 95), IOError);
    EXPECT_THROW(saveEncodedJPG({1, 2, 3}, dir.file("missing folder/diff.jpg")), IOError);
}

// The abs JPEG of a run: the file saveJPG writes of diffImage, whether it is encoded from both
// images beside the figures on a helper thread (a difference whose blocks vary) or made after
// them (a mostly black one, equal images, no helper threads), measured or not.
TEST(jpeg_writer, compared_pairs_write_the_difference_as_saveJPG_does) {
    const test::TempDir dir;
    const Image first = test::randomImage(700, 500, 11);
    Image everywhere = first;
    for (std::size_t k = 0; k < everywhere.data.size(); k += 13) {
        everywhere.data[k] = Pixel{1, 2, 3, 4};
    }
    Image spot = first;
    constexpr std::size_t kWidth = 700;
    for (std::size_t k = 100 * kWidth; k < 110 * kWidth; k += 3) {
        spot.data[k] = Pixel{9, 8, 7, 255};
    }
    ComparisonSettings measured;
    measured.measures = MeasureOptions{};
    const struct {
        const char* name;
        const Image& second;
    } seconds[] = {{"changed everywhere", everywhere}, {"a changed spot", spot}, {"equal", first}};
    for (const bool helpers : {true, false}) {
        for (const bool measure : {true, false}) {
            for (const auto& second : seconds) {
                SCOPED_TRACE(std::string(helpers ? "with" : "without") + " helper threads, " +
                             (measure ? "measured, " : "ratio only, ") + second.name);
                std::optional<NoHelperThreads> alone;
                if (!helpers) {
                    alone.emplace();
                }
                const std::string path = dir.file("diff 差.jpg");
                const ComparisonResult result = compareImages(
                    first, second.second, path, measure ? measured : ComparisonSettings{}, {});
                EXPECT_EQ(result.figures.has_value(), measure);
                EXPECT_EQ(test::readBytes(path), stbJpeg(diffImage(first, second.second), 95));
            }
        }
    }
    EXPECT_TRUE(differenceJPGWantsThreads(first, everywhere));
    EXPECT_FALSE(differenceJPGWantsThreads(first, spot));
    EXPECT_FALSE(differenceJPGWantsThreads(first, first));
    {
        const NoHelperThreads alone;
        EXPECT_FALSE(differenceJPGWantsThreads(first, everywhere));
    }
    Image wideNoise = initImage(65536, 8);
    for (std::size_t k = 0; k < wideNoise.data.size(); ++k) {
        wideNoise.data[k] = Pixel{static_cast<std::uint8_t>(k * 37), 0, 0, 255};
    }
    EXPECT_THROW(compareImages(wideNoise, initImage(65536, 8), dir.file("wide.jpg"), measured, {}),
                 IOError);
    EXPECT_FALSE(fs::exists(dir.file("wide.jpg")));
}

// The difference of two equal images, written without a picture: stb's bytes for black pixels,
// at the edges that are no whole block, subsampled or not.
TEST(jpeg_writer, black_pictures_written_without_pixels_hold_stb_bytes) {
    const test::TempDir dir;
    const std::string path = dir.file("diff black é 黒 🖤.jpg");
    for (const auto& [width, height] : {std::pair{1, 1}, {7, 9}, {17, 33}, {640, 480}, {1921, 3}}) {
        for (const int quality : {95, 90, 50}) {
            SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height) + ", quality " +
                         std::to_string(quality));
            saveBlackJPG(width, height, path, quality);
            EXPECT_EQ(test::readBytes(path), stbJpeg(initImage(width, height), quality));
        }
    }
    EXPECT_THROW(saveBlackJPG(0, 5, path, 95), IndexError);
}

// What a JPEG's headers say of its quality: the quantisers by table number, in natural order
// (DQT carries them in zig-zag order), and the luma's sampling factors from SOF0.
struct QualityHeaders {
    std::vector<std::array<int, 64>> tables;
    int lumaSampling = -1;
};

// The index in natural order (row by row) of each zig-zag position: the anti-diagonals of the
// block in turn, odd ones walked down and to the left, even ones up and to the right.
std::array<int, 64> naturalOfZigzag() {
    std::array<int, 64> natural{};
    int k = 0;
    for (int sum = 0; sum < 15; ++sum) {
        for (int step = 0; step <= sum; ++step) {
            const int row = sum % 2 == 1 ? step : sum - step;
            const int col = sum - row;
            if (row < 8 && col < 8) {
                natural[static_cast<std::size_t>(k++)] = row * 8 + col;
            }
        }
    }
    return natural;
}

QualityHeaders readQualityHeaders(const std::vector<std::uint8_t>& bytes) {
    QualityHeaders headers;
    const std::array<int, 64> natural = naturalOfZigzag();
    std::size_t at = 2;  // past SOI
    while (at + 4 <= bytes.size() && bytes[at] == 0xFF && bytes[at + 1] != 0xDA) {
        const std::uint8_t marker = bytes[at + 1];
        const std::size_t length = bytes[at + 2] * 256u + bytes[at + 3];
        const std::size_t end = at + 2 + length;
        if (end > bytes.size()) {
            ADD_FAILURE() << "a segment runs past the file";
            return headers;
        }
        if (marker == 0xDB) {
            for (std::size_t k = at + 4; k + 65 <= end; k += 65) {
                EXPECT_EQ(bytes[k] >> 4, 0) << "8-bit quantisers";
                const std::size_t id = bytes[k] & 0x0F;
                headers.tables.resize(std::max(headers.tables.size(), id + 1));
                for (std::size_t z = 0; z < 64; ++z) {
                    headers.tables[id][static_cast<std::size_t>(natural[z])] = bytes[k + 1 + z];
                }
            }
        } else if (marker == 0xC0) {
            headers.lumaSampling = bytes[at + 11];  // the first component's, Y
        }
        at = end;
    }
    return headers;
}

// The standard's example tables (annex K.1 and K.2, natural order) scaled as libjpeg and stb
// scale them for a quality of 1 to 100.
std::vector<std::array<int, 64>> annexKTablesFor(int quality) {
    const std::array<int, 64> luma = {16,  11,  10,  16,  24, 40, 51,  61,  12,  12,  14,  19,  26,
                                      58,  60,  55,  14,  13, 16, 24,  40,  57,  69,  56,  14,  17,
                                      22,  29,  51,  87,  80, 62, 18,  22,  37,  56,  68,  109, 103,
                                      77,  24,  35,  55,  64, 81, 104, 113, 92,  49,  64,  78,  87,
                                      103, 121, 120, 101, 72, 92, 95,  98,  112, 100, 103, 99};
    std::array<int, 64> chroma{};
    chroma.fill(99);
    const int chromaCorner[4][4] = {
        {17, 18, 24, 47}, {18, 21, 26, 66}, {24, 26, 56, 99}, {47, 66, 99, 99}};
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            chroma[static_cast<std::size_t>(row) * 8 + col] = chromaCorner[row][col];
        }
    }
    const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
    std::vector<std::array<int, 64>> tables{luma, chroma};
    for (auto& table : tables) {
        for (int& q : table) {
            q = std::clamp((q * scale + 50) / 100, 1, 255);
        }
    }
    return tables;
}

TEST(jpeg_writer, emits_the_standard_tables_scaled_for_the_quality) {
    const Image image = test::randomImage(20, 12, 4);
    for (const int quality : {95, 91, 90, 50, 49, 100, 1}) {
        SCOPED_TRACE(quality);
        const QualityHeaders headers = readQualityHeaders(
            detail::encodeJpeg(image.bytes(), image.width, image.height, quality));
        EXPECT_EQ(headers.tables, annexKTablesFor(quality));
        EXPECT_EQ(headers.lumaSampling, quality > 90 ? 0x11 : 0x22);
    }
}

// The difference files the window and the command line write, whichever way they are made:
// the difference itself, a black one written without its pixels, and a highlight picture.
TEST(jpeg_writer, difference_files_are_written_at_quality_95) {
    const test::TempDir dir;
    const Image first = test::randomImage(24, 16, 9);
    const Image second = test::randomImage(24, 16, 10);
    ComparisonSettings measured;
    measured.measures = MeasureOptions{};
    ComparisonSettings highlight;
    highlight.style = PictureStyle::highlight;
    const struct {
        const char* name;
        const Image& second;
        ComparisonSettings settings;
    } cases[] = {
        {"the difference", second, ComparisonSettings{}},
        {"two equal images, measured", first, measured},
        {"a highlight picture", second, highlight},
    };
    const std::vector<std::array<int, 64>> expected = annexKTablesFor(95);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("diff.jpg");
        compareImages(first, c.second, path, c.settings, {});
        const QualityHeaders headers = readQualityHeaders(test::readBytes(path));
        EXPECT_EQ(headers.tables, expected);
        EXPECT_EQ(headers.lumaSampling, 0x11);
    }
}

}  // namespace
}  // namespace duoglance
