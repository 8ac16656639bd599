// The file rules in their Windows form: attributes instead of modes, devices by name in any
// folder, scratch files held by their handle and gone with it, drive-relative names. Built for
// Windows only.
#include <windows.h>

#include <io.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command_line.hpp"
#include "images/error.hpp"
#include "images/image_file.hpp"
#include "images/native_path.hpp"
#include "images/scratch_file.hpp"
#include "tests/test_support.hpp"

namespace duoglance {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

DWORD attributesOf(const std::string& path) {
    return GetFileAttributesW(wideText(path).c_str());
}

std::string writeError(const Image& image, const std::string& path) {
    try {
        saveJPG(image, path, 95);
    } catch (const IOError& e) {
        return e.what();
    }
    return "written";
}

class WindowsFiles : public ::testing::Test {
protected:
    TempDir dir;
    Image image = test::randomImage(32, 24, 5);
};

TEST_F(WindowsFiles, a_read_only_file_in_the_way_stays_as_it_is) {
    test::writeText(dir.file("locked.jpg"), "previous");
    ASSERT_TRUE(
        SetFileAttributesW(wideText(dir.file("locked.jpg")).c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(writeError(image, dir.file("locked.jpg")),
              "Failed to write the image to " + dir.file("locked.jpg"));
    EXPECT_EQ(test::readBytes(dir.file("locked.jpg")),
              std::vector<std::uint8_t>({'p', 'r', 'e', 'v', 'i', 'o', 'u', 's'}));
    EXPECT_EQ(test::listing(dir.path()), std::vector<std::string>{"locked.jpg"});
    SetFileAttributesW(wideText(dir.file("locked.jpg")).c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The new content goes in under the old file's attributes (and, by ReplaceFileW on NTFS, its
// access rights, which Wine has not and only Windows can show).
TEST_F(WindowsFiles, the_replaced_file_keeps_its_attributes) {
    test::writeText(dir.file("kept.jpg"), "previous");
    const std::wstring kept = wideText(dir.file("kept.jpg"));
    ASSERT_TRUE(SetFileAttributesW(kept.c_str(), FILE_ATTRIBUTE_HIDDEN));
    if ((GetFileAttributesW(kept.c_str()) & FILE_ATTRIBUTE_HIDDEN) == 0) {
        GTEST_SKIP() << "this file system keeps no hidden attribute (Wine without xattrs)";
    }
    saveJPG(image, dir.file("kept.jpg"), 95);
    EXPECT_EQ(loadImage(dir.file("kept.jpg")).width, 32);
    EXPECT_NE(attributesOf(dir.file("kept.jpg")) & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ(test::listing(dir.path()), std::vector<std::string>{"kept.jpg"});

    // A new file is an ordinary one: the scratch file's attributes are not passed on.
    saveJPG(image, dir.file("new.jpg"), 95);
    EXPECT_EQ(attributesOf(dir.file("new.jpg")) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY),
              0u);
}

TEST_F(WindowsFiles, a_symbolic_link_in_the_way_is_followed_and_stays) {
    fs::create_directory(nativePath(dir.file("real")));
    test::writeText(dir.file("real\\target.jpg"), "previous");
    const std::wstring link = wideText(dir.file("link.jpg"));
    const BOOL made = CreateSymbolicLinkW(link.c_str(), L"real\\target.jpg",
                                          SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    const DWORD linkAttributes = attributesOf(dir.file("link.jpg"));
    if (!made || linkAttributes == INVALID_FILE_ATTRIBUTES ||
        (linkAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        GTEST_SKIP() << "no symbolic link made: Windows needs a privilege or developer mode for "
                        "one, Wine 8 makes none (scripts/compare-windows-cli covers POSIX links)";
    }
    saveJPG(image, dir.file("link.jpg"), 95);
    EXPECT_NE(attributesOf(dir.file("link.jpg")) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
    EXPECT_EQ(loadImage(dir.file("real\\target.jpg")).width, 32);
    EXPECT_EQ(test::listing(dir.file("real")), std::vector<std::string>{"target.jpg"});
}

TEST_F(WindowsFiles, devices_by_name_are_never_written_to) {
    for (const char* name : {"nul.jpg", "CON.jpg", "aux.jpg", "COM1.jpg"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(writeError(image, dir.file(name)),
                  std::string("Failed to write the image to ") + dir.file(name));
        EXPECT_TRUE(test::listing(dir.path()).empty());
    }
}

// A scratch file is held by its writer (nobody else opens, moves or removes it meanwhile) and,
// until its last byte is in, goes when its handle closes, however its writer ends.
TEST_F(WindowsFiles, a_scratch_file_is_held_by_its_writer_and_goes_with_it_unfinished) {
    const fs::path target = nativePath(dir.file("out.jpg"));
    EXPECT_FALSE(detail::ScratchFile::createFor(nativePath(dir.file("no such/out.jpg"))));

    std::unique_ptr<detail::ScratchFile> scratch = detail::ScratchFile::createFor(target);
    ASSERT_TRUE(scratch);
    HANDLE other = CreateFileW(scratch->path().c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(other, INVALID_HANDLE_VALUE);
    if (other != INVALID_HANDLE_VALUE) {
        CloseHandle(other);
    }
    detail::removeAbandonedScratchFiles(target);
    EXPECT_EQ(test::listing(dir.path()).size(), 1u);  // its writer holds it

    // The writer ends unfinished: all that happens is that its handle closes, as when the
    // process is ended. The object is left as it is: its stream is never touched again.
    std::FILE* stream = scratch.release()->stream();
    ASSERT_EQ(_close(_fileno(stream)), 0);
    EXPECT_TRUE(test::listing(dir.path()).empty());

    // A finished one stays until it takes the target's place.
    std::unique_ptr<detail::ScratchFile> finished = detail::ScratchFile::createFor(target);
    ASSERT_TRUE(finished);
    ASSERT_NE(std::fputs("bytes", finished->stream()), EOF);
    ASSERT_TRUE(finished->closeStream());
    EXPECT_EQ(test::listing(dir.path()).size(), 1u);
    ASSERT_TRUE(finished->replace(target));
    EXPECT_EQ(test::listing(dir.path()), std::vector<std::string>{"out.jpg"});
    EXPECT_EQ(test::readBytes(dir.file("out.jpg")).size(), 5u);
}

// "C:a.png" is a.png in the current folder of drive C; the difference goes beside it.
TEST_F(WindowsFiles, drive_relative_names_keep_the_difference_beside_the_first_file) {
    test::writePng(dir.file("a.png"), test::randomImage(20, 10, 1));
    test::writePng(dir.file("b.png"), test::randomImage(20, 10, 2));
    const std::string drive = dir.path().root_name().string();  // "C:"
    ASSERT_EQ(drive.size(), 2u);

    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    std::ostringstream out;
    std::ostringstream err;
    const int status =
        runCommandLine({"duoglance-cli", "--json", drive + "a.png", drive + "b.png"}, out, err);
    fs::current_path(before);

    ASSERT_EQ(status, 0) << err.str();
    EXPECT_THAT(out.str(), ::testing::HasSubstr("\"output\":\"" + drive + ".\\\\diff-a.b.jpg\""));
    EXPECT_EQ(loadImage(dir.file("diff-a.b.jpg")).width, 20);
}

}  // namespace
}  // namespace duoglance
