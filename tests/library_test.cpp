// The C library (include/duoglance/duoglance.h) held to the command line: the same JSON text and
// the same difference file bytes for a table of options on the samples and the test pairs, the
// same figures from files and from buffers, and a status with a text for every bad input.
#include <gtest/gtest.h>

#include <duoglance/duoglance.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "images/image_file.hpp"
#include "images/native_path.hpp"
#include "tests/test_support.hpp"
#include "tests/test_system.hpp"

namespace duoglance {
namespace {

using Setting = std::pair<std::string, std::string>;

// The handles of one call, freed at the end of the scope.
struct Handles {
    // All three start null because a call that is refused leaves its slot unfilled, and the
    // destructor frees whatever is here, filled or not. A test may therefore leave at any point,
    // by a failed ASSERT too, and nothing it holds is lost.
    duoglance_options* options = nullptr;
    duoglance_result* result = nullptr;
    duoglance_error* error = nullptr;
    // An ASSERT macro returns from the function it stands in, which a constructor does not allow,
    // so a failed creation is only recorded here and the test goes on.
    Handles() { EXPECT_EQ(duoglance_options_new(&options, nullptr), DUOGLANCE_OK); }
    ~Handles() {
        duoglance_result_free(result);
        duoglance_options_free(options);
        duoglance_error_free(error);
    }
    // A copy would hold the same three pointers, and the second destructor would free them again.
    // Declaring these also keeps the compiler from adding moves, so one object owns its handles
    // for its whole life.
    Handles(const Handles&) = delete;
    Handles& operator=(const Handles&) = delete;
    // A null error gives a string here too, as status_names_and_versions checks, so this can be
    // called whether or not a refusal was stored.
    std::string errorText() const { return duoglance_error_text(error); }
    // Returns a copy, which may outlive the result the text was read from. The strlen check holds
    // the reported length to leave out the closing zero byte and the text to have no zero byte
    // inside. EXPECT is used since ASSERT cannot stand in a function that returns a value.
    std::string json() const {
        const char* text = nullptr;
        size_t length = 0;
        EXPECT_EQ(duoglance_result_json(result, &text, &length, nullptr), DUOGLANCE_OK);
        EXPECT_EQ(std::strlen(text), length);
        return text;
    }
    // Sets every option; the first refusal's status (its text in error), else DUOGLANCE_OK.
    duoglance_status set(const std::vector<Setting>& settings) {
        // Settings go in one by one in the order given, so a name that comes twice, such as
        // ignore, is passed on twice. What was accepted before a refusal stays set in the handle,
        // and stopping at the first refusal keeps its error from being written over by a later
        // call.
        for (const auto& [name, value] : settings) {
            const duoglance_status status =
                duoglance_options_set(options, name.c_str(), value.c_str(), &error);
            if (status != DUOGLANCE_OK) {
                return status;
            }
        }
        return DUOGLANCE_OK;
    }
};

std::string firstLine(const std::string& text) {
    // Without a newline find gives npos, and substr then takes the whole text, so one unfinished
    // line comes back unchanged.
    return text.substr(0, text.find('\n'));
}

std::string samplePath(const char* name) {
    return std::string(DUOGLANCE_SOURCE_DIR) + "/samples/" + name;
}

// The pictures come in twos that differ by the last letter: edge-moved with 'a' names
// antialias/edge-moved-a.png in the test data folder.
std::string antialiasPair(const char* name, char which) {
    return std::string(DUOGLANCE_TEST_DATA) + "/antialias/" + name + "-" + which + ".png";
}

// One line of the option table. The settings keep their order and their repeats, which a map would
// lose, and the extension decides whether the difference is written as PNG or JPEG.
struct Row {
    std::vector<Setting> settings;
    const char* extension;  // of the difference file
};

// Every option of a single pair, alone or together, in the forms the command line takes.
std::vector<Row> optionRows(const std::string& mask) {
    // The names stand with and without the leading dashes, as the library takes both, and the
    // flags are switched on by different words (true, 1, on). Rows that are refused belong here as
    // well: the callers compare the refusal's status and text just as they compare results.
    return {
        {{}, ".jpg"},
        {{}, ".png"},
        {{{"threshold", "0"}}, ".png"},
        {{{"threshold", "0.3"}, {"ignore-antialiasing", "true"}}, ".jpg"},
        {{{"--ssim", "true"}, {"max-regions", "1"}}, ".png"},
        {{{"style", "highlight"}, {"fade", "0.3"}, {"diff-color", "#00ff00"}}, ".png"},
        {{{"style", "mask"}}, ".png"},
        {{{"style", "mask"}, {"diff-color", "#123456"}}, ".jpg"},
        {{{"ignore", "1,1,3,3"}, {"ignore", "0,0,2,2"}}, ".png"},
        {{{"method", "bicubic"}}, ".jpg"},
        {{{"method", "neighbour"}, {"threshold", "0.05"}}, ".png"},
        {{{"size-mismatch", "fail"}}, ".png"},
        {{{"shift-tolerance", "2"}}, ".png"},
        {{{"max-changed-percent", "5"}, {"min-psnr", "20"}, {"min-similarity", "0.9"}}, ".png"},
        {{{"min-ssim", "0.5"}}, ".png"},
        {{{"auto-orient", "on"}, {"ignore-antialiasing", "1"}}, ".jpg"},
        {{{"mask", mask}}, ".png"},
        {{{"fade", "0.5"}}, ".png"},  // refused: --fade applies to highlight only
        {{{"colour-metric", "ciede2000"}}, ".png"},
        {{{"colour-metric", "ciede2000"}, {"style", "highlight"}}, ".jpg"},
        {{{"shift-tolerance", "1"}}, ".png"},
        {{{"gmsd", "true"}}, ".png"},
        {{{"max-gmsd", "0.05"}, {"ignore", "0,0,4,4"}}, ".png"},
        {{{"size-mismatch", "pad"}}, ".png"},
        {{{"size-mismatch", "overlap"}, {"style", "mask"}}, ".png"},
        {{{"align-rows", "true"}}, ".png"},
        {{{"align-rows", "on"}, {"size-mismatch", "pad"}, {"ssim", "1"}}, ".jpg"},
    };
}

// Spelled with the dashes because the search runs on the argument after its prefix was added. A
// flag used in optionRows must be listed here, or its value would reach the command line as an
// argument of its own. As the value is dropped, rows may only switch flags on: one saying false
// would still turn the flag on for the command line.
const std::vector<std::string> kFlags = {"--ssim", "--ignore-antialiasing", "--auto-orient",
                                         "--gmsd", "--align-rows"};

// GoogleTest builds a new fixture object for each test, so the tests do not share dir_ and can use
// the same file names, such as maske.png, for different pictures.
class LibraryTest : public ::testing::Test {
protected:
    test::TempDir dir_;
};

// Each row of options is run on each pair twice, first by the command line program and then by the
// library, with the same output path both times, so that even the path in the JSON must agree. The
// program's difference file is read and deleted before the library starts.
TEST_F(LibraryTest, results_equal_the_command_lines_to_the_bit) {
    // The samples, pairs of the anti-aliasing tests, two sizes, equal images, JPEGs.
    test::writePng(dir_.file("klein 小 😀.png"), test::randomImage(23, 17, 4));
    test::writePng(dir_.file("groß é.png"), test::randomImage(40, 30, 5));
    // The same three arguments must give the same picture, which makes this the pair of equal
    // images in two files. The two photos below differ in the last argument and so in their
    // pixels.
    test::writePng(dir_.file("same a.png"), test::randomImage(30, 20, 6));
    test::writePng(dir_.file("same b.png"), test::randomImage(30, 20, 6));
    test::writeJpg(dir_.file("photo 1.jpg"), test::randomImage(32, 24, 7));
    test::writeJpg(dir_.file("photo 2.jpg"), test::randomImage(32, 24, 8));
    // The mask has the size of the sample scenes, 400 x 300. Pixels lie row after row, so
    // whitening the first 400 * 100 = 40000 of them turns the top 100 rows white and leaves the
    // lower 200 black.
    Image mask = test::uniformImage(400, 300, Pixel{0, 0, 0, 255});
    for (std::int32_t k = 0; k < 400 * 100; ++k) {
        mask.data[static_cast<std::size_t>(k)] = Pixel{255, 255, 255, 255};
    }
    test::writePng(dir_.file("maske.png"), mask);
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {samplePath("scene-edited.png"), samplePath("scene.png")},
        {antialiasPair("edge-moved", 'a'), antialiasPair("edge-moved", 'b')},
        {antialiasPair("blocks-2", 'a'), antialiasPair("blocks-2", 'b')},
        {dir_.file("groß é.png"), dir_.file("klein 小 😀.png")},
        {dir_.file("same a.png"), dir_.file("same b.png")},
        {dir_.file("photo 1.jpg"), dir_.file("photo 2.jpg")},
    };
    int rowNumber = 0;
    for (const Row& row : optionRows(dir_.file("maske.png"))) {
        ++rowNumber;
        for (const auto& [first, second] : pairs) {
            SCOPED_TRACE("row " + std::to_string(rowNumber) + ": " + first + " " + second);
            const std::string output = dir_.file("Unterschied 差 " + std::string(row.extension));
            std::vector<std::string> args;
            for (const auto& [name, value] : row.settings) {
                // The table holds both spellings of a name, while the command line needs the
                // dashes, so they are added only where they are missing.
                args.push_back(name.starts_with("--") ? name : "--" + name);
                // The command line's flags take no value; the library's "true", "1", "on".
                if (std::find(kFlags.begin(), kFlags.end(), args.back()) == kFlags.end()) {
                    args.push_back(value);
                }
            }
            args.insert(args.end(), {"--json", "-o", output, first, second});
            const test::ProcessOutcome cli = test::runProcess(DUOGLANCE_CLI_PATH, args);
            // Stays empty when the program wrote no file, which is how the check further down
            // knows that the library must not write one either.
            std::vector<std::uint8_t> cliFile;
            if (std::filesystem::exists(output)) {
                cliFile = test::readBytes(output);
                // The library writes to this same path. Were the file left here, the later checks
                // could find the program's file and take it for the library's.
                std::filesystem::remove(output);
            }

            Handles lib;
            // The row's settings go first and the output path after them, and the compare runs
            // only if both were accepted. Whichever step is refused first leaves its status and
            // text in lib, to be held against the program's message.
            duoglance_status status = lib.set(row.settings);
            if (status == DUOGLANCE_OK) {
                status = lib.set({{"output", output}});
            }
            if (status == DUOGLANCE_OK) {
                status = duoglance_compare_files(lib.options, first.c_str(), second.c_str(),
                                                 &lib.result, &lib.error);
            }
            // The program's exit status tells three outcomes apart: 2 is a refusal, 0 a comparison
            // that passed, and anything else a comparison that did not pass. A refusal has no
            // result to read, so it is checked on its own and the round ends here.
            if (cli.status == 2) {
                EXPECT_EQ(firstLine(cli.output), "duoglance-cli: " + lib.errorText());
                // Exit status 2 covers both wrong usage and unreadable input. The hint to run with
                // --help is what separates them, and the library must give the matching one of its
                // two statuses.
                const bool usage = cli.output.find("Run with --help") != std::string::npos;
                EXPECT_EQ(status, usage ? DUOGLANCE_ERROR_USAGE : DUOGLANCE_ERROR_INPUT);
                EXPECT_FALSE(std::filesystem::exists(output));
                continue;
            }
            // This must stop the test, since json() below would otherwise read a result that was
            // never filled.
            ASSERT_EQ(status, DUOGLANCE_OK) << lib.errorText();
            EXPECT_EQ(firstLine(cli.output), lib.json());
            // Starts at a value that neither outcome has, so a getter that reports success without
            // writing fails the comparison with 1 or 0.
            std::int64_t passed = -1;
            EXPECT_EQ(duoglance_result_integer(lib.result, "passed", &passed, nullptr),
                      DUOGLANCE_OK);
            EXPECT_EQ(passed, cli.status == 0 ? 1 : 0);
            if (cliFile.empty()) {
                EXPECT_FALSE(std::filesystem::exists(output));
            } else {
                EXPECT_EQ(test::readBytes(output), cliFile);
            }
            // Clears the path for the next round, which uses the same name for rows of the same
            // extension. Removing a file that does not exist is no error here.
            std::filesystem::remove(output);
        }
    }
}

// Two files with the same bytes give what two files of equal pixels and other bytes give (an
// extra chunk, read by no decoder), option by option: the status, the JSON but for the folder,
// the error text and the difference file; two copies of a cut file fail as it does beside
// another file.
TEST_F(LibraryTest, files_with_the_same_bytes_give_what_files_of_equal_pixels_give) {
    const Image picture = test::randomImage(40, 30, 21);
    const std::string first = dir_.file("erste 写真 📷.png");
    test::writePng(first, picture);
    const std::vector<std::uint8_t> bytes = test::readBytes(first);
    // Built from the range of bytes and not from a C string, so that the zero bytes inside a PNG
    // are kept and the copy written from it is complete.
    const std::string text(bytes.begin(), bytes.end());
    // Two folders whose names differ in one word, which the texts are read without.
    const std::string folders[] = {dir_.file("same"), dir_.file("else")};
    for (const std::string& folder : folders) {
        std::filesystem::create_directories(nativePath(folder));
    }
    // Joins the two as native paths and turns the result back into the text form that the library
    // calls take, since the file names hold letters outside ASCII.
    const auto in = [](const std::string& folder, const std::string& name) {
        return pathText(nativePath(folder) / nativePath(name));
    };
    const std::string name = "zweite é.png";
    // The first folder gets an exact copy of the first file. The second gets the same pixels with
    // a tEXt chunk added, so the bytes differ and only decoding can show that the pictures are
    // equal.
    test::writeText(in(folders[0], name), text);
    test::writePngWithChunk(in(folders[1], name), picture, "tEXt");
    Image mask = test::uniformImage(40, 30, Pixel{0, 0, 0, 255});
    // With rows of 40 pixels, index 44 is 1 * 40 + 4, the pixel at x 4, y 1. It is the one white
    // pixel in a black mask.
    mask.data[44] = Pixel{255, 255, 255, 255};
    test::writePng(dir_.file("maske.png"), mask);
    // Does one comparison and returns all that can be observed: the status, the JSON or the error
    // text, and the bytes of the difference file. The caller compares the whole tuple, so a change
    // in one of them fails the test. An empty output path means that no output option is set.
    const auto run = [&](const std::vector<Setting>& settings, const std::string& firstFile,
                         const std::string& second, const std::string& output) {
        Handles lib;
        duoglance_status status = lib.set(settings);
        if (status == DUOGLANCE_OK && !output.empty()) {
            status = lib.set({{"output", output}});
        }
        if (status == DUOGLANCE_OK) {
            status = duoglance_compare_files(lib.options, firstFile.c_str(), second.c_str(),
                                             &lib.result, &lib.error);
        }
        std::string said = status == DUOGLANCE_OK ? lib.json() : lib.errorText();
        // Puts one folder's name for the other so that the texts can be equal. The loop ends
        // because the new word does not contain the old one. The word is replaced wherever it
        // occurs, in the texts of both runs alike.
        for (std::size_t at = said.find("same"); at != std::string::npos; at = said.find("same")) {
            said.replace(at, 4, "else");
        }
        std::vector<std::uint8_t> written;
        if (!output.empty() && std::filesystem::exists(nativePath(output))) {
            written = test::readBytes(output);
            // Deleted after reading, so that a later run with the same path cannot return this
            // run's bytes as its own.
            std::filesystem::remove(nativePath(output));
        }
        return std::tuple{status, said, written};
    };
    for (const Row& row : optionRows(dir_.file("maske.png"))) {
        // Each row also runs without an output path, since a comparison that need not draw a
        // picture must agree in the same way.
        for (const bool file : {true, false}) {
            SCOPED_TRACE(std::to_string(row.settings.size()) + " settings, first " +
                         (row.settings.empty() ? "none" : row.settings.front().first) +
                         (file ? row.extension : " and no file"));
            // The difference file goes into the folder of the second picture, so the two runs'
            // paths differ in the folder's name alone, which run evens out.
            const auto output = [&](const std::string& folder) {
                return file ? in(folder, "Unterschied" + std::string(row.extension))
                            : std::string();
            };
            EXPECT_EQ(run(row.settings, first, in(folders[0], name), output(folders[0])),
                      run(row.settings, first, in(folders[1], name), output(folders[1])));
        }
    }
    // The first 100 bytes hold the PNG signature (8 bytes) and its header chunk (25 bytes), but
    // not the whole of the picture's data, so the file begins like a PNG and still cannot be
    // decoded.
    const std::string cut = dir_.file("cut 半分.png");
    test::writeText(cut, text.substr(0, 100));
    test::writeText(in(folders[0], "cut.png"), text.substr(0, 100));
    const auto failure = run({}, cut, in(folders[0], "cut.png"), "");
    // The status is pinned by itself, because the comparison of two runs below would also hold if
    // both went wrong in the same way.
    EXPECT_EQ(std::get<0>(failure), DUOGLANCE_ERROR_INPUT);
    EXPECT_EQ(failure, run({}, cut, in(folders[1], name), ""));
}

// The pixels of image as a buffer of channels bytes a pixel and stride bytes a row.
std::vector<std::uint8_t> bufferOf(const Image& image, std::uint32_t channels, size_t stride) {
    // Bytes between the end of a row's pixels and the next row keep the value 0xEE. Code that
    // ignored the stride would read them as colours and give other figures.
    std::vector<std::uint8_t> bytes(stride * static_cast<size_t>(image.height), 0xEE);
    for (std::int32_t y = 0; y < image.height; ++y) {
        for (std::int32_t x = 0; x < image.width; ++x) {
            // An Image holds four bytes a pixel, so the source steps by 4 while the target steps
            // by channels. With three channels the copy takes red, green and blue and leaves the
            // alpha out.
            const std::uint8_t* in = image.bytes() + (static_cast<size_t>(y) * image.width + x) * 4;
            std::memcpy(&bytes[y * stride + static_cast<size_t>(x) * channels], in, channels);
        }
    }
    return bytes;
}

// The struct only points into bytes and owns nothing, so the vector must live, unresized, until
// the compare has returned. The size passed on includes the padding after the last row.
duoglance_pixels pixelsOf(const std::vector<std::uint8_t>& bytes, const Image& image,
                          std::uint32_t channels, size_t stride) {
    return {bytes.data(),
            bytes.size(),
            static_cast<std::uint32_t>(image.width),
            static_cast<std::uint32_t>(image.height),
            stride,
            channels};
}

// The JSON without the fields that name files: those of buffers are null.
std::string withoutFiles(std::string json) {
    // Cuts from the key up to and including the comma after its value:
    // {"first":"a.png","second":null,... becomes {"second":null,... and stays readable. Each key
    // must be present with another field after it, because erase throws when given the position of
    // a failed search.
    for (const char* key : {"\"first\":", "\"second\":", "\"output\":"}) {
        const std::size_t at = json.find(key);
        const std::size_t end = json.find(",\"", at + 1);
        json.erase(at, end + 1 - at);
    }
    return json;
}

// The comparison of the two files is the reference. The same pixels are then passed as buffers in
// three layouts, and the picture kept in memory is held against the difference file read back.
// That file has to be a PNG, as JPEG would not return the exact bytes.
TEST_F(LibraryTest, buffers_give_the_figures_and_the_picture_of_the_files) {
    Image first = test::randomImage(31, 19, 11);
    Image second = first;
    // Of the 31 * 19 = 589 pixels those at 0, 7, 14 and so on up to 588 are changed, 85 in all,
    // spread over the rows.
    for (std::size_t k = 0; k < second.data.size(); k += 7) {
        second.data[k] = Pixel{10, 200, 30, 255};
    }
    test::writePng(dir_.file("erste.png"), first);
    test::writePng(dir_.file("zweite.png"), second);
    const std::vector<std::vector<Setting>> table = {
        {},
        {{"ssim", "true"}, {"ignore", "2,2,5,5"}},
        {{"style", "highlight"}},
        {{"style", "mask"}, {"threshold", "0.2"}},
    };
    for (const auto& settings : table) {
        SCOPED_TRACE(settings.empty() ? "defaults" : settings[0].first);
        Handles files;
        ASSERT_EQ(files.set(settings), DUOGLANCE_OK);
        ASSERT_EQ(files.set({{"output", dir_.file("unterschied.png")}}), DUOGLANCE_OK);
        ASSERT_EQ(
            duoglance_compare_files(files.options, dir_.file("erste.png").c_str(),
                                    dir_.file("zweite.png").c_str(), &files.result, &files.error),
            DUOGLANCE_OK)
            << files.errorText();
        const Image written = loadImage(dir_.file("unterschied.png"));
        // RGBA packed, RGBA with a wider stride, RGB: the same numbers and picture.
        for (const auto& [channels, padding] : {std::pair{4u, 0u}, {4u, 13u}, {3u, 5u}}) {
            // Only the first setting is looked at, here and where the alpha is compared below, so
            // a style setting in the table has to stand first in its list.
            if (channels == 3 && settings.size() > 0 && settings[0].second == "mask") {
                continue;  // the mask's alpha differs from a file's random alpha
            }
            const Image& a = first;
            // For the width of 31 the strides are 124, 137 and 98 bytes. With the odd paddings the
            // rows do not all start at a multiple of four.
            const size_t stride = a.width * channels + padding;
            const std::vector<std::uint8_t> bytesA = bufferOf(first, channels, stride);
            const std::vector<std::uint8_t> bytesB = bufferOf(second, channels, stride);
            const duoglance_pixels pixelsA = pixelsOf(bytesA, first, channels, stride);
            const duoglance_pixels pixelsB = pixelsOf(bytesB, second, channels, stride);
            Handles buffers;
            ASSERT_EQ(buffers.set(settings), DUOGLANCE_OK);
            // The picture is kept only on request. Without this the call for it below gives
            // DUOGLANCE_ERROR_NO_VALUE, as getters_refuse_what_the_result_does_not_hold shows.
            ASSERT_EQ(duoglance_options_keep_difference(buffers.options, 1, nullptr), DUOGLANCE_OK);
            ASSERT_EQ(duoglance_compare_pixels(buffers.options, &pixelsA, &pixelsB, &buffers.result,
                                               &buffers.error),
                      DUOGLANCE_OK)
                << buffers.errorText();
            // Only the buffers of four channels hold the same pixels as the files, since bufferOf
            // drops the alpha for three.
            if (channels == 4) {
                EXPECT_EQ(withoutFiles(buffers.json()), withoutFiles(files.json()));
                EXPECT_NE(buffers.json().find("\"first\":null,\"second\":null,\"output\":null"),
                          std::string::npos);
            }
            // The size is asked for first, with no buffer and a size of 0, which counts as
            // success. The picture has four bytes a pixel whatever the input's channels, here 31 *
            // 19 * 4 = 2356.
            size_t needed = 0;
            ASSERT_EQ(duoglance_result_difference(buffers.result, nullptr, 0, &needed, nullptr),
                      DUOGLANCE_OK);
            ASSERT_EQ(needed, written.byteCount());
            std::vector<std::uint8_t> picture(needed);
            ASSERT_EQ(duoglance_result_difference(buffers.result, picture.data(), picture.size(),
                                                  nullptr, nullptr),
                      DUOGLANCE_OK);
            if (channels == 4) {
                // The file holds the colour channels (a mask its alpha too).
                const bool alpha = settings.size() > 0 && settings[0].second == "mask";
                for (std::size_t k = 0; k < needed; ++k) {
                    // Every fourth byte, at k % 4 == 3, is an alpha value and is passed over
                    // unless the style is mask.
                    if (alpha || k % 4 != 3) {
                        ASSERT_EQ(picture[k], written.bytes()[k]) << "byte " << k;
                    }
                }
            }
        }
    }
}

// A name is a path into the JSON object, with array places counted from 0: regions.0.pixels is in
// the first region, inputs.1.bitsPerChannel in the second input. The expected figures belong to
// the sample pair and change with its pictures or the matcher.
TEST_F(LibraryTest, getters_read_the_json_objects_values) {
    Handles lib;
    ASSERT_EQ(lib.set({{"ssim", "true"}}), DUOGLANCE_OK);
    ASSERT_EQ(duoglance_compare_files(lib.options, samplePath("scene-edited.png").c_str(),
                                      samplePath("scene.png").c_str(), &lib.result, &lib.error),
              DUOGLANCE_OK);
    double number = 0;
    std::int64_t whole = 0;
    duoglance_box box{};
    EXPECT_EQ(duoglance_result_number(lib.result, "similarity", &number, nullptr), DUOGLANCE_OK);
    // This agrees with the ratio below: 100 * (1 - 0.0152253) is 98.47747, given to three
    // decimals. The ratio is not the share of changed pixels, as 5148 of 120000 would be 0.0429.
    EXPECT_EQ(number, 98.477);
    EXPECT_EQ(duoglance_result_number(lib.result, "ratio", &number, nullptr), DUOGLANCE_OK);
    EXPECT_EQ(number, 0.015225294117647059);
    EXPECT_EQ(duoglance_result_integer(lib.result, "changedPixels", &whole, nullptr), DUOGLANCE_OK);
    EXPECT_EQ(whole, 5148);
    EXPECT_EQ(duoglance_result_integer(lib.result, "regions.0.pixels", &whole, nullptr),
              DUOGLANCE_OK);
    EXPECT_EQ(whole, 2400);
    EXPECT_EQ(duoglance_result_box(lib.result, "changedBounds", &box, nullptr), DUOGLANCE_OK);
    EXPECT_EQ(box.x, 56);
    EXPECT_EQ(box.y, 36);
    EXPECT_EQ(box.width, 274);
    EXPECT_EQ(box.height, 164);
    EXPECT_EQ(duoglance_result_number(lib.result, "ssim", &number, nullptr), DUOGLANCE_OK);
    EXPECT_GT(number, 0.0);
    EXPECT_EQ(duoglance_result_integer(lib.result, "inputs.1.bitsPerChannel", &whole, nullptr),
              DUOGLANCE_OK);
    EXPECT_EQ(whole, 8);
}

// Four threads, each with handles of its own and one options handle shared, give the one
// result of a compare on the caller's thread.
TEST_F(LibraryTest, separate_handles_compare_on_several_threads_at_once) {
    Handles shared;
    ASSERT_EQ(shared.set({{"ssim", "true"}, {"style", "highlight"}}), DUOGLANCE_OK);
    const std::string first = samplePath("scene-edited.png");
    const std::string second = samplePath("scene.png");
    ASSERT_EQ(duoglance_compare_files(shared.options, first.c_str(), second.c_str(), &shared.result,
                                      nullptr),
              DUOGLANCE_OK);
    const std::string expected = shared.json();
    // Given its full size before a thread starts, so each thread writes to an element of its own,
    // the vector never moves its storage and no lock is needed.
    std::vector<std::string> got(4);
    std::vector<std::thread> threads;
    for (std::size_t k = 0; k < got.size(); ++k) {
        // The index is captured by value because the loop goes on changing k while the thread
        // runs. The rest is captured by reference and outlives the threads, which are joined
        // below.
        threads.emplace_back([&, k] {
            for (int run = 0; run < 3; ++run) {
                duoglance_result* result = nullptr;
                if (duoglance_compare_files(shared.options, first.c_str(), second.c_str(), &result,
                                            nullptr) == DUOGLANCE_OK) {
                    const char* text = nullptr;
                    duoglance_result_json(result, &text, nullptr, nullptr);
                    // Copied before the result is freed, as the text is read through the result.
                    // Each run writes over the one before, and a thread whose runs all fail leaves
                    // its string empty, which then differs from the expected JSON.
                    got[k] = text;
                }
                duoglance_result_free(result);
            }
        });
    }
    for (std::thread& thread : threads) {
        // The strings may be read only after this, and a std::thread destroyed without being
        // joined would end the program.
        thread.join();
    }
    for (const std::string& json : got) {
        EXPECT_EQ(json, expected);
    }
}

// What each bad input gives: its status, a text that says what, and no result.
struct BadCall {
    const char* what;
    duoglance_status status;
    const char* text;  // a part of the error's text
};

// Each case is a call with the status and the part of the message it must give. The loop at the
// end runs it twice, with and without a place for the error, and the folder is listed last to show
// that no refused call left a file behind.
TEST_F(LibraryTest, bad_input_gives_its_status_and_a_text_never_a_crash) {
    const std::vector<std::uint8_t> four(std::size_t{16} * 16 * 4, 128);
    const std::string sample = samplePath("scene.png");
    test::writeText(dir_.file("kein Bild.png"), "not a picture");
    test::writePng(dir_.file("echt.png"), test::randomImage(8, 8, 3));
    // A folder whose name ends in .png gets past the check of the output's extension, so the
    // failure comes only when the file is to be written.
    std::filesystem::create_directory(dir_.file("Ordner.png"));
    const std::string missingFolder = dir_.file("fehlt/diff.png");
    const std::string aFolder = dir_.file("Ordner.png");
    // Describes the 1024 bytes of four by whatever size, stride and channels a case wants. Some
    // cases claim far more memory than is there, so they count on being refused before a pixel is
    // read.
    const auto pixels = [&four](std::uint32_t width, std::uint32_t height, size_t stride,
                                size_t size, std::uint32_t channels = 4) {
        return duoglance_pixels{four.data(), size, width, height, stride, channels};
    };
    const auto comparePixels = [](duoglance_pixels first, duoglance_error** error) {
        // The second picture is valid in its measures, 16 x 16 with 64 bytes a row, so the refusal
        // has to come from the first. It shares the first's pointer, which makes both null in the
        // null pixels case, where the text must still name the first.
        const duoglance_pixels good{first.pixels, std::size_t{16} * 16 * 4, 16, 16, 64, 4};
        duoglance_result* result = nullptr;
        const duoglance_status status =
            duoglance_compare_pixels(nullptr, &first, &good, &result, error);
        EXPECT_EQ(result, nullptr);
        return status;
    };
    // The call takes its handles as arguments and does not hold them, so that the loop can run one
    // case again with fresh options and without an error.
    struct Case {
        BadCall expected;
        std::function<duoglance_status(duoglance_options*, duoglance_error**)> call;
    };
    const auto setting = [](const char* name, const char* value) {
        // Captures by value, since the returned function is called long after the parameters are
        // gone.
        return [=](duoglance_options* o, duoglance_error** e) {
            return duoglance_options_set(o, name, value, e);
        };
    };
    const auto number = [](const char* name, double value) {
        return [=](duoglance_options* o, duoglance_error** e) {
            return duoglance_options_set_number(o, name, value, e);
        };
    };
    const auto compareFiles = [](const std::string& first, const std::string& second,
                                 const std::vector<Setting>& settings = {}) {
        return [=](duoglance_options* o, duoglance_error** e) {
            for (const auto& [name, value] : settings) {
                // Each of these settings is acceptable by itself and must be taken. The refusal
                // under test comes only from the compare, where the options meet each other, the
                // pictures and the disk.
                EXPECT_EQ(duoglance_options_set(o, name.c_str(), value.c_str(), nullptr),
                          DUOGLANCE_OK);
            }
            duoglance_result* result = nullptr;
            const duoglance_status status =
                duoglance_compare_files(o, first.c_str(), second.c_str(), &result, e);
            EXPECT_EQ(result, nullptr);
            return status;
        };
    };
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    const std::vector<Case> cases = {
        {{"null options", DUOGLANCE_ERROR_USAGE, "options is NULL"},
         [](duoglance_options*, duoglance_error** e) {
             return duoglance_options_set(nullptr, "threshold", "0.1", e);
         }},
        {{"null name", DUOGLANCE_ERROR_USAGE, "name is NULL"}, setting(nullptr, "1")},
        {{"null value", DUOGLANCE_ERROR_USAGE, "value is NULL"}, setting("threshold", nullptr)},
        {{"unknown option", DUOGLANCE_ERROR_USAGE,
          "--treshold is not an option of a comparison; "
          "did you mean --threshold?"},
         setting("treshold", "0.1")},
        {{"folder option", DUOGLANCE_ERROR_USAGE, "--jobs is not an option"}, setting("jobs", "2")},
        {{"json", DUOGLANCE_ERROR_USAGE, "--json has no effect in the library"},
         setting("json", "true")},
        {{"NaN", DUOGLANCE_ERROR_USAGE, "--threshold: nan is not a number from 0 to 1"},
         number("threshold", nan)},
        {{"infinity", DUOGLANCE_ERROR_USAGE, "--min-psnr: inf is not a finite number"},
         number("min-psnr", inf)},
        {{"out of range", DUOGLANCE_ERROR_USAGE, "--threshold: 1.5 is not a number from 0 to 1"},
         number("threshold", 1.5)},
        {{"fade NaN", DUOGLANCE_ERROR_USAGE, "--fade: nan is not a number from 0 to 1"},
         number("fade", nan)},
        {{"shift tolerance", DUOGLANCE_ERROR_USAGE, "--shift-tolerance: 9 is not a whole number"},
         setting("shift-tolerance", "9")},
        {{"method", DUOGLANCE_ERROR_USAGE, "--method: cubic not in"}, setting("method", "cubic")},
        {{"flag value", DUOGLANCE_ERROR_USAGE, "--ssim"}, setting("ssim", "maybe")},
        {{"box", DUOGLANCE_ERROR_USAGE, "--ignore: 1,2,3 is not a box"},
         setting("ignore", "1,2,3")},
        {{"colour", DUOGLANCE_ERROR_USAGE, "--diff-color: red is not a colour"},
         setting("diff-color", "red")},
        {{"output type", DUOGLANCE_ERROR_USAGE, "--output must end in .jpg, .jpeg or .png: d.gif"},
         setting("output", "d.gif")},
        {{"empty mask", DUOGLANCE_ERROR_USAGE, "--mask: the path is empty"}, setting("mask", "")},
        {{"null pixels", DUOGLANCE_ERROR_USAGE, "first: pixels is NULL"},
         [&](duoglance_options*, duoglance_error** e) {
             // The other values fit together, 4 rows of 16 bytes making 64, so that the null
             // pointer is the only thing wrong.
             return comparePixels({nullptr, 64, 4, 4, 16, 4}, e);
         }},
        {{"stride below width x 4", DUOGLANCE_ERROR_USAGE, "a stride of 63 bytes is below 64"},
         [&](duoglance_options*, duoglance_error** e) {
             return comparePixels(pixels(16, 16, 63, four.size()), e);
         }},
        {{"short buffer", DUOGLANCE_ERROR_USAGE, "a buffer of 1023 bytes is too small"},
         [&](duoglance_options*, duoglance_error** e) {
             // One byte short: 16 rows of 64 bytes need 1024.
             return comparePixels(pixels(16, 16, 64, 1023), e);
         }},
        {{"zero width", DUOGLANCE_ERROR_USAGE, "a size of 0 x 16"},
         [&](duoglance_options*, duoglance_error** e) {
             return comparePixels(pixels(0, 16, 64, four.size()), e);
         }},
        {{"size overflow", DUOGLANCE_ERROR_USAGE, "a size of 4294967295 x 4294967295"},
         [&](duoglance_options*, duoglance_error** e) {
             // The bytes needed, about 2 to the power of 66, do not fit in 64 bits, and the
             // claimed stride and size are the largest there are, so the size of the picture
             // itself has to be refused.
             return comparePixels(pixels(UINT32_MAX, UINT32_MAX, SIZE_MAX, SIZE_MAX), e);
         }},
        {{"stride overflow", DUOGLANCE_ERROR_USAGE, "is too small"},
         [&](duoglance_options*, duoglance_error** e) {
             // Sixteen such rows are more than size_t can count, so the needed size cannot be
             // found by a plain multiplication.
             return comparePixels(pixels(16, 16, SIZE_MAX / 2, four.size()), e);
         }},
        {{"two channels", DUOGLANCE_ERROR_USAGE, "2 channels, not 3 or 4"},
         [&](duoglance_options*, duoglance_error** e) {
             return comparePixels(pixels(16, 16, 64, four.size(), 2), e);
         }},
        {{"null result", DUOGLANCE_ERROR_USAGE, "result is NULL"},
         [&](duoglance_options* o, duoglance_error** e) {
             return duoglance_compare_files(o, sample.c_str(), sample.c_str(), nullptr, e);
         }},
        {{"null path", DUOGLANCE_ERROR_USAGE, "second is NULL"},
         [&](duoglance_options* o, duoglance_error** e) {
             duoglance_result* result = nullptr;
             return duoglance_compare_files(o, sample.c_str(), nullptr, &result, e);
         }},
        {{"missing file", DUOGLANCE_ERROR_INPUT, "failed to load fehlt.png"},
         compareFiles(dir_.file("fehlt.png"), sample)},
        {{"not an image", DUOGLANCE_ERROR_INPUT, "failed to load kein Bild.png"},
         compareFiles(dir_.file("kein Bild.png"), sample)},
        {{"two types", DUOGLANCE_ERROR_INPUT, ""},
         compareFiles(dir_.file("echt.png"), dir_.file("photo.jpg"))},
        {{"options that do not fit", DUOGLANCE_ERROR_USAGE, "--fade: applies to --style highlight"},
         compareFiles(sample, sample, {{"fade", "0.2"}})},
        {{"box outside", DUOGLANCE_ERROR_USAGE, "the box lies outside the 8 x 8 image echt.png"},
         compareFiles(dir_.file("echt.png"), dir_.file("echt.png"), {{"ignore", "20,20,2,2"}})},
        {{"missing folder", DUOGLANCE_ERROR_OUTPUT, "[IOError]"},
         compareFiles(sample, sample, {{"output", missingFolder}})},
        {{"a folder where the file goes", DUOGLANCE_ERROR_OUTPUT, "[IOError]"},
         compareFiles(sample, sample, {{"output", aFolder}})},
        {{"replacing an input", DUOGLANCE_ERROR_OUTPUT, "would replace an input file"},
         compareFiles(dir_.file("echt.png"), sample, {{"output", dir_.file("echt.png")}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.what);
        Handles lib;
        EXPECT_EQ(c.call(lib.options, &lib.error), c.expected.status);
        ASSERT_NE(lib.error, nullptr);
        EXPECT_EQ(duoglance_error_status(lib.error), c.expected.status);
        EXPECT_NE(lib.errorText().find(c.expected.text), std::string::npos) << lib.errorText();
        EXPECT_FALSE(lib.errorText().empty());
        // Without an error handle the status is the same.
        Handles again;
        EXPECT_EQ(c.call(again.options, nullptr), c.expected.status);
    }
    // Just the folder and the two files made at the start, so neither a difference file nor the
    // missing folder was created.
    EXPECT_EQ(test::listing(dir_.path()),
              (std::vector<std::string>{"Ordner.png", "echt.png", "kein Bild.png"}));
}

// The threshold is set to 0, then 2 is refused, and the comparison must still report 0. The
// variable starts at 1 so that a getter which writes nothing cannot pass.
TEST_F(LibraryTest, a_refused_value_leaves_the_options_as_they_were) {
    Handles lib;
    ASSERT_EQ(lib.set({{"threshold", "0"}}), DUOGLANCE_OK);
    EXPECT_EQ(lib.set({{"threshold", "2"}}), DUOGLANCE_ERROR_USAGE);
    ASSERT_EQ(duoglance_compare_files(lib.options, samplePath("scene-edited.png").c_str(),
                                      samplePath("scene.png").c_str(), &lib.result, nullptr),
              DUOGLANCE_OK);
    double threshold = 1;
    EXPECT_EQ(duoglance_result_number(lib.result, "threshold", &threshold, nullptr), DUOGLANCE_OK);
    EXPECT_EQ(threshold, 0.0);
}

TEST_F(LibraryTest, getters_refuse_what_the_result_does_not_hold) {
    Handles lib;
    ASSERT_EQ(duoglance_compare_files(lib.options, samplePath("scene-edited.png").c_str(),
                                      samplePath("scene.png").c_str(), &lib.result, nullptr),
              DUOGLANCE_OK);
    double number = 0;
    std::int64_t whole = 0;
    duoglance_box box{};
    uint8_t byte = 0;
    size_t needed = 0;
    // Each pair is the status a call gave and the status it should give; the calls run in order
    // while the list is built. The first ones ask for what this result lacks: an SSIM not
    // requested, an unknown name, a value that is not of the type asked for, a region past the
    // end, a picture not kept. The last ones pass null where a pointer is needed.
    const std::vector<std::pair<duoglance_status, duoglance_status>> calls = {
        {duoglance_result_number(lib.result, "ssim", &number, nullptr), DUOGLANCE_ERROR_NO_VALUE},
        {duoglance_result_number(lib.result, "nothing", &number, nullptr),
         DUOGLANCE_ERROR_NO_VALUE},
        {duoglance_result_integer(lib.result, "psnr", &whole, nullptr), DUOGLANCE_ERROR_NO_VALUE},
        {duoglance_result_integer(lib.result, "regions.9.pixels", &whole, nullptr),
         DUOGLANCE_ERROR_NO_VALUE},
        {duoglance_result_box(lib.result, "ratio", &box, nullptr), DUOGLANCE_ERROR_NO_VALUE},
        {duoglance_result_difference(lib.result, &byte, 1, &needed, nullptr),
         DUOGLANCE_ERROR_NO_VALUE},
        {duoglance_result_number(nullptr, "ratio", &number, nullptr), DUOGLANCE_ERROR_USAGE},
        {duoglance_result_number(lib.result, nullptr, &number, nullptr), DUOGLANCE_ERROR_USAGE},
        {duoglance_result_integer(lib.result, "ratio", nullptr, nullptr), DUOGLANCE_ERROR_USAGE},
        {duoglance_result_json(lib.result, nullptr, nullptr, nullptr), DUOGLANCE_ERROR_USAGE},
    };
    for (std::size_t k = 0; k < calls.size(); ++k) {
        EXPECT_EQ(calls[k].first, calls[k].second) << "call " << k;
    }

    Handles kept;
    ASSERT_EQ(duoglance_options_keep_difference(kept.options, 1, nullptr), DUOGLANCE_OK);
    ASSERT_EQ(duoglance_compare_files(kept.options, samplePath("scene-edited.png").c_str(),
                                      samplePath("scene.png").c_str(), &kept.result, nullptr),
              DUOGLANCE_OK);
    // One byte less than the 400 * 300 * 4 = 480000 the picture takes. The call must refuse it,
    // still report the full size in needed, and name the 479999 bytes it was offered.
    std::vector<std::uint8_t> small(400 * 300 * 4 - 1);
    EXPECT_EQ(
        duoglance_result_difference(kept.result, small.data(), small.size(), &needed, &kept.error),
        DUOGLANCE_ERROR_BUFFER_TOO_SMALL);
    EXPECT_EQ(needed, 400u * 300u * 4u);
    EXPECT_NE(kept.errorText().find("479999 bytes"), std::string::npos) << kept.errorText();
}

TEST(library_names, status_names_and_versions) {
    // The function answers from the linked library and the macro from the header this test was
    // compiled with, so they differ if the two do not belong together.
    EXPECT_EQ(duoglance_api_version(), DUOGLANCE_API_VERSION);
    EXPECT_STREQ(duoglance_status_name(DUOGLANCE_ERROR_INPUT), "input");
    EXPECT_STREQ(duoglance_status_name(DUOGLANCE_ERROR_OUT_OF_MEMORY), "out-of-memory");
    EXPECT_STREQ(duoglance_status_name(static_cast<duoglance_status>(7)), "internal");
    EXPECT_STREQ(duoglance_error_text(nullptr), "");
    // Without an error handle the answer is the usage status and not DUOGLANCE_OK, so a null
    // handle cannot be used to tell whether a call succeeded.
    EXPECT_EQ(duoglance_error_status(nullptr), DUOGLANCE_ERROR_USAGE);
    EXPECT_GT(std::strlen(duoglance_version()), 0u);
}

}  // namespace
}  // namespace duoglance
