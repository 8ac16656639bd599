#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include "images/error.hpp"
#include "images/image.hpp"
#include "images/image_file.hpp"
#include "tests/test_support.hpp"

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
    test::writeText(dir.file("half.png"),
                    std::string(good.begin(), good.begin() + good.size() / 2));
    fs::create_directory(dir.file("folder.png"));
    ASSERT_EQ(::mkfifo(dir.file("pipe.png").c_str(), 0600), 0);

    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {dir.file("missing.png"), "can't fopen"},
        {"", "can't fopen"},
        {dir.file("folder.png"), "can't fopen"},
        // A pipe would wait for a writer forever; it is refused before anything is read.
        {dir.file("pipe.png"), "can't fopen"},
        {"/dev/zero", "can't fopen"},
        {dir.file("hello.png"), "unknown image type"},
        {dir.file("empty.png"), "unknown image type"},
        {dir.file("half.png"), "outofdata"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(messageOf<STBIException>([&] { loadImage(c.path); }), c.message);
    }
}

class SaveTest : public ::testing::Test {
protected:
    TempDir dir;
    Image image = test::randomImage(64, 48, 3);
};

TEST_F(SaveTest, jpeg_round_trip_keeps_the_size_and_drops_alpha) {
    saveJPG(image, dir.file("out.jpg"), 95);
    const Image back = loadImage(dir.file("out.jpg"));
    EXPECT_EQ(back.width, 64);
    EXPECT_EQ(back.height, 48);
    for (const Pixel& p : back.data) {
        ASSERT_EQ(p[3], 255);
    }
    EXPECT_EQ(test::listing(dir.path()), std::vector<std::string>{"out.jpg"});
}

TEST_F(SaveTest, jpeg_bytes_do_not_depend_on_alpha) {
    Image other = image;
    for (Pixel& p : other.data) {
        p[3] = static_cast<std::uint8_t>(255 - p[3]);
    }
    saveJPG(image, dir.file("a.jpg"), 95);
    saveJPG(other, dir.file("b.jpg"), 95);
    EXPECT_EQ(test::readBytes(dir.file("a.jpg")), test::readBytes(dir.file("b.jpg")));
}

TEST_F(SaveTest, an_existing_file_is_replaced) {
    test::writeText(dir.file("out.jpg"), "old content");
    saveJPG(image, dir.file("out.jpg"), 95);
    EXPECT_EQ(loadImage(dir.file("out.jpg")).width, 64);
}

// The new file takes the place of the one it replaces as writing into that file would: its mode
// stays, a link stays a link and the file it names is the one replaced.
TEST_F(SaveTest, what_is_in_the_way_keeps_its_mode_and_links_are_followed) {
    test::writeText(dir.file("private.jpg"), "old");
    fs::permissions(dir.file("private.jpg"), fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directory(dir.file("real"));
    test::writeText(dir.file("real/target.jpg"), "old");
    fs::create_symlink(dir.file("real/target.jpg"), dir.file("link.jpg"));
    fs::create_symlink("real/later.jpg", dir.file("dangling.jpg"));  // relative, names no file yet
    const std::string longName(240, 'n');

    for (const std::string name : {"private.jpg", "link.jpg", "dangling.jpg", longName.c_str()}) {
        SCOPED_TRACE(name);
        saveJPG(image, dir.file(name), 95);
        EXPECT_EQ(loadImage(dir.file(name)).width, 64);
    }
    EXPECT_EQ(fs::status(dir.file("private.jpg")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(fs::is_symlink(dir.file("link.jpg")));
    EXPECT_TRUE(fs::is_symlink(dir.file("dangling.jpg")));
    EXPECT_EQ(loadImage(dir.file("real/later.jpg")).width, 64);
    EXPECT_EQ(test::listing(dir.file("real")),
              (std::vector<std::string>{"later.jpg", "target.jpg"}));
    EXPECT_EQ(
        test::listing(dir.path()),
        (std::vector<std::string>{"dangling.jpg", "link.jpg", longName, "private.jpg", "real"}));
}

TEST_F(SaveTest, png_keeps_the_colour_channels_exactly) {
    savePNG(image, dir.file("out.png"));
    const Image back = loadImage(dir.file("out.png"));
    ASSERT_EQ(back.data.size(), image.data.size());
    for (std::size_t k = 0; k < image.data.size(); ++k) {
        const Pixel& p = image.data[k];
        ASSERT_EQ(back.data[k], (Pixel{p[0], p[1], p[2], 255})) << "pixel " << k;
    }
}

TEST_F(SaveTest, failed_writes_are_io_errors_that_leave_the_folder_as_it_was) {
    fs::create_directory(dir.file("taken.jpg"));
    test::writeText(dir.file("keep.jpg"), "previous");
    fs::create_symlink(dir.file("loop.jpg"), dir.file("loop.jpg"));
    const Image wide = initImage(kMaxJpegSide + 1, 1);
    const struct {
        std::string path;
        const Image* image;
    } cases[] = {
        {dir.file("no such folder/out.jpg"), &image},
        {dir.file("taken.jpg"), &image},  // a folder where the file should go
        {dir.file("loop.jpg"), &image},   // a link to itself
        {"", &image},
        {dir.file("wide.jpg"), &wide},  // JPEG cannot record the width
    };
    const auto before = test::listing(dir.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(messageOf<IOError>([&] { saveJPG(*c.image, c.path, 95); }),
                  "Failed to write the image to " + c.path);
        EXPECT_EQ(test::listing(dir.path()), before);
    }
    EXPECT_EQ(messageOf<IOError>([&] { savePNG(image, dir.file("taken.jpg")); }),
              "Failed to write the image to " + dir.file("taken.jpg"));
}

// The files the image was made from are never replaced, whatever way the path leads to them.
TEST_F(SaveTest, a_path_that_leads_to_an_input_is_refused_before_any_file_is_made) {
    test::writePng(dir.file("a é.png"), test::randomImage(8, 8, 1));
    test::writePng(dir.file("b 图.png"), test::randomImage(8, 8, 2));
    fs::create_directory(dir.file("sub"));
    fs::create_symlink(dir.file("a é.png"), dir.file("symlink.jpg"));
    fs::create_symlink("symlink.jpg", dir.file("link to a link.jpg"));
    fs::create_hard_link(dir.file("b 图.png"), dir.file("hard link.jpg"));
    // an input that is itself a link to the path written
    test::writeText(dir.file("diff 🙂.jpg"), "previous");
    fs::create_symlink(dir.file("diff 🙂.jpg"), dir.file("c.png"));
    const std::vector<std::string> inputs{dir.file("a é.png"), dir.file("b 图.png")};
    const std::vector<std::string> linked{dir.file("a é.png"), dir.file("c.png")};
    const struct {
        std::string path;
        const std::vector<std::string>* inputs;
    } cases[] = {
        {dir.file("a é.png"), &inputs},       {dir.file("sub/../b 图.png"), &inputs},
        {dir.file("symlink.jpg"), &inputs},   {dir.file("link to a link.jpg"), &inputs},
        {dir.file("hard link.jpg"), &inputs}, {dir.file("diff 🙂.jpg"), &linked},
    };
    const auto before = test::listing(dir.path());
    const auto first = test::readBytes(dir.file("a é.png"));
    const auto second = test::readBytes(dir.file("b 图.png"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string text = "The difference file would replace an input file: " + c.path;
        EXPECT_EQ(messageOf<IOError>([&] { refuseReplacingInput(c.path, *c.inputs); }), text);
        EXPECT_EQ(messageOf<IOError>([&] { saveJPG(image, c.path, 95, *c.inputs); }), text);
        EXPECT_EQ(messageOf<IOError>([&] { savePNG(image, c.path, *c.inputs); }), text);
        EXPECT_EQ(test::listing(dir.path()), before);
    }
    EXPECT_EQ(test::readBytes(dir.file("a é.png")), first);
    EXPECT_EQ(test::readBytes(dir.file("b 图.png")), second);
    EXPECT_EQ(test::readBytes(dir.file("diff 🙂.jpg")),
              std::vector<std::uint8_t>({'p', 'r', 'e', 'v', 'i', 'o', 'u', 's'}));
    // Neither input in the way: written as always.
    EXPECT_NO_THROW(refuseReplacingInput(dir.file("diff.jpg"), inputs));
    saveJPG(image, dir.file("diff.jpg"), 95, inputs);
    EXPECT_EQ(loadImage(dir.file("diff.jpg")).width, 64);
}

TEST_F(SaveTest, an_image_without_pixels_is_refused_before_any_file_is_touched) {
    const Image empty = initImage(0, 5);
    EXPECT_EQ(messageOf<IndexError>([&] { saveJPG(empty, dir.file("out.jpg"), 95); }),
              "index out of bounds, the container is empty");
    EXPECT_THROW(savePNG(empty, dir.file("out.png")), IndexError);
    EXPECT_TRUE(test::listing(dir.path()).empty());
}

// A write cut short by the file-size limit is an error, and the file that was there survives.
TEST_F(SaveTest, a_write_cut_short_is_an_io_error_and_keeps_the_old_file) {
    test::writeText(dir.file("out.jpg"), "previous");
    const auto previous = test::readBytes(dir.file("out.jpg"));
    const Image big = test::randomImage(256, 256, 4);  // far more than 4 KiB as JPEG

    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    limited.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const std::string jpegMessage =
        messageOf<IOError>([&] { saveJPG(big, dir.file("out.jpg"), 95); });
    const std::string pngMessage = messageOf<IOError>([&] { savePNG(big, dir.file("out.png")); });
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);

    EXPECT_EQ(jpegMessage, "Failed to write the image to " + dir.file("out.jpg"));
    EXPECT_EQ(pngMessage, "Failed to write the image to " + dir.file("out.png"));
    EXPECT_EQ(test::readBytes(dir.file("out.jpg")), previous);
    EXPECT_EQ(test::listing(dir.path()), std::vector<std::string>{"out.jpg"});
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
    test::writeText(dir.file("half.png"),
                    std::string(good.begin(), good.begin() + good.size() / 2));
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
