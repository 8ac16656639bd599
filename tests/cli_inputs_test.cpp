// What the command line says of inputs whose headers hold more than their 8-bit pixels (16 bits
// per channel, an EXIF orientation, an ICC profile), and --auto-orient, on real files whose
// bytes the test writes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/orientation.hpp"
#include "images/image_file.hpp"
#include "images/native_path.hpp"
#include "tests/cli_run.hpp"
#include "tests/facts_fixtures.hpp"
#include "tests/test_support.hpp"

namespace duoglance {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using Json = nlohmann::ordered_json;
using test::runCli;

// Inputs of every kind, under names with blanks, accents, CJK and emoji.
class InputsCliTest : public ::testing::Test {
protected:
    test::TempDir dir;
    // A 30 x 40 picture stored on its side: EXIF 6 turns it to 40 x 30.
    Image sideways = test::randomImage(30, 40, 11);

    void SetUp() override {
        std::vector<test::WidePixel> wide;
        std::vector<test::WidePixel> below;  // the same but for the low byte of red
        for (std::uint16_t k = 0; k < 12 * 12; ++k) {
            const test::WidePixel p{static_cast<std::uint16_t>(k * 400), 0x8000,
                                    static_cast<std::uint16_t>(0xFFFF - k * 300)};
            wide.push_back(p);
            below.push_back({static_cast<std::uint16_t>(p.red ^ 0x00FF), p.green, p.blue});
        }
        test::writeBytes(at("deep é.png"), test::png16(12, 12, wide));
        test::writeBytes(at("deep 写真.png"), test::png16(12, 12, below));
        test::writeBytes(at("deep 🎨 icc.png"),
                         test::withPngChunk(test::png16(12, 12, wide), "iCCP", test::iccpData()));
        test::writeJpg(at("plain.jpg"), sideways);
        const std::vector<std::uint8_t> jpeg = test::readBytes(at("plain.jpg"));
        test::writeBytes(at("turned 📷.jpg"),
                         test::withJpegSegment(jpeg, 0xE1, test::exifWithOrientation(6, true)));
        test::writeBytes(at("upright.jpg"),
                         test::withJpegSegment(jpeg, 0xE1, test::exifWithOrientation(1, false)));
        std::vector<std::uint8_t> broken = test::exifWithOrientation(6, false);
        broken[10] = 0xF0;  // IFD0 far past the block
        test::writeBytes(at("broken exif.jpg"), test::withJpegSegment(jpeg, 0xE1, broken));
        test::writeBytes(at("icc café.jpg"),
                         test::withJpegSegment(jpeg, 0xE2, test::iccApp2Body()));
        // The picture as the turned JPEG shows it, lossless: PNG bytes, and a JPEG name besides
        // for a pair of one type (the content decides the decoding).
        test::writePng(at("shown.png"), orientImage(loadImage(at("plain.jpg")), 6));
        fs::copy_file(nativePath(at("shown.png")), nativePath(at("shown.jpg")));
    }
    std::string at(const std::string& name) const { return dir.file(name); }
};

Json input(int bits, Json orientation, bool autoOriented, Json profile) {
    Json json;
    json["bitsPerChannel"] = bits;
    json["orientation"] = std::move(orientation);
    json["autoOriented"] = autoOriented;
    json["colourProfile"] = std::move(profile);
    return json;
}

const Json kPlain = input(8, nullptr, false, nullptr);

// Each input's facts end the JSON object, after every key it had; the --report lines note what
// the comparison did not see, and only then.
TEST_F(InputsCliTest, json_and_report_say_what_the_header_holds) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        Json inputs;
        std::vector<std::string> notes;  // the report's lines after the figures
    } cases[] = {
        {"16 bits, differing below the eighth",
         {"deep é.png", "deep 写真.png"},
         {input(16, nullptr, false, nullptr), input(16, nullptr, false, nullptr)},
         {"Note: deep é.png has 16 bits per channel, compared at 8",
          "Note: deep 写真.png has 16 bits per channel, compared at 8"}},
        {"PNG profile",
         {"shown.png", "deep 🎨 icc.png"},
         {kPlain, input(16, nullptr, false, "ignored")},
         {"Note: deep 🎨 icc.png has 16 bits per channel, compared at 8",
          "Note: deep 🎨 icc.png has an ICC colour profile, ignored: compared as stored"}},
        {"JPEG profile",
         {"icc café.jpg", "plain.jpg"},
         {input(8, nullptr, false, "ignored"), kPlain},
         {"Note: icc café.jpg has an ICC colour profile, ignored: compared as stored"}},
        {"orientation as stored",
         {"plain.jpg", "turned 📷.jpg"},
         {kPlain, input(8, 6, false, nullptr)},
         {"Note: turned 📷.jpg has EXIF orientation 6, compared as stored (--auto-orient turns "
          "it upright)"}},
        {"orientation applied",
         {"--auto-orient", "shown.jpg", "turned 📷.jpg"},
         {kPlain, input(8, 6, true, nullptr)},
         {"Note: turned 📷.jpg turned upright by its EXIF orientation 6"}},
        {"orientation 1 and a broken block: nothing to note",
         {"upright.jpg", "broken exif.jpg"},
         {input(8, 1, false, nullptr), kPlain},
         {}},
        {"8 bits, nothing to note",
         {"--auto-orient", "plain.jpg", "plain.jpg"},
         {kPlain, kPlain},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args;
        for (const std::string& arg : c.args) {
            args.push_back(arg.starts_with("--") ? arg : at(arg));
        }
        std::vector<std::string> jsonArgs = args;
        jsonArgs.insert(jsonArgs.begin(), "--json");
        const test::Outcome json = runCli(jsonArgs);
        // Whether the images differ sets the exit status, which is not what this checks.
        ASSERT_LE(json.status, 1) << json.err;
        const Json object = Json::parse(json.out);
        EXPECT_EQ(object.back(), c.inputs);
        EXPECT_EQ((--object.end()).key(), "inputs");
        EXPECT_EQ(object.begin().key(), "first");

        args.insert(args.begin(), "--report");
        const test::Outcome report = runCli(args);
        ASSERT_LE(report.status, 1) << report.err;
        std::string notes;
        for (const std::string& line : c.notes) {
            notes += line + "\n";
        }
        const std::size_t first = report.out.find("Note: ");
        EXPECT_EQ(first == std::string::npos ? std::string() : report.out.substr(first), notes);
    }
}

// The PSNR's words say what "identical" means where an input had more bits than were compared.
TEST_F(InputsCliTest, identical_colours_are_said_to_be_so_at_8_bits_when_an_input_had_more) {
    const struct {
        const char* first;
        const char* second;
        const char* psnr;
    } cases[] = {
        {"deep é.png", "deep 写真.png", "PSNR: infinite (identical at 8 bits per channel)\n"},
        {"shown.png", "shown.png", "PSNR: infinite (the colours are identical)\n"},
        {"plain.jpg", "upright.jpg", "PSNR: infinite (the colours are identical)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        const test::Outcome run = runCli({"--report", at(c.first), at(c.second)});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_THAT(run.out, HasSubstr("100.000% Similarity"));
        EXPECT_THAT(run.out, HasSubstr(c.psnr));
    }
}

// --auto-orient turns both images before their sizes are compared: the second is resampled, if
// at all, upright, and the difference is in the upright frame.
TEST_F(InputsCliTest, auto_orient_compares_upright_images) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::int32_t width;
        std::int32_t height;
        bool resized;
        bool identical;
    } cases[] = {
        {"turned first", {"--auto-orient", "turned 📷.jpg", "shown.jpg"}, 40, 30, false, true},
        {"turned second", {"--auto-orient", "shown.jpg", "turned 📷.jpg"}, 40, 30, false, true},
        {"as stored", {"turned 📷.jpg", "shown.jpg"}, 30, 40, true, false},
        {"nothing to turn", {"--auto-orient", "plain.jpg", "upright.jpg"}, 30, 40, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"--json", "-o", at("diff 差.png")};
        for (const std::string& arg : c.args) {
            args.push_back(arg.starts_with("--") ? arg : at(arg));
        }
        const test::Outcome run = runCli(args);
        ASSERT_LE(run.status, 1) << run.err;
        const Json json = Json::parse(run.out);
        EXPECT_EQ(json["width"], c.width);
        EXPECT_EQ(json["height"], c.height);
        EXPECT_EQ(json["resized"], c.resized);
        EXPECT_EQ(json["changedPixels"] == 0, c.identical);
        const Image difference = loadImage(at("diff 差.png"));
        EXPECT_EQ(difference.width, c.width);
        EXPECT_EQ(difference.height, c.height);
    }
}

// Folder mode's pairs carry the same facts, its settings the option, and its page the words.
TEST_F(InputsCliTest, folder_pairs_and_page_carry_the_facts) {
    for (const char* folder : {"base", "cur"}) {
        fs::create_directories(nativePath(at(folder)));
    }
    fs::copy_file(nativePath(at("deep é.png")), nativePath(at("base/deep.png")));
    fs::copy_file(nativePath(at("deep 写真.png")), nativePath(at("cur/deep.png")));
    fs::copy_file(nativePath(at("shown.png")), nativePath(at("base/same.png")));
    fs::copy_file(nativePath(at("shown.png")), nativePath(at("cur/same.png")));
    const test::Outcome run =
        runCli({at("base"), at("cur"), "--output", at("report 报告"), "--auto-orient", "-q"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::uint8_t> bytes = test::readBytes(at("report 报告/report.json"));
    const Json report = Json::parse(bytes.begin(), bytes.end());
    EXPECT_EQ(report["settings"]["autoOrient"], true);
    ASSERT_EQ(report["pairs"].size(), 2U);
    EXPECT_EQ(report["pairs"][0]["inputs"][1]["bitsPerChannel"], 16);
    EXPECT_EQ(report["pairs"][1]["inputs"], Json::array({kPlain, kPlain}));
    const std::vector<std::uint8_t> page = test::readBytes(at("report 报告/index.html"));
    const std::string html(page.begin(), page.end());
    EXPECT_THAT(html, HasSubstr("<th>PSNR</th><td>identical at 8 bits per channel</td>"));
    EXPECT_THAT(html, HasSubstr("<th>PSNR</th><td>identical colours</td>"));
    EXPECT_THAT(html, Not(HasSubstr("colours are identical")));
}

}  // namespace
}  // namespace duoglance
