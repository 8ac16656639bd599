/*
 * Exercises the way from dropped file names to a status line and a shown difference picture.
 * Functions on paths, times, memory and window sizes are checked through tables of inputs and
 * results. The drop tests share a fixture: a temporary folder, a recording window and a
 * ComparisonRequest wired to that window both as status line and as result view. A drop passes
 * name checks, one decode of the pair, a comparison that writes the difference file, and then the
 * window's calls and the hand-over of the images. The tests read the recorded logs and the folder,
 * so they clear the logs between drops whose entries they count.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "engine/resize.hpp"
#include "front/compare_images.hpp"
#include "front/comparison_request.hpp"
#include "front/decode_pair.hpp"
#include "front/input_formats.hpp"
#include "front/memory_budget.hpp"
#include "front/path_split.hpp"
#include "front/result_view.hpp"
#include "front/status.hpp"
#include "images/error.hpp"
#include "images/image_file.hpp"
#include "images/native_path.hpp"
#include "tests/test_support.hpp"
#include "tests/test_system.hpp"

namespace duoglance {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Both slashes separate here, and the last one ends the folder. The extension starts at the last
// dot that has something after it and is not the name's first character: "a.png." gives "a" and
// ".png.", while "a.." and ".png" have no extension. The separator is dropped from "C:\\a.png" but
// kept for "\\a.png", whose folder would otherwise be empty and read as the current one. A drive
// is one letter before the colon, so "1:a.png" is a plain name.
TEST(split_path, windows_rule) {
    const struct {
        const char *path, *dir, *name, *ext;
    } cases[] = {
        {"C:\\pics\\a.b.png", "C:\\pics", "a.b", ".png"},
        {"C:\\a.png", "C:", "a", ".png"},
        {".png", "", ".png", ""},
        {"a..png", "", "a.", ".png"},
        {"a.png.", "", "a", ".png."},
        {"a..", "", "a..", ""},
        {"C:/mixed\\dir/x.tga", "C:/mixed\\dir", "x", ".tga"},
        {"\\a.png", "\\", "a", ".png"},
        {"C:\\pics\\", "C:\\pics", "", ""},
        // Drive-relative: the current folder of that drive, which the difference file shares.
        {"C:a.png", "C:.", "a", ".png"},
        {"d:x\\a.png", "d:x", "a", ".png"},
        {"C:", "C:.", "", ""},
        {"1:a.png", "", "1:a", ".png"},
        {"\\\\server\\share\\a.png", "\\\\server\\share", "a", ".png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const PathPieces pieces = splitPath(c.path, PathStyle::windows);
        EXPECT_EQ(pieces.dir, c.dir);
        EXPECT_EQ(pieces.name, c.name);
        EXPECT_EQ(pieces.ext, c.ext);
        // The file name is the name and extension put back together without the folder, so a path
        // that ends in a separator, "C:\\pics\\", has an empty one.
        EXPECT_EQ(fileName(c.path, PathStyle::windows), std::string(c.name) + c.ext);
    }
}

// The root stays "/" because an empty folder means the current one. Windows paths fall apart
// differently here: without a slash, "C:\\pics\\a.b.png" is a single name in the current folder,
// and only its last dot splits it.
TEST(split_path, posix_rule_splits_only_at_slashes) {
    const struct {
        const char *path, *dir, *name, *ext;
    } cases[] = {
        {"/pics/a.b.png", "/pics", "a.b", ".png"},
        {"/a.png", "/", "a", ".png"},
        {"dir/.png", "dir", ".png", ""},
        {"dir/a..png", "dir", "a.", ".png"},
        {"dir/a.png.", "dir", "a", ".png."},
        {"dir/a..", "dir", "a..", ""},
        {"a.png", "", "a", ".png"},
        // A backslash is part of the name here.
        {"/pics/back\\slash.png", "/pics", "back\\slash", ".png"},
        {"C:\\pics\\a.b.png", "", "C:\\pics\\a.b", ".png"},
        {"C:a.png", "", "C:a", ".png"},  // a colon is a character of the name
        {"/x.y/readme", "/x.y", "readme", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const PathPieces pieces = splitPath(c.path, PathStyle::posix);
        EXPECT_EQ(pieces.dir, c.dir);
        EXPECT_EQ(pieces.name, c.name);
        EXPECT_EQ(pieces.ext, c.ext);
    }
}

// The result is the first file's folder, a separator, then "diff-", both names without extension
// and ".jpg". The second file's folder plays no part. An empty folder adds no separator, and the
// POSIX root does not double its own. The Windows style joins with a backslash even after forward
// slashes, hence "/tmp/x\\diff-a.b.jpg". The "C:." folder keeps a drive-relative output
// drive-relative: "C:\\diff-a.b.jpg" would land in the drive's root.
TEST(output_path, goes_into_the_first_files_folder) {
    const struct {
        PathStyle style;
        const char *first, *second, *output;
    } cases[] = {
        {PathStyle::windows, "C:\\pics\\a.png", "D:\\other\\b.png", "C:\\pics\\diff-a.b.jpg"},
        {PathStyle::windows, "C:\\x\\photo.old.png", "C:\\y\\photo.png",
         "C:\\x\\diff-photo.old.photo.jpg"},
        {PathStyle::windows, "C:\\a.png", "b.png", "C:\\diff-a.b.jpg"},
        {PathStyle::windows, "C:a.png", "D:\\b.png", "C:.\\diff-a.b.jpg"},
        {PathStyle::windows, "a.png", "C:b.png", "diff-a.b.jpg"},
        {PathStyle::windows, "/tmp/x/a.png", "/tmp/b.png", "/tmp/x\\diff-a.b.jpg"},
        {PathStyle::posix, "/pics/a.png", "/other/b.png", "/pics/diff-a.b.jpg"},
        {PathStyle::posix, "/x/photo.old.png", "/y/photo.png", "/x/diff-photo.old.photo.jpg"},
        {PathStyle::posix, "/a.png", "/b/b.png", "/diff-a.b.jpg"},
        {PathStyle::posix, "a.png", "b.png", "diff-a.b.jpg"},
        {PathStyle::posix, "/in\\here/a.png", "b.png", "/in\\here/diff-a.b.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(outputPathFor(c.first, c.second, c.style), c.output);
    }
}

// The folder and the last extension go, so "NEIGHBOUR.v2.exe" keeps its ".v2". Only ASCII letters
// are lowered: the two bytes of the UTF-8 letter before "trilinear" must come out untouched, as a
// bytewise change could break the character.
TEST(selection_text, is_the_lower_cased_program_name) {
    const struct {
        PathStyle style;
        const char *path, *text;
    } cases[] = {
        {PathStyle::windows, "C:\\Tools\\Bicubic Compare.exe", "bicubic compare"},
        {PathStyle::windows, "D:\\x\\NEIGHBOUR.v2.exe", "neighbour.v2"},
        {PathStyle::windows, "tool", "tool"},
        {PathStyle::windows, "\xC3\x84trilinear.exe", "\xC3\x84trilinear"},
        {PathStyle::posix, "/usr/bin/Bicubic-Duoglance", "bicubic-duoglance"},
        {PathStyle::posix, "./build/window/duoglance", "duoglance"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(selectionTextOf(c.path, c.style), c.text);
    }
}

// None of these files is created, so the answer has to come from the text alone. The extension is
// compared whole and without regard to case: "a.png|" fails on its extra character, "a.|.png"
// passes because the bar is in the name, and ".png" fails because a leading dot starts no
// extension.
TEST(supported_file, looks_at_the_extension_only) {
    const struct {
        const char* path;
        bool supported;
    } cases[] = {{"a.png", true},   {"a.PNG", true},   {"a.Jpg", true},      {"a.jpeg", true},
                 {"a.bmp", true},   {"a.tga", true},   {"a.xcf", false},     {"notes", false},
                 {"a.pn", false},   {"a.png|", false}, {"a.jpg.txt", false}, {".png", false},
                 {"a.|.png", true}, {"a.", false},     {"a.webp", true},     {"a.GIF", true},
                 {"a.tif", true},   {"a.Tiff", true},  {"a.avif", true},     {"a.heic", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(isSupportedFile(c.path), c.supported) << c.path;
    }
}

TEST(status_line, is_a_blank_the_message_and_the_time) {
    // A fixed time keeps the expected text independent of the clock. The single-digit values show
    // that hour, minute and second are padded to two digits.
    std::tm time{};
    time.tm_hour = 9;
    time.tm_min = 5;
    time.tm_sec = 3;
    EXPECT_EQ(composeStatusLine({"Please provide exactly two image files"}, time),
              " Please provide exactly two image files - 09:05:03");
    time.tm_hour = 17;
    time.tm_min = 42;
    time.tm_sec = 10;
    EXPECT_EQ(composeStatusLine({"98.765% Similarity - a.png b.png"}, time),
              " 98.765% Similarity - a.png b.png - 17:42:10");
    // Several messages are joined by one blank each, and the time is added once, after the last.
    EXPECT_EQ(composeStatusLine({"one", "two"}, time), " one two - 17:42:10");
}

// The status bar and the window as the front end sees them, recording what it asks of them.
class FakeWindow : public StatusLineDisplay, public ResultWindow {
public:
    // Status lines in the order written. Tests that expect exactly one line per drop clear this
    // first.
    std::vector<std::string> lines;
    // The calls that change the window, in order and with their sizes, so one comparison checks
    // both sequence and values. Its length also serves as a clock for the entries of viewing.
    std::vector<std::string> calls;
    ScreenSize screen{1920, 1080};
    // Makes setPictureFromFile throw before it records anything, so calls then ends with the
    // resize that came before it.
    bool pictureFails = false;

    void setStatusText(const std::string& line) override { lines.push_back(line); }
    ScreenSize screenSize() const override { return screen; }
    void setClientSize(int width, int height) override {
        calls.push_back("client " + std::to_string(width) + "x" + std::to_string(height));
    }
    void setPictureFromFile(const std::string& path) override {
        if (pictureFails) {
            throw IOError("cannot read " + path);
        }
        const Image picture = loadImage(path);  // the file must be complete by now
        calls.push_back("picture " + std::to_string(picture.width) + "x" +
                        std::to_string(picture.height));
    }
    void showPicture() override { calls.push_back("show picture"); }
    void hideHelpText() override { calls.push_back("hide help"); }
    // What a viewer is handed and asked to let go of, each after how many of the calls above.
    void keepRunImages(RunImages&& images) override {
        // The size recorded is that of the second image, which must already match the first when
        // it gets here. The entry is built before the move below, since images may be empty
        // afterwards.
        viewing.push_back("keep " + std::to_string(images.second->width) + "x" +
                          std::to_string(images.second->height) +
                          (images.resized ? " resized" : "") + " after " +
                          std::to_string(calls.size()));
        kept = std::move(images);
    }
    void releaseRunImages() override {
        viewing.push_back("release after " + std::to_string(calls.size()));
        // Assigning an empty RunImages drops this window's shares of both images; their memory is
        // freed if nobody else holds one.
        kept = RunImages();
    }
    // The first image stands for the whole set: it is null in a fresh or released RunImages and
    // set in one that was handed over.
    bool holdsRunImages() const override { return kept.first != nullptr; }
    void showWaitingFirst(const std::optional<std::string>& fileName) override {
        waiting = fileName;
    }
    // Empty when no file waits.
    std::optional<std::string> waiting;  // as the help area names it
    std::vector<std::string> viewing;
    RunImages kept;
};

// Each test gets a new folder, window and request. The order of the members matters: request_ is
// built from window_, and special_ is made in dir_, so each is declared after what it needs and
// destroyed before it.
class DropTest : public ::testing::Test {
protected:
    TempDir dir_;
    FakeWindow window_;
    ComparisonRequest request_{ResizeMethod::bilinear, window_, window_};

    void SetUp() override {
        // a.png and c.PNG come from the same arguments, so they hold equal pixels and compare at
        // 100 %, while b.png differs. c.PNG also lets a test check that the case of an extension
        // does not separate types.
        test::writePng(dir_.file("a.png"), test::randomImage(200, 150, 1));
        test::writePng(dir_.file("b.png"), test::randomImage(200, 150, 2));
        test::writePng(dir_.file("c.PNG"), test::randomImage(200, 150, 1));
        // Text under a supported extension: it passes the checks by name and fails only when
        // decoded.
        test::writeText(dir_.file("x.png"), "hello");
        // The .xcf files hold real PNG data, so a refusal of them can come only from the
        // extension, not from a failed decode.
        test::writePng(dir_.file("a.xcf"), test::randomImage(4, 4, 3));
        test::writePng(dir_.file("b.xcf"), test::randomImage(4, 4, 3));
        test::writeJpg(dir_.file("a.jpg"), test::randomImage(4, 4, 3));
        test::writeJpg(dir_.file("b.jpeg"), test::randomImage(4, 4, 3));
        test::writeText(dir_.file("notes"), "notes");
        test::writeText(dir_.file("readme"), "readme");
        // A folder with a supported extension gets past the name checks too, so opening it is what
        // has to fail.
        fs::create_directory(dir_.file("folder.png"));
        special_ = std::make_unique<test::SpecialFiles>(dir_);
    }
    std::unique_ptr<test::SpecialFiles> special_;  // a pipe or devices, none a regular file
};

// The rows follow the order of the checks: number of files, extension, equal types, then decoding.
// Files such as b.webp or a.tif do not exist, yet their rows expect the type message, which shows
// that types are compared before anything is opened. A load failure names the file that failed:
// x.png is named whether it is dropped first or second.
TEST_F(DropTest, each_refusal_writes_its_line_and_changes_nothing) {
    const struct {
        std::vector<std::string> names;
        std::string message;
    } cases[] = {
        {{}, "Please provide exactly two image files"},
        {{"a.xcf"}, "Invalid file: a.xcf"},
        {{"notes"}, "Invalid file: notes"},
        {{"a.png", "b.png", "c.PNG"}, "Please provide exactly two image files"},
        {{"a.jpg", "b.jpeg"}, "Image types must be the same"},
        {{"a.png", "a.jpg"}, "Image types must be the same"},
        {{"a.png", "b.webp"}, "Image types must be the same"},
        {{"a.tif", "b.avif"}, "Image types must be the same"},
        // A .tif and a .tiff are one type: decoding is tried.
        {{"missing.tif", "b.TIFF"}, "failed to load missing.tif - can't fopen"},
        {{"a.xcf", "b.xcf"}, "Invalid file: a.xcf"},
        {{"notes", "readme"}, "Invalid file: notes"},
        {{"x.png", "b.png"}, "failed to load x.png - unknown image type"},
        {{"b.png", "x.png"}, "failed to load x.png - unknown image type"},
        {{"a.png", "missing.png"}, "failed to load missing.png - can't fopen"},
        {{"folder.png", "a.png"}, "failed to load folder.png - can't fopen"},
        // Both decoded at once; when both fail, the first file is named.
        {{"x.png", "missing.png"}, "failed to load x.png - unknown image type"},
        {{"missing.png", "x.png"}, "failed to load missing.png - can't fopen"},
    };
    // Taken once, before the loop: a refusal must leave no new file, so the same listing has to
    // hold after each case. The bytes of a.png are kept as well because a listing would not show
    // an overwritten file.
    const auto before = test::listing(dir_.path());
    const auto bytesBefore = test::readBytes(dir_.file("a.png"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> paths;
        for (const auto& name : c.names) {
            paths.push_back(dir_.file(name));
        }
        window_.lines.clear();
        request_.onDrop(paths);
        ASSERT_EQ(window_.lines.size(), 1u);
        EXPECT_EQ(test::statusMessage(window_.lines[0]), c.message);
        EXPECT_TRUE(window_.calls.empty());
        EXPECT_EQ(test::listing(dir_.path()), before);
    }
    for (const std::string& path : special_->paths()) {
        SCOPED_TRACE(path);
        window_.lines.clear();
        // The special file comes first with a good second one, so the message must name it. It
        // reads like a missing file's, because a pipe or device has to be turned down rather than
        // read: reading a pipe without a writer could block the test.
        request_.onDrop({path, dir_.file("a.png")});
        ASSERT_EQ(window_.lines.size(), 1u);
        EXPECT_EQ(test::statusMessage(window_.lines[0]),
                  "failed to load " + fileName(path) + " - can't fopen");
        EXPECT_TRUE(window_.calls.empty());
        EXPECT_EQ(test::listing(dir_.path()), before);
    }
    EXPECT_EQ(test::readBytes(dir_.file("a.png")), bytesBefore);
}

TEST_F(DropTest, a_pair_is_compared_written_shown_and_reported) {
    request_.onDrop({dir_.file("a.png"), dir_.file("c.PNG")});  // case does not matter
    ASSERT_EQ(window_.lines.size(), 1u);
    EXPECT_EQ(test::statusMessage(window_.lines[0]), "100.000% Similarity - a.png c.PNG");
    // The client area is the picture plus 5 in each direction: 200x150 gives 205x155. The window
    // is sized before the picture is loaded, and the help text is hidden last.
    EXPECT_EQ(window_.calls, (std::vector<std::string>{"client 205x155", "picture 200x150",
                                                       "show picture", "hide help"}));
    const Image difference = loadImage(dir_.file("diff-a.c.jpg"));
    for (const Pixel& p : difference.data) {
        ASSERT_LE(std::max({p[0], p[1], p[2]}), 1);  // black, up to JPEG noise
    }

    window_.lines.clear();
    request_.onDrop({dir_.file("a.png"), dir_.file("b.png")});
    ASSERT_EQ(window_.lines.size(), 1u);
    // The pixels differ, so the figure is not fixed here and only the end of the line is compared.
    EXPECT_THAT(test::statusMessage(window_.lines[0]),
                ::testing::EndsWith("% Similarity - a.png b.png"));
}

// Every file gets the same pixels, so each pair must reach 100 % and the names alone vary. Each
// name is compared with the next one, which puts all but the outermost names in both positions,
// first and second.
TEST_F(DropTest, any_names_are_compared_and_named_in_the_line) {
    const std::vector<std::string>& names = test::kUnusualNames;
    for (std::size_t k = 0; k < names.size(); ++k) {
        test::writePng(dir_.file(names[k]), test::randomImage(200, 150, 1));
    }
    for (std::size_t k = 0; k + 1 < names.size(); ++k) {
        const std::string& first = names[k];
        const std::string& second = names[k + 1];
        SCOPED_TRACE(first + " " + second);
        window_.lines.clear();
        request_.onDrop({dir_.file(first), dir_.file(second)});
        ASSERT_EQ(window_.lines.size(), 1u);
        EXPECT_EQ(test::statusMessage(window_.lines[0]),
                  "100.000% Similarity - " + first + " " + second);
        // The expected name is built with splitPath in the style of the running system, because
        // some of these names may split differently elsewhere.
        const std::string output =
            "diff-" + splitPath(first).name + "." + splitPath(second).name + ".jpg";
        // Loading the file back proves that it was written under exactly this name and is a
        // complete picture.
        EXPECT_EQ(loadImage(dir_.file(output)).width, 200);
    }
}

TEST_F(DropTest, a_second_image_of_another_size_is_brought_to_the_first_ones) {
    test::writePng(dir_.file("small.png"), test::randomImage(50, 40, 4));
    for (const ResizeMethod method : {ResizeMethod::neighbour, ResizeMethod::bilinear,
                                      ResizeMethod::trilinear, ResizeMethod::bicubic}) {
        SCOPED_TRACE(std::string(methodName(method)));
        // The method is given on construction, so each round needs its own request; all of them
        // report to the fixture's window.
        ComparisonRequest withMethod(method, window_, window_);
        window_.lines.clear();
        withMethod.onDrop({dir_.file("a.png"), dir_.file("small.png")});
        ASSERT_EQ(window_.lines.size(), 1u);
        EXPECT_THAT(test::statusMessage(window_.lines[0]),
                    ::testing::EndsWith("% Similarity - a.png small.png"));
        const Image difference = loadImage(dir_.file("diff-a.small.jpg"));
        // The difference has the first image's size, 200x150, although the second file is 50x40:
        // the second is scaled, never the first.
        EXPECT_EQ(difference.width, 200);
        EXPECT_EQ(difference.height, 150);
    }
}

// A single supported file is not decoded when it is dropped; it waits until a second one arrives.
// That is why x.png followed by a.png reports x.png only on the second drop and then leaves
// nothing waiting. A second file that fails its type check or its decode keeps the first one
// waiting, while a drop of no file or of three ends the wait.
TEST_F(DropTest, one_file_waits_for_a_second_single_file_named_in_the_help_area) {
    const std::string accented = "première vue 😀.png";
    const std::string cjk = "写真 two.png";
    test::writePng(dir_.file(accented), test::randomImage(200, 150, 1));
    test::writePng(dir_.file(cjk), test::randomImage(200, 150, 1));
    const std::string waitingText = std::string(kWaitingForSecond) + " ";
    const struct {
        const char* label;
        std::vector<std::vector<std::string>> drops;
        // Empty for a pair whose percentage is not fixed; such a line is compared by its end
        // instead.
        std::string message;                 // the last status line's
        std::optional<std::string> waiting;  // the file still waiting, by name
        const char* written;                 // the difference file the drops wrote, or nullptr
    } rows[] = {
        {"one file waits", {{accented}}, waitingText + accented, accented, nullptr},
        {"a second single file completes the pair",
         {{accented}, {cjk}},
         "100.000% Similarity - " + accented + " " + cjk,
         std::nullopt,
         "diff-première vue 😀.写真 two.jpg"},
        {"a pair dropped meanwhile is compared on its own",
         {{"a.png"}, {accented, cjk}},
         "100.000% Similarity - " + accented + " " + cjk,
         std::nullopt,
         "diff-première vue 😀.写真 two.jpg"},
        {"a second of another type is refused, the first goes on waiting",
         {{"a.png"}, {"a.jpg"}},
         "Image types must be the same",
         "a.png",
         nullptr},
        {"and a fitting one completes it afterwards",
         {{"a.png"}, {"a.jpg"}, {"b.png"}},
         "",
         std::nullopt,
         "diff-a.b.jpg"},
        {"a second that does not decode leaves the first waiting",
         {{"a.png"}, {"x.png"}},
         "failed to load x.png - unknown image type",
         "a.png",
         nullptr},
        {"a first that does not decode ends the wait",
         {{"x.png"}, {"a.png"}},
         "failed to load x.png - unknown image type",
         std::nullopt,
         nullptr},
        {"an unsupported file does not wait",
         {{"a.xcf"}},
         "Invalid file: a.xcf",
         std::nullopt,
         nullptr},
        {"a drop of no file ends the wait",
         {{"a.png"}, {}},
         "Please provide exactly two image files",
         std::nullopt,
         nullptr},
        {"three files end it too",
         {{"a.png"}, {"a.png", "b.png", "a.png"}},
         "Please provide exactly two image files",
         std::nullopt,
         nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // Taken anew for each row, since difference files written by earlier rows stay in the
        // folder.
        const auto before = test::listing(dir_.path());
        FakeWindow shown;
        // A new window and request for each row, so a file left waiting by one row cannot pair up
        // with the next row's first drop.
        ComparisonRequest fresh{ResizeMethod::bilinear, shown, shown};
        for (const auto& drop : row.drops) {
            std::vector<std::string> paths;
            paths.reserve(drop.size());
            for (const auto& name : drop) {
                paths.push_back(dir_.file(name));
            }
            fresh.onDrop(paths);
        }
        ASSERT_FALSE(shown.lines.empty());
        if (!row.message.empty()) {
            EXPECT_EQ(test::statusMessage(shown.lines.back()), row.message);
        } else {
            EXPECT_THAT(test::statusMessage(shown.lines.back()),
                        ::testing::EndsWith("% Similarity - a.png b.png"));
        }
        EXPECT_EQ(shown.waiting, row.waiting);
        // The request's own state has to agree with what the window was told; a mismatch would
        // show a waiting file that the next drop does not use.
        EXPECT_EQ(fresh.waitingFirst().has_value(), row.waiting.has_value());
        // Compared by listing, whose names are UTF-8 on every system.
        std::vector<std::string> expected = before;
        if (row.written != nullptr) {
            // Two rows write the same difference file. The second of them replaces it, so the name
            // is added only when it is not there yet; a blind push would expect it twice. The sort
            // restores the order that listing returns.
            if (std::find(expected.begin(), expected.end(), row.written) == expected.end()) {
                expected.push_back(row.written);
                std::sort(expected.begin(), expected.end());
            }
        } else {
            // Without a written file the window must not have been touched either: no resize, no
            // picture, help text still there.
            EXPECT_TRUE(shown.calls.empty());
        }
        EXPECT_EQ(test::listing(dir_.path()), expected);
    }
}
TEST_F(DropTest, a_shown_result_leaves_its_images_and_figures_with_the_window) {
    test::writePng(dir_.file("small.png"), test::randomImage(50, 40, 4));
    request_.onDrop({dir_.file("a.png"), dir_.file("small.png")});
    ASSERT_EQ(window_.calls.size(), 4u);  // the result view's
    // The hand-over comes after the four calls that show the result. The second image is kept at
    // the first one's size and marked as resized, since small.png itself is 50x40.
    EXPECT_EQ(window_.viewing, (std::vector<std::string>{"keep 200x150 resized after 4"}));
    const Image first = loadImage(dir_.file("a.png"));
    const Image second =
        resizeImage(loadImage(dir_.file("small.png")), 200, 150, ResizeMethod::bilinear);
    // The kept images are checked against a separate load and resize of the files, so they must be
    // the pixels that were compared, not the difference picture.
    EXPECT_EQ(*window_.kept.first, first);
    EXPECT_EQ(*window_.kept.second, second);
    // Measuring the expected images again gives the figures the window should hold; equal values
    // show that those figures belong to the resized second image.
    const DifferenceFigures figures = measureDifference(first, second, MeasureOptions{});
    EXPECT_EQ(window_.kept.figures.changedPixels, figures.changedPixels);
    EXPECT_EQ(window_.kept.figures.psnr, figures.psnr);
    EXPECT_EQ(window_.kept.secondPath, dir_.file("small.png"));
    // Neither a refusal by name nor a pair that fails to decode lets go of them; the next
    // shown result replaces them.
    window_.calls.clear();
    // Both logs start empty again, so any "release" or "keep" caused by the three drops below
    // would show, and the later "after 4" counts the next result's calls alone.
    window_.viewing.clear();
    request_.onDrop({dir_.file("a.xcf"), dir_.file("b.xcf")});
    request_.onDrop({dir_.file("x.png"), dir_.file("a.png")});
    request_.onDrop({dir_.file("a.png"), dir_.file("missing.png")});
    EXPECT_THAT(window_.viewing, ::testing::IsEmpty());
    EXPECT_EQ(*window_.kept.first, first);
    request_.onDrop({dir_.file("b.png"), dir_.file("a.png")});
    // Both files are 200x150, so the entry lacks "resized". There is no release before it: the new
    // images simply take the place of the old.
    EXPECT_EQ(window_.viewing, (std::vector<std::string>{"keep 200x150 after 4"}));
    // A result too small to be shown replaces them with nothing.
    window_.viewing.clear();
    // 60x60 is below the size at which a result is shown, so the four earlier calls stay four. The
    // old images still have to go, because the window would otherwise offer images of a pair that
    // is no longer the last one compared.
    test::writePng(dir_.file("tiny.png"), test::randomImage(60, 60, 5));
    request_.onDrop({dir_.file("tiny.png"), dir_.file("tiny.png")});
    EXPECT_EQ(window_.viewing, (std::vector<std::string>{"release after 4"}));
    EXPECT_FALSE(window_.holdsRunImages());
}

// Runs the same comparison twice for each style, with and without a place for the resized second
// image. The 60x40 image has to be scaled to 120x90 either way, so asking for it may only hand out
// what the run makes, not change the result.
TEST(compare_images, keeping_the_second_changes_neither_the_file_nor_the_ratio) {
    TempDir dir;
    const Image first = test::randomImage(120, 90, 1);
    const Image second = test::randomImage(60, 40, 2);
    for (const PictureStyle style : {PictureStyle::abs, PictureStyle::highlight}) {
        SCOPED_TRACE(static_cast<int>(style));
        ComparisonSettings settings;
        settings.style = style;
        settings.measures = MeasureOptions{};
        const ComparisonResult plain =
            compareImages(first, second, dir.file("plain.jpg"), settings, {});
        Image kept;
        const ComparisonResult keeping =
            compareImages(first, second, dir.file("keeping.jpg"), settings, {}, &kept);
        // Compared as bytes rather than pixels, so even a difference in how the JPEG was encoded
        // would fail.
        EXPECT_EQ(test::readBytes(dir.file("plain.jpg")), test::readBytes(dir.file("keeping.jpg")));
        EXPECT_EQ(keeping.similarity, plain.similarity);
        EXPECT_EQ(kept, resizeImage(second, 120, 90, ResizeMethod::bilinear));
    }
}

// The output name depends on the paths alone, so the same pair writes to the same file. b.png gets
// the pixels of a.png between the drops, which means that a leftover file or a remembered decode
// would show up in the bytes or in the percentage.
TEST_F(DropTest, dropping_the_same_pair_again_replaces_the_file) {
    request_.onDrop({dir_.file("a.png"), dir_.file("b.png")});
    const auto first = test::readBytes(dir_.file("diff-a.b.jpg"));
    test::writePng(dir_.file("b.png"), test::randomImage(200, 150, 1));  // now equal to a.png
    request_.onDrop({dir_.file("a.png"), dir_.file("b.png")});
    EXPECT_NE(test::readBytes(dir_.file("diff-a.b.jpg")), first);
    EXPECT_EQ(test::statusMessage(window_.lines.back()), "100.000% Similarity - a.png b.png");
    EXPECT_EQ(window_.lines.size(), 2u);
}

TEST_F(DropTest, errors_of_the_run_leave_the_handler_and_write_no_line) {
    // A folder where the difference file should go.
    fs::create_directory(dir_.file("diff-a.b.jpg"));
    // The pair decodes, but a folder stands where the file should be written. Unlike a file that
    // fails to load, which ends in a status line, this error leaves onDrop as an exception for the
    // caller to handle.
    try {
        request_.onDrop({dir_.file("a.png"), dir_.file("b.png")});
        FAIL() << "no error";
    } catch (const IOError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Failed to write the image to " + dir_.file("diff-a.b.jpg"));
    }
    EXPECT_TRUE(window_.lines.empty());
    EXPECT_TRUE(window_.calls.empty());

    // A file that vanished between the check and the run.
    EXPECT_THROW(request_.compareFiles({dir_.file("gone.png"), dir_.file("b.png")}), STBIException);

    // The picture cannot be read back: the window has been resized, no line is written.
    window_.pictureFails = true;
    // This pair writes diff-a.c.jpg, so the folder made above is not in its way and the failure
    // comes from the picture. The status line is written only after the picture is shown, hence
    // none here.
    EXPECT_THROW(request_.onDrop({dir_.file("a.png"), dir_.file("c.PNG")}), IOError);
    EXPECT_EQ(window_.calls, std::vector<std::string>{"client 205x155"});
    EXPECT_TRUE(window_.lines.empty());
}

// A failure on one side does not discard the other: each image and each error has its own slot,
// and decodePair returns instead of throwing. The caller chooses when to raise the error, through
// rethrowFailure.
TEST_F(DropTest, a_pair_decodes_into_its_own_slots) {
    DecodedPair pair = decodePair(dir_.file("a.png"), dir_.file("x.png"));
    EXPECT_EQ(pair.first.width, 200);
    EXPECT_FALSE(pair.firstError);
    ASSERT_TRUE(pair.secondError);
    EXPECT_THROW(pair.rethrowFailure(), STBIException);
    EXPECT_TRUE(pair.second.data.empty());

    pair = decodePair(dir_.file("missing.png"), dir_.file("x.png"));
    try {
        pair.rethrowFailure();
        FAIL() << "no error";
    } catch (const STBIException& e) {
        EXPECT_STREQ(e.what(), "can't fopen");  // the first file's
    }
    // Both files failed and the first one's error was thrown, yet the second one's own error can
    // still be read from its slot.
    EXPECT_EQ(reportOf(pair.secondError).message, "unknown image type");
}

// What a pair needs against what may be used. An image of p pixels takes 4p bytes and 4p plus a
// byte per channel while it decodes; the run holds both images, a resampled copy, and the file.
TEST(memory_budget, a_pair_is_refused_or_decoded_one_by_one_only_where_it_does_not_fit) {
    const ImageHeader bomb{23170, 23170, 3, false, {}};  // 2 GiB as an image, 3.5 while decoding
    const ImageHeader photo{3840, 2160, 3, false, {}};
    const ImageHeader wide{3840, 2160, 4, true, {}};  // 16 bits per channel: 16 bytes a pixel
    // Pixel counts of the two sizes. The limits below are multiples of them, so each factor reads
    // as bytes per pixel.
    const std::uint64_t p = 23170ULL * 23170;
    const std::uint64_t q = 3840ULL * 2160;
    const std::uint64_t lots = std::uint64_t{1} << 40;
    const std::optional<ImageHeader> none;
    // A photo of 3 channels takes 4 + 3 = 7 bytes a pixel while it decodes and 4 afterwards. Both
    // at once need 14q. One after the other needs the first image and the second decode, 4q + 7q =
    // 11q. One byte less than 11q refuses the second file, and one less than 7q refuses even the
    // first. Each limit is tried at the exact value and just below it, so an off-by-one in a
    // comparison changes a plan.
    const struct {
        const char* what;
        std::optional<ImageHeader> first, second;
        std::uint64_t usable;
        PairDecoding plan;
    } cases[] = {
        {"two photos, plenty", photo, photo, lots, PairDecoding::together},
        {"two photos, just enough for both decodes", photo, photo, 14 * q, PairDecoding::together},
        {"two photos, one decode at a time", photo, photo, 14 * q - 1, PairDecoding::oneAfterOther},
        {"two photos, the first and its image", photo, photo, 11 * q, PairDecoding::oneAfterOther},
        {"two photos, less", photo, photo, 11 * q - 1, PairDecoding::refuseSecond},
        {"two photos, not even one", photo, photo, 7 * q - 1, PairDecoding::refuseFirst},
        {"16 bits per channel", wide, wide, 16 * q - 1, PairDecoding::refuseFirst},
        {"two bombs", bomb, bomb, 8 * p, PairDecoding::refuseSecond},
        {"a bomb alone", bomb, bomb, 7 * p - 1, PairDecoding::refuseFirst},
        {"a bomb first", bomb, photo, 8 * p, PairDecoding::refuseSecond},  // resampled to 2 GiB
        {"a bomb second", photo, bomb, 6 * p, PairDecoding::refuseSecond},
        {"two bombs where they fit", bomb, bomb, 14 * p, PairDecoding::together},
        // a file without a header fails at once and needs nothing
        {"no header", none, bomb, 7 * p, PairDecoding::together},
        {"no headers", none, none, 0, PairDecoding::together},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // With the bomb first, 8p covers its decode of 7p, but the run would hold its image, the
        // photo and a copy of the photo scaled up to the bomb's size: 4p + 4q + 4p, which is above
        // 8p. With the photo first, 6p fails sooner, since the bomb's decode alone takes 7p.
        EXPECT_EQ(planPairDecoding(c.first, c.second, c.usable), c.plan);
    }
}

// Under an address-space limit a drop of two bombs is refused in the status line at once, and
// the same pair compares where the memory is there (not tried here: 7 GiB and half a minute).
TEST_F(DropTest, a_pair_that_cannot_fit_the_memory_is_refused_before_decoding) {
    // These files declare 23170x23170 pixels in their headers. The check has to work from that
    // declaration, before any block of that size is asked for.
    test::writeJpgDeclaring(dir_.file("bomb.jpg"), 23170, 23170);
    test::writeTgaDeclaring(dir_.file("bomb 2.tga"), 23170, 23170);
    test::writeTgaDeclaring(dir_.file("bomb 3.tga"), 23170, 23170);
    test::writeText(dir_.file("x.tga"), "not an image");
    const ImageHeader header = *readImageHeader(dir_.file("bomb.jpg"));
    EXPECT_EQ(header.width, 23170);
    EXPECT_EQ(header.channelsInFile, 3);
    ASSERT_TRUE(readImageHeader(dir_.file("bomb 2.tga")));
    // A file without a readable header gives the check nothing to count, so it goes on to the
    // decoder, which reports what is wrong with it.
    EXPECT_FALSE(readImageHeader(dir_.file("x.png")));

    if (!test::MemoryLimit::supported()) {
        GTEST_SKIP() << "no memory limit for this process can be set here";
    }
    const struct {
        // 1 GiB does not hold the decode of the first bomb, so the first file is named. 4 GiB
        // holds one decode, but not the first image together with the second decode, so the second
        // file is named.
        std::uint64_t room;  // above what the process uses now
        std::vector<std::string> pair;
        std::string line;
    } cases[] = {
        {1ULL << 30, {"bomb.jpg", "a.jpg"}, "failed to load bomb.jpg - outofmem"},
        {4ULL << 30, {"bomb 2.tga", "bomb 3.tga"}, "failed to load bomb 3.tga - outofmem"},
        // a first file that fails at once still comes first
        {1ULL << 30, {"x.tga", "bomb 3.tga"}, "failed to load x.tga - unknown image type"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        {
            // The limit lives only in this inner block, so the expectations and their messages run
            // after it has ended.
            const test::MemoryLimit limit(c.room);
            request_.onDrop({dir_.file(c.pair[0]), dir_.file(c.pair[1])});
        }
        ASSERT_EQ(window_.lines.size(), 1u);
        EXPECT_EQ(test::statusMessage(window_.lines.back()), c.line);
        // Cleared here because each case expects exactly one line.
        window_.lines.clear();
    }
    EXPECT_TRUE(window_.calls.empty());
}

// The images a shown result keeps count as used when the next pair is checked: a pair that
// fits only without them has them let go and is compared, one that fits beside them leaves them
// until its result replaces them.
TEST_F(DropTest, a_pair_that_fits_only_without_the_kept_images_has_them_let_go_first) {
    if (!test::MemoryLimit::supported()) {
        GTEST_SKIP() << "no memory limit for this process can be set here";
    }
    // Each of these images takes 2000 x 1500 x 4 bytes, 12 MB. That is small beside the 96 MB of
    // kept images, so whether the pair fits depends on those being released.
    test::writePng(dir_.file("petit é.png"), test::randomImage(2000, 1500, 1));
    test::writePng(dir_.file("小さい 😀.png"), test::randomImage(2000, 1500, 2));
    // Made here, as the process's first blocks of their size, so that malloc takes them from
    // the system and gives them back on release (a block freed earlier would stay in its heap).
    window_.keepRunImages(
        RunImages{std::make_shared<const Image>(test::uniformImage(4000, 3000, {1, 2, 3, 255})),
                  std::make_shared<const Image>(test::uniformImage(4000, 3000, {1, 2, 3, 255})),
                  false, DifferenceFigures{}, dir_.file("a.png"), dir_.file("b.png")});  // 96 MB
    // The call above recorded a "keep" of its own; clearing both logs makes the list below hold
    // only what the drop causes.
    window_.viewing.clear();
    window_.calls.clear();
    {
        // The pair needs 36 MB one file after the other; the address-space check keeps 128 MB
        // aside: 16 MB left beside the kept images, 112 MB without them.
        const test::MemoryLimit limit(144ULL << 20);
        request_.onDrop({dir_.file("petit é.png"), dir_.file("小さい 😀.png")});
    }
    EXPECT_THAT(test::statusMessage(window_.lines.back()),
                ::testing::EndsWith("% Similarity - petit é.png 小さい 😀.png"));
    // "after 0" puts the release before the first call that shows the new result, in time for the
    // decode to use the memory. The new images are then kept once all four calls are made.
    EXPECT_EQ(window_.viewing,
              (std::vector<std::string>{"release after 0", "keep 2000x1500 after 4"}));
}

// Every decode of a drop, by the pair of names it was asked for.
struct DecodeLog {
    std::vector<std::string> decodes;

    // Returns a decoder that notes the two names and passes the paths on to the real decodePair,
    // so results stay genuine. It captures this log by pointer, so the log must neither move nor
    // end while the request can still decode.
    ComparisonRequest::PairDecoder decoder() {
        return [this](const std::string& first, const std::string& second) {
            decodes.push_back(fileName(first) + " " + fileName(second));
            return decodePair(first, second);
        };
    }
};

// The checks and the run see one decode: each drop reads its pair once, whatever it ends in, and
// says what it said when the checks and the run decoded the pair each.
TEST_F(DropTest, each_drop_decodes_its_pair_once_and_says_what_it_said) {
    test::writePng(dir_.file("small.png"), test::randomImage(50, 40, 4));
    test::writePng(dir_.file("petit é.png"), test::randomImage(200, 150, 1));
    test::writePng(dir_.file("小さい 😀.png"), test::randomImage(200, 150, 1));
    // An empty list of decodes means that the pair was refused by name, before any file was read.
    // A single file dropped first adds nothing either: b.png and then a.png make one entry, when
    // the second arrives.
    const struct {
        const char* what;
        std::vector<std::vector<std::string>> drops;
        std::string line;  // the last status line; a summary by its end when it starts with '%'
        std::vector<std::string> decodes;
    } rows[] = {
        {"a pair of one size",
         {{"a.png", "c.PNG"}},
         "100.000% Similarity - a.png c.PNG",
         {"a.png c.PNG"}},
        {"a second image resized",
         {{"a.png", "small.png"}},
         "% Similarity - a.png small.png",
         {"a.png small.png"}},
        {"names with accents, CJK and emoji",
         {{"petit é.png", "小さい 😀.png"}},
         "100.000% Similarity - petit é.png 小さい 😀.png",
         {"petit é.png 小さい 😀.png"}},
        {"one file, then its second",
         {{"b.png"}, {"a.png"}},
         "% Similarity - b.png a.png",
         {"b.png a.png"}},
        {"a second that does not decode",
         {{"a.png", "x.png"}},
         "failed to load x.png - unknown image type",
         {"a.png x.png"}},
        {"a first that is missing",
         {{"missing.png", "a.png"}},
         "failed to load missing.png - can't fopen",
         {"missing.png a.png"}},
        {"a folder",
         {{"folder.png", "a.png"}},
         "failed to load folder.png - can't fopen",
         {"folder.png a.png"}},
        {"types that differ", {{"a.png", "a.jpg"}}, "Image types must be the same", {}},
        {"three files",
         {{"a.png", "b.png", "c.PNG"}},
         "Please provide exactly two image files",
         {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        FakeWindow shown;
        ComparisonRequest fresh{ResizeMethod::bilinear, shown, shown};
        DecodeLog log;
        fresh.setPairDecoder(log.decoder());
        for (const auto& drop : row.drops) {
            std::vector<std::string> paths;
            paths.reserve(drop.size());
            for (const auto& name : drop) {
                paths.push_back(dir_.file(name));
            }
            fresh.onDrop(paths);
        }
        ASSERT_FALSE(shown.lines.empty());
        // The percent sign marks a line whose figure is not fixed; comparing the whole of it would
        // fail on the number in front.
        if (row.line.starts_with('%')) {
            EXPECT_THAT(test::statusMessage(shown.lines.back()), ::testing::EndsWith(row.line));
        } else {
            EXPECT_EQ(test::statusMessage(shown.lines.back()), row.line);
        }
        EXPECT_EQ(log.decodes, row.decodes);
    }
    // A run that fails where the file is written: the error, no line, and one decode too.
    fs::create_directory(dir_.file("diff-a.b.jpg"));
    // The decoder is set on the fixture's request after the folder is in place. The run fails only
    // at writing, so the decode made for the checks must still be the single entry.
    DecodeLog log;
    request_.setPairDecoder(log.decoder());
    EXPECT_THROW(request_.onDrop({dir_.file("a.png"), dir_.file("b.png")}), IOError);
    EXPECT_TRUE(window_.lines.empty());
    EXPECT_EQ(log.decodes, std::vector<std::string>{"a.png b.png"});
}

// A file that is no longer the one the checks decoded when the run starts (written, touched,
// replaced) is decoded again, and the run compares what is there, as a second decode would;
// reading a file changes nothing.
TEST_F(DropTest, a_file_changed_between_the_checks_and_the_run_is_decoded_again) {
    // The pixels of a.png, made from the same arguments. A second file rewritten with them has to
    // give 100 %, which is possible only if the new content is decoded.
    const Image pixels = test::randomImage(200, 150, 1);
    const struct {
        const char* change;
        std::function<void(const std::string&)> apply;  // to the second file
        std::string line;
        // Calls to the decoder, each for the whole pair: 1 when the checks' images are used again,
        // 2 when a changed file makes the run decode once more.
        std::size_t decodes;
    } rows[] = {
        {"nothing", [](const std::string&) {}, "% Similarity - a.png zweite Datei 🖼.png", 1},
        {"read in full", [](const std::string& path) { (void)test::readBytes(path); },
         "% Similarity - a.png zweite Datei 🖼.png", 1},
        {"rewritten with the first one's pixels",
         [&](const std::string& path) { test::writePng(path, pixels); },
         "100.000% Similarity - a.png zweite Datei 🖼.png", 2},
        {"its time set an hour back, its bytes as they were",
         [](const std::string& path) {
             // Only the time changes, so the percentage stays below 100 whether or not the file is
             // read again; the count of 2 is what proves the second decode.
             fs::last_write_time(nativePath(path),
                                 fs::last_write_time(nativePath(path)) - std::chrono::hours(1));
         },
         "% Similarity - a.png zweite Datei 🖼.png", 2},
        {"replaced by a copy of the first through a rename",
         [this](const std::string& path) {
             // The rename puts another file under the same path, so noticing it cannot depend on a
             // write to the old one. It also takes copy.png away again, leaving the folder without
             // an extra file.
             fs::copy_file(nativePath(dir_.file("a.png")), nativePath(dir_.file("copy.png")));
             fs::rename(nativePath(dir_.file("copy.png")), nativePath(path));
         },
         "100.000% Similarity - a.png zweite Datei 🖼.png", 2},
    };
    const std::string second = dir_.file("zweite Datei 🖼.png");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.change);
        // Written again for each row, because the row before may have replaced the file. The
        // uniform colour makes it differ clearly from a.png.
        test::writePng(second, test::uniformImage(200, 150, {9, 8, 7, 255}));
        FakeWindow shown;
        ComparisonRequest fresh{ResizeMethod::bilinear, shown, shown};
        DecodeLog log;
        fresh.setPairDecoder(log.decoder());
        // The hook runs after the checks have decoded the pair and before the run uses it, which
        // is the only moment at which a change could go unnoticed.
        fresh.setBetweenChecksAndRun([&] { row.apply(second); });
        fresh.onDrop({dir_.file("a.png"), second});
        ASSERT_EQ(shown.lines.size(), 1u);
        EXPECT_THAT(test::statusMessage(shown.lines[0]), ::testing::EndsWith(row.line));
        if (!row.line.starts_with("100")) {
            // A line of "100.000% Similarity" would also match the ending "% Similarity", so for
            // the rows with differing pixels it has to be ruled out separately.
            EXPECT_THAT(shown.lines[0], ::testing::Not(::testing::HasSubstr("100.000%")));
        }
        EXPECT_EQ(log.decodes.size(), row.decodes);
        // The run's images are the file as it was compared.
        ASSERT_TRUE(shown.holdsRunImages());
        // The file is loaded once more after the change. Images kept from the first decode would
        // differ from it in the two rows that replace the pixels.
        EXPECT_EQ(*shown.kept.second, loadImage(second));
    }
}

// The effect starts as none, so copy can only come from the call. The function is static and needs
// neither a request nor the dragged files: it accepts the drag, and the refusals follow on the
// drop.
TEST(drag_enter, asks_for_a_copy) {
    DropEffect effect = DropEffect::none;
    ComparisonRequest::onDragEnter(effect);
    EXPECT_EQ(effect, DropEffect::copy);
    // The number is pinned as well as the name, so reordering the enumerators fails here.
    EXPECT_EQ(static_cast<int>(effect), 1);
}

// A side of 100 or less shows nothing, while 101x101 is shown in a client area 5 larger each way.
// If a side exceeds the 1920x1080 screen, both client sides become the screen's less 5, 1915x1075,
// even where the other side would fit, as in 3000x500. A picture of exactly the screen's size does
// not count as larger, so it gets 1925x1085.
TEST(result_view, sizes_the_window_for_the_picture) {
    const struct {
        int width, height;
        std::vector<std::string> calls;
    } cases[] = {
        {100, 400, {}},
        {400, 100, {}},
        {101, 101, {"client 106x106", "picture", "show picture", "hide help"}},
        {3000, 500, {"client 1915x1075", "picture", "show picture", "hide help"}},
        {500, 3000, {"client 1915x1075", "picture", "show picture", "hide help"}},
        {1920, 1080, {"client 1925x1085", "picture", "show picture", "hide help"}},
        {1917, 1000, {"client 1922x1005", "picture", "show picture", "hide help"}},
    };
    // diff.jpg does not exist, and the base class would try to load it. This override only records
    // the call, so the sizes come from the arguments of showResult alone.
    struct Recorder : FakeWindow {
        void setPictureFromFile(const std::string&) override { calls.push_back("picture"); }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        Recorder window;
        showResult(window, c.width, c.height, "diff.jpg");
        EXPECT_EQ(window.calls, c.calls);
    }
}

}  // namespace
}  // namespace duoglance
