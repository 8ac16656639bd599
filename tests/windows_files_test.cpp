// The file rules in their Windows form: attributes instead of modes, devices by name in any
// folder, scratch files held by their handle and gone with it, drive-relative names, names
// Windows cannot open in a folder comparison. Built for Windows only.
#include <windows.h>

#include <io.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command_line.hpp"
#include "cli/folder_pairs.hpp"
#include "images/error.hpp"
#include "images/image_file.hpp"
#include "images/native_path.hpp"
#include "images/scratch_file.hpp"
#include "tests/cli_run.hpp"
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
    TempDir dir_;
    Image image_ = test::randomImage(32, 24, 5);
};

TEST_F(WindowsFiles, a_read_only_file_in_the_way_stays_as_it_is) {
    test::writeText(dir_.file("locked.jpg"), "previous");
    ASSERT_TRUE(
        SetFileAttributesW(wideText(dir_.file("locked.jpg")).c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(writeError(image_, dir_.file("locked.jpg")),
              "Failed to write the image to " + dir_.file("locked.jpg"));
    EXPECT_EQ(test::readBytes(dir_.file("locked.jpg")),
              std::vector<std::uint8_t>({'p', 'r', 'e', 'v', 'i', 'o', 'u', 's'}));
    EXPECT_EQ(test::listing(dir_.path()), std::vector<std::string>{"locked.jpg"});
    SetFileAttributesW(wideText(dir_.file("locked.jpg")).c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The new content goes in under the old file's attributes (and, by ReplaceFileW on NTFS, its
// access rights, which Wine has not and only Windows can show).
TEST_F(WindowsFiles, the_replaced_file_keeps_its_attributes) {
    test::writeText(dir_.file("kept.jpg"), "previous");
    const std::wstring kept = wideText(dir_.file("kept.jpg"));
    ASSERT_TRUE(SetFileAttributesW(kept.c_str(), FILE_ATTRIBUTE_HIDDEN));
    if ((GetFileAttributesW(kept.c_str()) & FILE_ATTRIBUTE_HIDDEN) == 0) {
        GTEST_SKIP() << "this file system keeps no hidden attribute (Wine without xattrs)";
    }
    saveJPG(image_, dir_.file("kept.jpg"), 95);
    EXPECT_EQ(loadImage(dir_.file("kept.jpg")).width, 32);
    EXPECT_NE(attributesOf(dir_.file("kept.jpg")) & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ(test::listing(dir_.path()), std::vector<std::string>{"kept.jpg"});

    // A new file is an ordinary one: the scratch file's attributes are not passed on.
    saveJPG(image_, dir_.file("new.jpg"), 95);
    EXPECT_EQ(
        attributesOf(dir_.file("new.jpg")) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY), 0u);
}

TEST_F(WindowsFiles, a_symbolic_link_in_the_way_is_followed_and_stays) {
    fs::create_directory(nativePath(dir_.file("real")));
    test::writeText(dir_.file("real\\target.jpg"), "previous");
    const std::wstring link = wideText(dir_.file("link.jpg"));
    const BOOL made = CreateSymbolicLinkW(link.c_str(), L"real\\target.jpg",
                                          SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    const DWORD linkAttributes = attributesOf(dir_.file("link.jpg"));
    if (!made || linkAttributes == INVALID_FILE_ATTRIBUTES ||
        (linkAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        GTEST_SKIP() << "no symbolic link made: Windows needs a privilege or developer mode for "
                        "one, Wine 8 makes none (scripts/compare-windows-cli covers POSIX links)";
    }
    saveJPG(image_, dir_.file("link.jpg"), 95);
    EXPECT_NE(attributesOf(dir_.file("link.jpg")) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
    EXPECT_EQ(loadImage(dir_.file("real\\target.jpg")).width, 32);
    EXPECT_EQ(test::listing(dir_.file("real")), std::vector<std::string>{"target.jpg"});
}

TEST_F(WindowsFiles, devices_by_name_are_never_written_to) {
    for (const char* name : {"nul.jpg", "CON.jpg", "aux.jpg", "COM1.jpg"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(writeError(image_, dir_.file(name)),
                  std::string("Failed to write the image to ") + dir_.file(name));
        EXPECT_TRUE(test::listing(dir_.path()).empty());
    }
}

// A scratch file is held by its writer (nobody else opens, moves or removes it meanwhile) and,
// until its last byte is in, goes when its handle closes, however its writer ends.
TEST_F(WindowsFiles, a_scratch_file_is_held_by_its_writer_and_goes_with_it_unfinished) {
    const fs::path target = nativePath(dir_.file("out.jpg"));
    EXPECT_FALSE(detail::ScratchFile::createFor(nativePath(dir_.file("no such/out.jpg"))));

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
    EXPECT_EQ(test::listing(dir_.path()).size(), 1u);  // its writer holds it

    // The writer ends unfinished: all that happens is that its handle closes, as when the
    // process is ended. The object is left as it is: its stream is never touched again.
    std::FILE* stream = scratch.release()->stream();
    ASSERT_EQ(_close(_fileno(stream)), 0);
    EXPECT_TRUE(test::listing(dir_.path()).empty());

    // A finished one stays until it takes the target's place.
    std::unique_ptr<detail::ScratchFile> finished = detail::ScratchFile::createFor(target);
    ASSERT_TRUE(finished);
    ASSERT_NE(std::fputs("bytes", finished->stream()), EOF);
    ASSERT_TRUE(finished->closeStream());
    EXPECT_EQ(test::listing(dir_.path()).size(), 1u);
    ASSERT_TRUE(finished->replace(target));
    EXPECT_EQ(test::listing(dir_.path()), std::vector<std::string>{"out.jpg"});
    EXPECT_EQ(test::readBytes(dir_.file("out.jpg")).size(), 5u);
}

// "C:a.png" is a.png in the current folder of drive C; the difference goes beside it.
TEST_F(WindowsFiles, drive_relative_names_keep_the_difference_beside_the_first_file) {
    test::writePng(dir_.file("a.png"), test::randomImage(20, 10, 1));
    test::writePng(dir_.file("b.png"), test::randomImage(20, 10, 2));
    const std::string drive = dir_.path().root_name().string();  // "C:"
    ASSERT_EQ(drive.size(), 2u);

    const fs::path before = fs::current_path();
    fs::current_path(dir_.path());
    std::ostringstream out;
    std::ostringstream err;
    const int status =
        runCommandLine({"duoglance-cli", "--json", drive + "a.png", drive + "b.png"}, out, err);
    fs::current_path(before);

    ASSERT_EQ(status, 1) << err.str();  // compared; the images differ
    EXPECT_THAT(out.str(), ::testing::HasSubstr("\"output\":\"" + drive + ".\\\\diff-a.b.jpg\""));
    EXPECT_EQ(loadImage(dir_.file("diff-a.b.jpg")).width, 20);
}

// Files that Windows cannot name but Linux can, made as Wine makes them: through its "\\?\unix"
// paths, which reach the POSIX file system with the name as it is. Removed the same way, since
// no Windows path leads to them.
class PosixNamedFiles {
public:
    PosixNamedFiles() {
        // Wine's own export, absent on Windows; a FARPROC converts to its real type via void*.
        void* found = reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name"));
        unixName_ = reinterpret_cast<UnixName>(found);
    }
    ~PosixNamedFiles() {
        for (const std::wstring& file : made_) {
            DeleteFileW(file.c_str());
        }
    }
    PosixNamedFiles(const PosixNamedFiles&) = delete;
    PosixNamedFiles& operator=(const PosixNamedFiles&) = delete;

    bool available() const { return unixName_ != nullptr; }

    // Moves the file from into its folder as name; false when that cannot be done.
    bool moveIn(const std::string& from, const std::string& name) {
        // Wine hands back a copy on the process heap, which outlives the wide text.
        const std::wstring wideFolder = wideText(pathText(nativePath(from).parent_path()));
        char* folder = unixName_(wideFolder.c_str());
        if (folder == nullptr) {
            return false;
        }
        std::string posixFolder(folder);
        HeapFree(GetProcessHeap(), 0, folder);
        std::replace(posixFolder.begin(), posixFolder.end(), '/', '\\');
        const std::wstring to = L"\\\\?\\unix" + wideText(posixFolder + "\\" + name);
        if (!MoveFileW(wideText(from).c_str(), to.c_str())) {
            return false;
        }
        made_.push_back(to);
        return true;
    }

private:
    using UnixName = char*(CDECL*)(const WCHAR*);  // a unix path on the process heap, or null
    UnixName unixName_ = nullptr;
    std::vector<std::wstring> made_;
};

// Under Wine such names show up in a listing as they are, yet opening them opens a device
// (nul.png), fails (a?b.png, CON.png) or, joined to the folder, takes "a:" for a drive: each
// is its pair's error, never left out of the run, never passed.
TEST(folder_comparison, a_name_windows_cannot_open_is_an_error_of_its_pair) {
    TempDir dir;
    PosixNamedFiles posixNamed;
    if (!posixNamed.available()) {
        GTEST_SKIP() << "files Windows cannot name are made through Wine's view of POSIX names";
    }
    struct Row {
        std::string path;
        std::string reason;
    };
    const std::vector<Row> rows = {
        {"a:b.png", "reserved character in the name"},
        {"a?b.png", "reserved character in the name"},
        {"nul.png", "reserved device name"},
        {"CON.png", "reserved device name"},
        {"sub ü/写真 \"📷\".png", "reserved character in the name"},
        {"sub ü/Com1.tar.png", "reserved device name"},
    };
    const std::string base = dir.file("baseline");
    const std::string cur = dir.file("current");
    for (const std::string& root : {base, cur}) {
        fs::create_directories(nativePath(pathUnder(root, "sub ü")));
        test::writePng(pathUnder(root, "ok.png"), test::randomImage(16, 12, 1));
        test::writePng(pathUnder(root, "sub ü/写真 📷.png"),
                       test::randomImage(16, 12, root == base ? 2 : 3));
        for (const Row& row : rows) {
            const std::size_t slash = row.path.rfind('/');
            const std::string folder =
                slash == std::string::npos ? root : pathUnder(root, row.path.substr(0, slash));
            const std::string scratch = pathUnder(folder, "scratch.png");
            test::writePng(scratch, test::randomImage(16, 12, root == base ? 4 : 5));
            ASSERT_TRUE(posixNamed.moveIn(scratch, row.path.substr(slash + 1))) << row.path;
        }
    }

    const std::string report = dir.file("report");
    const test::Outcome run = test::runCli({base, cur, "--output", report, "--quiet"});
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_THAT(run.out,
                ::testing::StartsWith("8 pairs: 1 passed, 1 failed, 0 missing, 0 new, 6 errors"));
    const auto bytes = test::readBytes(pathUnder(report, "report.json"));
    const nlohmann::json json = nlohmann::json::parse(std::string(bytes.begin(), bytes.end()));
    std::map<std::string, nlohmann::json> pairs;
    for (const nlohmann::json& pair : json["pairs"]) {
        pairs[pair["path"].get<std::string>()] = pair;
    }
    EXPECT_EQ(pairs["ok.png"]["status"], "passed");
    EXPECT_EQ(pairs["sub ü/写真 📷.png"]["status"], "failed");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        const nlohmann::json& pair = pairs[row.path];
        ASSERT_TRUE(pair.is_object());
        EXPECT_EQ(pair["status"], "error");
        const std::string name = row.path.substr(row.path.rfind('/') + 1);
        EXPECT_EQ(pair["error"],
                  "failed to load " + name + " - cannot be opened on this system: " + row.reason);
        std::string windowsPath = row.path;
        std::replace(windowsPath.begin(), windowsPath.end(), '/', '\\');
        EXPECT_EQ(pair["first"], base + "\\" + windowsPath);
        EXPECT_EQ(pair["second"], cur + "\\" + windowsPath);
        EXPECT_TRUE(pair["output"].is_null());
    }
    EXPECT_EQ(json["totals"]["error"], rows.size());
}

}  // namespace
}  // namespace duoglance
