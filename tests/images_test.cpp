#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "images/error.hpp"
#include "images/file_record.hpp"
#include "images/folder_sweeps.hpp"
#include "images/image.hpp"
#include "images/image_file.hpp"
#include "images/native_path.hpp"
#include "images/scratch_file.hpp"
#include "tests/test_support.hpp"
#include "tests/test_system.hpp"

namespace duoglance {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

template <typename Kind, typename F>
std::string messageOf(F&& call) {
    try {
        call();
    } catch (const Kind& e) {
        return e.what();
    }
    ADD_FAILURE() << "no error of the expected kind";
    return {};
}

// The system's reason a failed write gives.
template <typename F>
std::string reasonOf(F&& call) {
    try {
        call();
    } catch (const WriteError& e) {
        return e.reason();
    }
    ADD_FAILURE() << "no failed write";
    return {};
}

TEST(init_image, is_all_zero_with_the_given_size) {
    const Image image = initImage(3, 2);
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    ASSERT_EQ(image.data.size(), 6u);
    EXPECT_EQ(image.byteCount(), 24u);
    for (const Pixel& p : image.data) {
        EXPECT_EQ(p, (Pixel{0, 0, 0, 0}));
    }
    const Image empty = initImage(0, 7);
    EXPECT_EQ(empty.height, 7);
    EXPECT_TRUE(empty.data.empty());
}

// From 4 MiB on the pixels are a block of the system's own (mmap, VirtualAlloc), which must come
// zeroed as calloc's do, and copy and move like any other.
TEST(init_image, large_images_come_zeroed_and_copy_like_small_ones) {
    Image large = initImage(1100, 1000);
    ASSERT_GE(large.byteCount(), std::size_t{4} << 20);
    EXPECT_TRUE(std::all_of(large.bytes(), large.bytes() + large.byteCount(),
                            [](std::uint8_t b) { return b == 0; }));
    large.data.back() = Pixel{1, 2, 3, 4};
    const Image copy = large;
    EXPECT_EQ(copy, large);
    Image moved = std::move(large);
    EXPECT_EQ(moved.data.back(), (Pixel{1, 2, 3, 4}));
    // A decode of that size goes through stb's large blocks the same way.
    TempDir dir;
    test::writePng(dir.file("large.png"), moved, 3);
    const Image back = loadImage(dir.file("large.png"));
    EXPECT_EQ(back.data.back(), (Pixel{1, 2, 3, 255}));
    EXPECT_EQ(back.data.front(), (Pixel{0, 0, 0, 255}));
}

// Kept blocks (a folder comparison's) come back cleared.
TEST(init_image, kept_blocks_come_back_zeroed) {
    keepFreedImageBlocks(std::size_t{64} << 20);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Image image = initImage(1100, 1000);
        ASSERT_TRUE(std::all_of(image.bytes(), image.bytes() + image.byteCount(),
                                [](std::uint8_t b) { return b == 0; }));
        std::fill(image.data.begin(), image.data.end(), Pixel{9, 9, 9, 9});
    }
    keepFreedImageBlocks(0);
}

// A scratch file of target's as a writer that was ended leaves it: named so, held by nobody.
fs::path abandonedScratchFileOf(const std::string& target) {
    fs::path name;
    {
        const std::unique_ptr<detail::ScratchFile> scratch =
            detail::ScratchFile::createFor(nativePath(target));
        EXPECT_TRUE(scratch);
        name = scratch ? scratch->path() : fs::path();
    }
    test::writeText(pathText(name), "left behind");
    return name;
}

// Where each folder is listed once (a folder comparison's report), a write still removes its
// target's scratch files that nobody holds, and leaves those of files it does not write.
TEST(sweep_each_folder_once, still_removes_the_abandoned_scratch_files_of_each_target) {
    TempDir dir;
    const std::string folder = dir.file("report ü");
    const std::string nested = folder + "/sub 子 🗂";
    fs::create_directories(nativePath(nested));
    const Image image = initImage(16, 16);
    const std::string one = folder + "/one 一.png.jpg";
    const std::string two = folder + "/two 🎯.png.jpg";
    const std::string three = nested + "/three é.png.jpg";
    const fs::path oneLeft = abandonedScratchFileOf(one);
    const fs::path twoLeft = abandonedScratchFileOf(two);
    const fs::path threeLeft = abandonedScratchFileOf(three);
    const fs::path othersLeft = abandonedScratchFileOf(folder + "/not written.png.jpg");
    {
        const SweepEachFolderOnce once;
        saveJPG(image, one, 95);
        EXPECT_FALSE(fs::exists(oneLeft));
        EXPECT_TRUE(fs::exists(twoLeft));  // not written yet
        saveJPG(image, two, 95);
        EXPECT_FALSE(fs::exists(twoLeft));
        saveJPG(image, three, 95);
        EXPECT_FALSE(fs::exists(threeLeft));
        saveJPG(image, one, 95);  // again: nothing left to remove, nothing else touched
    }
    EXPECT_TRUE(fs::exists(othersLeft));
    EXPECT_EQ(test::listing(nativePath(folder)).size(),
              4u);  // two differences, the other scratch file, a folder
    // Afterwards each write lists the folder again, and finds what appeared since.
    const fs::path later = abandonedScratchFileOf(one);
    saveJPG(image, one, 95);
    EXPECT_FALSE(fs::exists(later));
    EXPECT_EQ(loadImage(one).width, 16);
}

// The fast PNG path decodes into kept blocks as their last user left them: every byte it reads
// it has written, so the pixels are those of a decode into a fresh block.
TEST(init_image, decodes_into_kept_blocks_equal_fresh_ones) {
    TempDir dir;
    const std::vector<std::pair<std::string, int>> files{
        {dir.file("noise ä 噪 🎲.png"), 4}, {dir.file("rgb.png"), 3}, {dir.file("grey.png"), 1}};
    std::vector<Image> fresh;
    for (std::uint32_t seed = 0; seed < files.size(); ++seed) {
        test::writePng(files[seed].first, test::randomImage(1100, 1000, seed), files[seed].second);
        fresh.push_back(loadImage(files[seed].first));
    }
    keepFreedImageBlocks(std::size_t{64} << 20);
    for (int round = 0; round < 2; ++round) {
        for (std::size_t k = 0; k < files.size(); ++k) {
            SCOPED_TRACE(files[k].first);
            Image image = loadImage(files[k].first);
            EXPECT_EQ(image, fresh[k]);
            std::fill(image.data.begin(), image.data.end(), Pixel{9, 9, 9, 9});  // left dirty
        }
    }
    keepFreedImageBlocks(0);
}

TEST(init_image, sizes_that_do_not_fit_are_overflow_errors) {
    const struct {
        std::int32_t width, height;
    } cases[] = {{-1, 1}, {1, -1}, {32768, 16384}, {65536, 65536}, {2147483647, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_EQ(messageOf<OverflowError>([&] { initImage(c.width, c.height); }),
                  "over- or underflow");
    }
    // The largest byte count that still fits, checked without allocating it.
    EXPECT_EQ(checkedByteCount(32767, 16384, 4), 2147418112);
    EXPECT_THROW(checkedByteCount(16384, 32768, 4), OverflowError);
}

TEST(load_image, formats_and_channels_load_as_rgba) {
    TempDir dir;
    Image colours = initImage(2, 2);
    colours.data = {Pixel{200, 17, 3, 99}, Pixel{1, 2, 3, 4}, Pixel{250, 0, 9, 255},
                    Pixel{7, 8, 9, 10}};
    const struct {
        const char* name;
        int channels;
        Pixel topLeft;
        Pixel bottomRight;
    } cases[] = {
        {"grey.png", 1, {200, 200, 200, 255}, {7, 7, 7, 255}},
        {"grey-alpha.png", 2, {200, 200, 200, 17}, {7, 7, 7, 8}},
        {"rgb.png", 3, {200, 17, 3, 255}, {7, 8, 9, 255}},
        {"rgba.png", 4, {200, 17, 3, 99}, {7, 8, 9, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::writePng(dir.file(c.name), colours, c.channels);
        const Image image = loadImage(dir.file(c.name));
        EXPECT_EQ(image.width, 2);
        EXPECT_EQ(image.height, 2);
        EXPECT_EQ(image.data.front(), c.topLeft);
        EXPECT_EQ(image.data.back(), c.bottomRight);
        EXPECT_EQ(load(dir.file(c.name), 4).channelsInFile, c.channels);
    }
}

TEST(load_image, the_content_decides_the_format) {
    TempDir dir;
    const Image source = test::randomImage(5, 3, 1);
    // A PNG under a JPEG name loads as the exact PNG it is.
    test::writePng(dir.file("png-inside.jpg"), source);
    EXPECT_EQ(loadImage(dir.file("png-inside.jpg")), source);

    test::writeJpg(dir.file("photo.jpg"), source);
    test::writeBmp(dir.file("picture.bmp"), source);
    test::writeTga(dir.file("picture.tga"), source);
    for (const char* name : {"photo.jpg", "picture.bmp", "picture.tga"}) {
        SCOPED_TRACE(name);
        const Image image = loadImage(dir.file(name));
        EXPECT_EQ(image.width, 5);
        EXPECT_EQ(image.height, 3);
    }
    for (const Pixel& p : loadImage(dir.file("photo.jpg")).data) {
        EXPECT_EQ(p[3], 255);
    }
    // load keeps the byte sequence as the file's channels when asked for 0.
    const DecodedBytes rgba = load(dir.file("png-inside.jpg"), 0);
    EXPECT_EQ(rgba.bytes.size(), 5u * 3u * 4u);
}

TEST(load_image, files_that_cannot_be_decoded_give_the_decoder_text) {
    TempDir dir;
    test::writePng(dir.file("good.png"), test::randomImage(40, 30, 2));
    const auto good = test::readBytes(dir.file("good.png"));
    test::writeText(dir.file("hello.png"), "hello");
    test::writeText(dir.file("empty.png"), "");
    test::writeText(
        dir.file("half.png"),
        std::string(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)));
    fs::create_directory(dir.file("folder.png"));
    const test::SpecialFiles special(dir);

    struct Case {
        std::string path;
        std::string message;
    };
    std::vector<Case> cases = {
        {dir.file("missing.png"), "can't fopen"},
        {"", "can't fopen"},
        {dir.file("folder.png"), "can't fopen"},
        {"/dev/zero", "can't fopen"},
        {"NUL", "can't fopen"},  // the null device on Windows, a missing file elsewhere
        {dir.file("hello.png"), "unknown image type"},
        {dir.file("empty.png"), "unknown image type"},
        {dir.file("half.png"), "outofdata"},
    };
    // A pipe would wait for a writer forever, a device may never end: refused before anything
    // is read.
    for (const std::string& path : special.paths()) {
        cases.push_back({path, "can't fopen"});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(messageOf<STBIException>([&] { loadImage(c.path); }), c.message);
    }
}

// A stamp stays while a file is only read, and moves with every write, replacement or removal
// that leaves the name in place; none of the rows waits for the clock to move on.
TEST(file_stamp, moves_with_what_is_done_to_the_file_and_not_with_reading_it) {
    test::TempDir dir;
    const std::string path = dir.file("estampillé 印 🏷.bmp");
    const Image pixels = test::randomImage(30, 20, 1);
    const struct {
        const char* what;
        std::function<void()> apply;
        bool same;
    } rows[] = {
        {"nothing", [] {}, true},
        {"read in full", [&] { (void)test::readBytes(path); }, true},
        {"decoded", [&] { (void)loadImage(path); }, true},
        {"other pixels of the same size, the time set an hour back",
         [&] {
             const auto time = fs::last_write_time(nativePath(path));
             test::writeBmp(path, test::randomImage(30, 20, 2));
             fs::last_write_time(nativePath(path), time - std::chrono::hours(1));
         },
         false},
        {"one byte more",
         [&] { fs::resize_file(nativePath(path), fs::file_size(nativePath(path)) + 1); }, false},
        {"replaced through a rename by the same bytes",
         [&] {
             fs::copy_file(nativePath(path), nativePath(dir.file("copy.bmp")));
             fs::rename(nativePath(dir.file("copy.bmp")), nativePath(path));
         },
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        test::writeBmp(path, pixels);
        const std::optional<FileStamp> before = stampOf(path);
        ASSERT_TRUE(before);
        EXPECT_EQ(before->bytes, fs::file_size(nativePath(path)));
        row.apply();
        const std::optional<FileStamp> after = stampOf(path);
        ASSERT_TRUE(after);
        EXPECT_EQ(*after == *before, row.same);
    }
    fs::remove(nativePath(path));
    EXPECT_FALSE(stampOf(path));
    EXPECT_FALSE(stampOf(dir.file("nie da gewesen.bmp")));
}

TEST(native_path, utf8_and_utf16_convert_both_ways) {
    const struct {
        std::string utf8;
        std::wstring utf16;
    } cases[] = {
        {"plain.png", L"plain.png"},
        {"caf\xC3\xA9", {L'c', L'a', L'f', wchar_t(0xE9)}},
        {"\xE5\x86\x99", {wchar_t(0x5199)}},
        {"\xF0\x9F\x93\xB7", {wchar_t(0xD83D), wchar_t(0xDCF7)}},  // past U+FFFF: a pair
        // A lone surrogate, which Windows names may hold, keeps its three-byte form.
        {"a\xED\xA0\x80"
         "b",
         {L'a', wchar_t(0xD800), L'b'}},
        {"", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(wideText(c.utf8), c.utf16);
        EXPECT_EQ(utf8Text(c.utf16), c.utf8);
    }
    // Bytes that are no UTF-8 (a stray continuation, a cut sequence, an overlong form, past
    // U+10FFFF) become one U+FFFD each.
    const struct {
        std::string bytes;
        std::wstring utf16;
    } broken[] = {
        {"a\x80", {L'a', wchar_t(0xFFFD)}},
        {"\xE5\x86", {wchar_t(0xFFFD), wchar_t(0xFFFD)}},
        {"\xC0\xAF", {wchar_t(0xFFFD), wchar_t(0xFFFD)}},
        {"\xF4\x90\x80\x80", std::wstring(4, wchar_t(0xFFFD))},
    };
    for (const auto& c : broken) {
        EXPECT_EQ(wideText(c.bytes), c.utf16);
    }
}

TEST(native_path, names_reach_the_system_and_come_back_unchanged) {
    for (const std::string& name : test::kUnusualNames) {
        SCOPED_TRACE(name);
        EXPECT_EQ(pathText(nativePath(name)), name);
        EXPECT_EQ(pathText(nativePath("dir/" + name).filename()), name);
    }
    // POSIX takes any bytes as a name; Windows only UTF-16, where the stray byte is U+FFFD.
    const std::string notUtf8 = "a\xFF.png";
    EXPECT_EQ(pathText(nativePath(notUtf8)), test::onWindows() ? "a\xEF\xBF\xBD.png" : notUtf8);
}

TEST(file_names, any_name_loads_and_saves_as_itself) {
    TempDir dir;
    const Image source = test::randomImage(7, 5, 11);
    std::vector<std::string> expected;
    for (const std::string& name : test::kUnusualNames) {
        SCOPED_TRACE(name);
        test::writePng(dir.file(name), source);
        EXPECT_EQ(loadImage(dir.file(name)), source);
        const std::string written = "diff-" + name + ".jpg";
        saveJPG(source, dir.file(written), 95);
        EXPECT_EQ(loadImage(dir.file(written)).width, 7);
        expected.insert(expected.end(), {name, written});
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(test::listing(dir.path()), expected);
}

class SaveTest : public ::testing::Test {
protected:
    TempDir dir_;
    Image image_ = test::randomImage(64, 48, 3);
};

TEST_F(SaveTest, jpeg_round_trip_keeps_the_size_and_drops_alpha) {
    saveJPG(image_, dir_.file("out.jpg"), 95);
    const Image back = loadImage(dir_.file("out.jpg"));
    EXPECT_EQ(back.width, 64);
    EXPECT_EQ(back.height, 48);
    for (const Pixel& p : back.data) {
        ASSERT_EQ(p[3], 255);
    }
    EXPECT_EQ(test::listing(dir_.path()), std::vector<std::string>{"out.jpg"});
}

TEST_F(SaveTest, jpeg_bytes_do_not_depend_on_alpha) {
    Image other = image_;
    for (Pixel& p : other.data) {
        p[3] = static_cast<std::uint8_t>(255 - p[3]);
    }
    saveJPG(image_, dir_.file("a.jpg"), 95);
    saveJPG(other, dir_.file("b.jpg"), 95);
    EXPECT_EQ(test::readBytes(dir_.file("a.jpg")), test::readBytes(dir_.file("b.jpg")));
}

TEST_F(SaveTest, an_existing_file_is_replaced) {
    test::writeText(dir_.file("out.jpg"), "old content");
    saveJPG(image_, dir_.file("out.jpg"), 95);
    EXPECT_EQ(loadImage(dir_.file("out.jpg")).width, 64);
}

// A name without a folder is a file in the current folder, the scratch file's too.
TEST_F(SaveTest, a_relative_name_is_written_and_replaced_in_the_current_folder) {
    const fs::path before = fs::current_path();
    fs::current_path(dir_.path());
    saveJPG(image_, "out.jpg", 95);
    const auto first = test::readBytes(dir_.file("out.jpg"));
    saveJPG(test::randomImage(64, 48, 4), "out.jpg", 95);
    savePNG(image_, "out.png");
    savePNG(image_, "out.png");
    fs::current_path(before);
    EXPECT_NE(test::readBytes(dir_.file("out.jpg")), first);
    EXPECT_EQ(loadImage(dir_.file("out.png")).width, 64);
    EXPECT_EQ(test::listing(dir_.path()), (std::vector<std::string>{"out.jpg", "out.png"}));
}

// The new file takes the place of the one it replaces as writing into that file would: its mode
// stays, a link stays a link and the file it names is the one replaced.
TEST_F(SaveTest, what_is_in_the_way_keeps_its_mode_and_links_are_followed) {
    if (test::onWindows()) {
        GTEST_SKIP() << "modes and symbolic links as POSIX has them; Windows keeps attributes "
                        "(windows_files_test)";
    }
    test::writeText(dir_.file("private.jpg"), "old");
    fs::permissions(dir_.file("private.jpg"), fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directory(dir_.file("real"));
    test::writeText(dir_.file("real/target.jpg"), "old");
    fs::create_symlink(dir_.file("real/target.jpg"), dir_.file("link.jpg"));
    fs::create_symlink("real/later.jpg", dir_.file("dangling.jpg"));  // relative, names no file yet
    const std::string longName(240, 'n');

    for (const std::string name : {"private.jpg", "link.jpg", "dangling.jpg", longName.c_str()}) {
        SCOPED_TRACE(name);
        saveJPG(image_, dir_.file(name), 95);
        EXPECT_EQ(loadImage(dir_.file(name)).width, 64);
    }
    EXPECT_EQ(fs::status(dir_.file("private.jpg")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(fs::is_symlink(dir_.file("link.jpg")));
    EXPECT_TRUE(fs::is_symlink(dir_.file("dangling.jpg")));
    EXPECT_EQ(loadImage(dir_.file("real/later.jpg")).width, 64);
    EXPECT_EQ(test::listing(dir_.file("real")),
              (std::vector<std::string>{"later.jpg", "target.jpg"}));
    EXPECT_EQ(
        test::listing(dir_.path()),
        (std::vector<std::string>{"dangling.jpg", "link.jpg", longName, "private.jpg", "real"}));
}

TEST_F(SaveTest, png_keeps_the_colour_channels_exactly) {
    savePNG(image_, dir_.file("out.png"));
    const Image back = loadImage(dir_.file("out.png"));
    ASSERT_EQ(back.data.size(), image_.data.size());
    for (std::size_t k = 0; k < image_.data.size(); ++k) {
        const Pixel& p = image_.data[k];
        ASSERT_EQ(back.data[k], (Pixel{p[0], p[1], p[2], 255})) << "pixel " << k;
    }
}

TEST_F(SaveTest, failed_writes_are_io_errors_that_leave_the_folder_as_it_was) {
    fs::create_directory(dir_.file("taken.jpg"));
    test::writeText(dir_.file("keep.jpg"), "previous");
    const Image wide = initImage(kMaxJpegSide + 1, 1);
    struct Case {
        std::string path;
        const Image* image;
        std::string reason;  // the system's, in the same words on both systems
    };
    std::vector<Case> cases = {
        {dir_.file("no such folder/out.jpg"), &image_, "No such file or directory"},
        {dir_.file("没有 🎉/out é.jpg"), &image_, "No such file or directory"},
        // a folder where the file should go
        {dir_.file("taken.jpg"), &image_, "Is a directory"},
        {"", &image_, ""},
        {dir_.file("wide.jpg"), &wide, ""},  // JPEG cannot record the width
    };
    if (!test::onWindows()) {  // links need a privilege there
        fs::create_symlink(dir_.file("loop.jpg"), dir_.file("loop.jpg"));
        // a link to itself
        cases.push_back({dir_.file("loop.jpg"), &image_, "Too many levels of symbolic links"});
    }
    const auto before = test::listing(dir_.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(messageOf<IOError>([&] { saveJPG(*c.image, c.path, 95); }),
                  "Failed to write the image to " + c.path);
        EXPECT_EQ(reasonOf([&] { saveJPG(*c.image, c.path, 95); }), c.reason);
        EXPECT_EQ(test::listing(dir_.path()), before);
    }
    EXPECT_EQ(messageOf<IOError>([&] { savePNG(image_, dir_.file("taken.jpg")); }),
              "Failed to write the image to " + dir_.file("taken.jpg"));
    EXPECT_EQ(reasonOf([&] { savePNG(image_, dir_.file("taken.jpg")); }), "Is a directory");
}

// The files the image was made from are never replaced, whatever way the path leads to them.
TEST_F(SaveTest, a_path_that_leads_to_an_input_is_refused_before_any_file_is_made) {
    test::writePng(dir_.file("a é.png"), test::randomImage(8, 8, 1));
    test::writePng(dir_.file("b 图.png"), test::randomImage(8, 8, 2));
    fs::create_directory(nativePath(dir_.file("sub")));
    fs::create_hard_link(nativePath(dir_.file("b 图.png")), nativePath(dir_.file("hard link.jpg")));
    const std::vector<std::string> inputs{dir_.file("a é.png"), dir_.file("b 图.png")};
    const std::vector<std::string> linked{dir_.file("a é.png"), dir_.file("c.png")};
    struct Case {
        std::string path;
        const std::vector<std::string>* inputs;
    };
    std::vector<Case> cases = {
        {dir_.file("a é.png"), &inputs},
        {dir_.file("sub/../b 图.png"), &inputs},
        {dir_.file("hard link.jpg"), &inputs},
    };
    if (test::onWindows()) {
        // Names that differ in letter case are one file there; symbolic links need a privilege.
        cases.push_back({dir_.file("A é.PNG"), &inputs});
    } else {
        fs::create_symlink(dir_.file("a é.png"), dir_.file("symlink.jpg"));
        fs::create_symlink("symlink.jpg", dir_.file("link to a link.jpg"));
        // an input that is itself a link to the path written
        test::writeText(dir_.file("diff 🙂.jpg"), "previous");
        fs::create_symlink(dir_.file("diff 🙂.jpg"), dir_.file("c.png"));
        cases.push_back({dir_.file("symlink.jpg"), &inputs});
        cases.push_back({dir_.file("link to a link.jpg"), &inputs});
        cases.push_back({dir_.file("diff 🙂.jpg"), &linked});
    }
    const auto before = test::listing(dir_.path());
    const auto first = test::readBytes(dir_.file("a é.png"));
    const auto second = test::readBytes(dir_.file("b 图.png"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string text = "The difference file would replace an input file: " + c.path;
        EXPECT_EQ(messageOf<IOError>([&] { refuseReplacingInput(c.path, *c.inputs); }), text);
        EXPECT_EQ(messageOf<IOError>([&] { saveJPG(image_, c.path, 95, *c.inputs); }), text);
        EXPECT_EQ(messageOf<IOError>([&] { savePNG(image_, c.path, *c.inputs); }), text);
        EXPECT_EQ(test::listing(dir_.path()), before);
    }
    EXPECT_EQ(test::readBytes(dir_.file("a é.png")), first);
    EXPECT_EQ(test::readBytes(dir_.file("b 图.png")), second);
    if (!test::onWindows()) {
        EXPECT_EQ(test::readBytes(dir_.file("diff 🙂.jpg")),
                  std::vector<std::uint8_t>({'p', 'r', 'e', 'v', 'i', 'o', 'u', 's'}));
    }
    // Neither input in the way: written as always.
    EXPECT_NO_THROW(refuseReplacingInput(dir_.file("diff.jpg"), inputs));
    saveJPG(image_, dir_.file("diff.jpg"), 95, inputs);
    EXPECT_EQ(loadImage(dir_.file("diff.jpg")).width, 64);
}

TEST_F(SaveTest, an_image_without_pixels_is_refused_before_any_file_is_touched) {
    const Image empty = initImage(0, 5);
    EXPECT_EQ(messageOf<IndexError>([&] { saveJPG(empty, dir_.file("out.jpg"), 95); }),
              "index out of bounds, the container is empty");
    EXPECT_THROW(savePNG(empty, dir_.file("out.png")), IndexError);
    EXPECT_TRUE(test::listing(dir_.path()).empty());
}

// A write cut short by the file-size limit is an error, and the file that was there survives.
TEST_F(SaveTest, a_write_cut_short_is_an_io_error_and_keeps_the_old_file) {
    test::writeText(dir_.file("out.jpg"), "previous");
    const auto previous = test::readBytes(dir_.file("out.jpg"));
    const Image big = test::randomImage(256, 256, 4);  // far more than 4 KiB as JPEG
    if (!test::FileSizeLimit::supported()) {
        GTEST_SKIP() << "no file-size limit for a process on this system";
    }
    std::string jpegMessage;
    std::string pngMessage;
    {
        const test::FileSizeLimit limit(4096);
        jpegMessage = messageOf<IOError>([&] { saveJPG(big, dir_.file("out.jpg"), 95); });
        pngMessage = messageOf<IOError>([&] { savePNG(big, dir_.file("out.png")); });
    }

    EXPECT_EQ(jpegMessage, "Failed to write the image to " + dir_.file("out.jpg"));
    EXPECT_EQ(pngMessage, "Failed to write the image to " + dir_.file("out.png"));
    {
        const test::FileSizeLimit limit(4096);
        EXPECT_EQ(reasonOf([&] { saveJPG(big, dir_.file("out.jpg"), 95); }), "File too large");
    }
    EXPECT_EQ(test::readBytes(dir_.file("out.jpg")), previous);
    EXPECT_EQ(test::listing(dir_.path()), std::vector<std::string>{"out.jpg"});
}

TEST(error_kinds, show_their_names_after_the_message) {
    const struct {
        std::exception_ptr error;
        std::string text;
    } cases[] = {
        {std::make_exception_ptr(STBIException("can't fopen")), "can't fopen [STBIException]"},
        {std::make_exception_ptr(IOError("Failed to write the image to x")),
         "Failed to write the image to x [IOError]"},
        {std::make_exception_ptr(IndexError("index 3 not in 0 .. 2")),
         "index 3 not in 0 .. 2 [IndexError]"},
        {std::make_exception_ptr(OverflowError("over- or underflow")),
         "over- or underflow [OverflowError]"},
        {std::make_exception_ptr(std::bad_alloc()), "out of memory [MemoryError]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describeError(c.error), c.text);
    }
}

}  // namespace
}  // namespace duoglance

namespace duoglance {
namespace {

// Two failing decodes at once, again and again, each must report its own file's text: the
// decoder keeps its failure reason per thread, but builds the text of an unknown PNG chunk in
// one static buffer that both threads write.
TEST(load_image, two_failing_decodes_at_once_keep_their_own_texts) {
    TempDir dir;
    test::writeText(dir.file("text.png"), "hello");
    test::writePng(dir.file("good.png"), test::randomImage(64, 64, 9));
    const auto good = test::readBytes(dir.file("good.png"));
    test::writeText(
        dir.file("half.png"),
        std::string(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)));
    test::writePngWithChunk(dir.file("first.png"), test::randomImage(8, 8, 1), "AAAA");
    test::writePngWithChunk(dir.file("second.png"), test::randomImage(8, 8, 2), "BBBB");
    struct Side {
        std::string path;
        std::string text;
    };
    const struct {
        const char* what;
        Side sides[2];
    } cases[] = {
        {"texts of their own",
         {{dir.file("text.png"), "unknown image type"}, {dir.file("half.png"), "outofdata"}}},
        {"one buffer for both texts",
         {{dir.file("first.png"), "AAAA PNG chunk not known"},
          {dir.file("second.png"), "BBBB PNG chunk not known"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<int> ready{0};
        std::atomic<int> wrong{0};
        auto run = [&](int side) {
            for (int round = 0; round < 3000; ++round) {
                // Meet the other thread at every round, so that the two failures overlap.
                ready.fetch_add(1);
                while (ready.load() < 2 * (round + 1)) {
                }
                try {
                    (void)loadImage(c.sides[side].path);
                    wrong.fetch_add(1);
                } catch (const STBIException& e) {
                    if (e.what() != c.sides[side].text) {
                        wrong.fetch_add(1);
                    }
                }
            }
        };
        std::thread other(run, 1);
        run(0);
        other.join();
        EXPECT_EQ(wrong.load(), 0);
    }
}

}  // namespace
}  // namespace duoglance
