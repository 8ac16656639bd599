// Replays what the fuzz targets kept: every corpus file and every crasher is decoded, and every
// pair of the compare corpus is compared with each resampling method. Each must succeed or fail
// as a duoglance::Error; anything else, or a crash, fails the test. The inputs of the two
// differential targets must agree with stb: PNG files decode as stb decodes them, pictures are
// written as stb writes them. Files fuzzing found a fault with are under crashers/, named after
// the target that found them.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "front/compare_images.hpp"
#include "fuzz/compare_input.hpp"
#include "fuzz/differential.hpp"
#include "fuzz/png_input.hpp"
#include "fuzz/png_writer_input.hpp"
#include "images/error.hpp"
#include "images/image_facts.hpp"
#include "images/image_file.hpp"
#include "tests/test_support.hpp"

namespace duoglance {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

const fs::path kData = DUOGLANCE_FUZZ_DATA;

// The files of folder whose names start with prefix, sorted so that test names are stable. A
// folder git has no file for is absent, not empty.
std::vector<fs::path> filesIn(const std::string& folder, const std::string& prefix = "") {
    std::vector<fs::path> files;
    if (!fs::is_directory(kData / folder)) {
        return files;
    }
    for (const auto& entry : fs::directory_iterator(kData / folder)) {
        if (entry.is_regular_file() && entry.path().filename().string().starts_with(prefix)) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<fs::path> concat(std::vector<fs::path> a, const std::vector<fs::path>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string testName(const testing::TestParamInfo<fs::path>& info) {
    std::string name =
        info.param.parent_path().filename().string() + "_" + info.param.filename().string();
    std::replace_if(
        name.begin(), name.end(),
        [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

// The image a decoder delivered, checked against the record's promises.
void expectWellFormed(const Image& image) {
    EXPECT_GT(image.width, 0);
    EXPECT_GT(image.height, 0);
    EXPECT_EQ(image.data.size(), static_cast<std::size_t>(image.width) * image.height);
}

class Decoding : public testing::TestWithParam<fs::path> {};

bool startsAsJpeg(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    char start[2] = {};
    return in.read(start, 2) && start[0] == '\xFF' && start[1] == '\xD8';
}

// A file told decodable without its pixels (decodableHeader) decodes, to the size told; a JPEG
// that decodes is told so, since stb's own reading tells it.
TEST_P(Decoding, succeeds_or_fails_as_an_error) {
    // The header, with the facts read from the file's first bytes, is read before every decode.
    (void)readImageHeader(GetParam().string());
    const std::optional<ImageHeader> decodable = decodableHeader(GetParam().string());
    try {
        const Image image = loadImage(GetParam().string());
        expectWellFormed(image);
        if (decodable) {
            EXPECT_EQ(decodable->width, image.width);
            EXPECT_EQ(decodable->height, image.height);
        } else {
            EXPECT_FALSE(startsAsJpeg(GetParam())) << "a JPEG that decodes, not told decodable";
        }
    } catch (const Error& e) {
        EXPECT_FALSE(decodable) << "told decodable, refused: " << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(kept, Decoding,
                         testing::ValuesIn(concat(concat(concat(filesIn("load"),
                                                                filesIn("crashers")),
                                                         concat(filesIn("webp"), filesIn("gif"))),
                                                  concat(filesIn("tiff"), filesIn("avif")))),
                         testName);

// The header facts of any bytes are in their ranges (facts_fuzzer.cpp), and the seeds' are
// those their bytes hold.
class Facts : public testing::TestWithParam<fs::path> {};

TEST_P(Facts, are_in_their_ranges) {
    const std::vector<std::uint8_t> bytes = test::readBytes(GetParam().string());
    const ImageFacts facts = readImageFacts(bytes.data(), bytes.size());
    EXPECT_GE(facts.bitsPerChannel, 1);
    EXPECT_LE(facts.bitsPerChannel, 16);
    if (facts.orientation) {
        EXPECT_GE(*facts.orientation, 1);
        EXPECT_LE(*facts.orientation, 8);
    }
}

INSTANTIATE_TEST_SUITE_P(kept, Facts, testing::ValuesIn(concat(filesIn("facts"), filesIn("load"))),
                         testName);

TEST(facts_seed, holds_the_facts_it_was_made_with) {
    const struct {
        const char* file;
        ImageFacts facts;
    } cases[] = {
        {"seed-png16-iccp.png", {16, std::nullopt, true}},
        {"seed-png-text-then-iccp.png", {8, std::nullopt, true}},
        {"seed-jpeg-exif-mm-6.jpg", {8, 6, true}},
        {"seed-jpeg-exif-ii-8-fill.jpg", {12, 8, false}},
        {"seed-bmp-bitfields-10.bmp", {10, std::nullopt, false}},
        {"seed-tga-mapped-16.tga", {5, std::nullopt, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<std::uint8_t> bytes =
            test::readBytes((kData / "facts" / c.file).string());
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(readImageFacts(bytes.data(), bytes.size()), c.facts);
    }
}

// The seeds are valid files: no guard against stb's faults may refuse one.
class Seed : public testing::TestWithParam<fs::path> {};

TEST_P(Seed, decodes) {
    expectWellFormed(loadImage(GetParam().string()));
}

INSTANTIATE_TEST_SUITE_P(kept, Seed, testing::ValuesIn(filesIn("load", "seed-")), testName);

// Files stb 2.27 would corrupt memory on, never return from or reach its failure on only through
// undefined behaviour, refused before it reads them with the text it or a later version gives.
TEST(crasher, unsafe_for_stb_is_refused_with_the_decoder_text) {
    const struct {
        const char* file;
        const char* message;
    } cases[] = {
        {"load-jpeg-oversized-huffman-table.jpg", "bad DHT header"},
        {"load-hdr-ends-inside-row.hdr", "corrupt"},
        {"load-pnm-header-overflow.ppm", "integer parse overflow"},
        {"load-png-only-empty-idat.png", "no IDAT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        try {
            loadImage((kData / "crashers" / c.file).string());
            ADD_FAILURE() << "decoded";
        } catch (const STBIException& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// A damaged JPEG whose scan uses a Huffman table it never defined made stb 2.27 decode from
// memory nobody wrote: now whatever it gives is the same whatever that memory held. glibc's
// M_PERTURB fills every block malloc hands out with the complement of its value.
#ifdef __GLIBC__
TEST(crasher, outcome_does_not_depend_on_what_fresh_memory_holds) {
    const std::string path =
        (kData / "crashers" / "load-jpeg-undefined-huffman-table.jpg").string();
    const auto outcome = [&](int perturb) {
        mallopt(M_PERTURB, perturb);
        std::string result;
        try {
            const Image image = loadImage(path);
            result.assign(reinterpret_cast<const char*>(image.bytes()), image.byteCount());
        } catch (const Error& e) {
            result = std::string("refused: ") + e.what();
        }
        mallopt(M_PERTURB, 0);
        return result;
    };
    const std::string plain = outcome(0);
    EXPECT_EQ(outcome(0xFF), plain);
    EXPECT_EQ(outcome(0x5A), plain);
}
#endif

// stb 2.27 overran its block on a 16-bit PGM or PPM decoded to another channel count: now every
// count reads as the 8-bit twin of the same picture does.
TEST(crasher, wide_pnm_reads_as_its_narrow_twin) {
    for (const char* name : {"seed-grey16.pgm", "seed-rgb16.ppm"}) {
        SCOPED_TRACE(name);
        std::string narrow = name;
        narrow.replace(narrow.find("16"), 2, "");
        const std::string wide = (kData / "load" / name).string();
        const std::string twin = (kData / "load" / narrow).string();
        EXPECT_EQ(loadImage(wide), loadImage(twin));
        for (int channels = 0; channels <= 4; ++channels) {
            const DecodedBytes a = load(wide, channels);
            const DecodedBytes b = load(twin, channels);
            EXPECT_EQ(a.bytes, b.bytes) << channels << " channels";
            EXPECT_EQ(a.channelsInFile, b.channelsInFile);
        }
    }
    EXPECT_NO_THROW(loadImage((kData / "crashers" / "load-pnm16-channel-conversion.ppm").string()));
}

class Comparing : public testing::TestWithParam<fs::path> {};

TEST_P(Comparing, succeeds_or_fails_as_an_error_with_every_method) {
    const std::vector<std::uint8_t> input = test::readBytes(GetParam().string());
    const auto pair = fuzz::splitPair(input);
    if (!pair) {
        return;  // too short to hold a pair: the fuzzer does nothing with it either
    }
    const TempDir dir;
    const auto write = [&](const std::string& name, std::span<const std::uint8_t> bytes) {
        std::ofstream(dir.file(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return dir.file(name);
    };
    Image first;
    Image second;
    try {
        first = loadImage(write("first", pair->first));
        second = loadImage(write("second", pair->second));
    } catch (const Error& e) {
        SUCCEED() << e.what();
        return;
    }
    if (!fuzz::withinBounds(std::int64_t{first.width} * first.height,
                            std::int64_t{second.width} * second.height)) {
        return;  // past the fuzzer's bounds, which it skips
    }
    for (const ResizeMethod method : fuzz::kMethods) {
        SCOPED_TRACE(std::string(methodName(method)));
        const std::string output = dir.file("diff");
        try {
            const ComparisonResult result =
                compareImages(first, second, output, {method, pair->format, std::nullopt}, {});
            EXPECT_EQ(result.width, first.width);
            EXPECT_EQ(result.height, first.height);
            EXPECT_TRUE(fs::is_regular_file(output));
        } catch (const Error& e) {
            SUCCEED() << e.what();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(kept, Comparing,
                         testing::ValuesIn(concat(filesIn("compare"),
                                                  filesIn("crashers", "compare-"))),
                         testName);

class PngAgainstStb : public testing::TestWithParam<fs::path> {};

TEST_P(PngAgainstStb, decodes_as_stb_decodes) {
    const std::vector<std::uint8_t> png = fuzz::pngFileOf(test::readBytes(GetParam().string()));
    if (!fuzz::worthDecoding(png)) {
        return;  // the fuzzer does nothing with it either
    }
    const TempDir dir;
    const std::string path = dir.file("input.png");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    const std::optional<std::string> difference = fuzz::pngDifference(path);
    EXPECT_FALSE(difference.has_value()) << *difference;
}

INSTANTIATE_TEST_SUITE_P(kept, PngAgainstStb,
                         testing::ValuesIn(concat(filesIn("png"), filesIn("crashers", "png-"))),
                         testName);

class JpegAgainstStb : public testing::TestWithParam<fs::path> {};

TEST_P(JpegAgainstStb, writes_stb_bytes) {
    const auto picture = fuzz::jpegInputOf(test::readBytes(GetParam().string()));
    if (!picture) {
        return;
    }
    const std::optional<std::string> difference = fuzz::jpegDifference(*picture);
    EXPECT_FALSE(difference.has_value()) << *difference;
}

INSTANTIATE_TEST_SUITE_P(kept, JpegAgainstStb,
                         testing::ValuesIn(concat(filesIn("jpeg_writer"),
                                                  filesIn("crashers", "jpeg_writer-"))),
                         testName);

class PngWriterRoundTrip : public testing::TestWithParam<fs::path> {};

TEST_P(PngWriterRoundTrip, decodes_to_the_picture) {
    const auto picture = fuzz::pngWriterInputOf(test::readBytes(GetParam().string()));
    if (!picture) {
        return;
    }
    const std::optional<std::string> fault = fuzz::pngWriterFault(*picture);
    EXPECT_FALSE(fault.has_value()) << *fault;
}

INSTANTIATE_TEST_SUITE_P(kept, PngWriterRoundTrip,
                         testing::ValuesIn(concat(filesIn("png_writer"),
                                                  filesIn("crashers", "png_writer-"))),
                         testName);

class JpegBandsAgainstStb : public testing::TestWithParam<fs::path> {};

TEST_P(JpegBandsAgainstStb, decodes_as_stb_decodes) {
    const std::vector<std::uint8_t> bytes = test::readBytes(GetParam().string());
    const auto input = fuzz::jpegBandsInputOf(bytes);
    if (!input) {
        return;  // the fuzzer does nothing with it either
    }
    const TempDir dir;
    const std::string path = dir.file("input.jpg");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(input->file.data()),
               static_cast<std::streamsize>(input->file.size()));
    const std::optional<std::string> difference =
        fuzz::jpegBandsDifference(path, input->helpers, input->rowsPerBand);
    EXPECT_FALSE(difference.has_value()) << *difference;
}

INSTANTIATE_TEST_SUITE_P(kept, JpegBandsAgainstStb,
                         testing::ValuesIn(concat(filesIn("jpeg_bands"),
                                                  filesIn("crashers", "jpeg_bands-"))),
                         testName);

}  // namespace
}  // namespace duoglance
