// The pictures a folder report keeps in REPORT_DIR so that the folder alone holds every picture
// its page shows: the inputs' copies, the PNG of a TGA, the highlight of a failed pair, what
// --report-passed keeps of the passed ones, shards and their merge, one picture to a place, and
// failed writes that leave no half file. Run in this process on real folders.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "cli/folder_pairs.hpp"
#include "cli/folder_report.hpp"
#include "cli/report_files.hpp"
#include "front/input_formats.hpp"
#include "images/error.hpp"
#include "images/image_file.hpp"
#include "images/native_path.hpp"
#include "images/whole_file.hpp"
#include "tests/cli_run.hpp"
#include "tests/test_support.hpp"
#include "tests/test_system.hpp"

namespace duoglance {
namespace {

namespace fs = std::filesystem;
using test::runCli;
using test::TempDir;
using ::testing::HasSubstr;
using Json = nlohmann::ordered_json;

Image changed(Image image) {
    for (std::size_t k = 0; k < 6; ++k) {
        image.data[k] = {255, 0, 255, 255};
    }
    return image;
}

std::string textOf(const std::string& path) {
    const auto bytes = test::readBytes(path);
    return {bytes.begin(), bytes.end()};
}

bool isPlainFile(const std::string& path) {
    std::error_code error;
    return fs::is_regular_file(fs::symlink_status(nativePath(path), error));
}

// Every file below folder, relative and "/"-separated, with the scratch files a write leaves
// when it goes wrong among them.
std::set<std::string> filesBelow(const std::string& folder) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(nativePath(folder))) {
        if (!entry.is_directory()) {
            files.insert(pathText(entry.path().lexically_relative(nativePath(folder))));
        }
    }
    return files;
}

std::string percentDecoded(const std::string& url) {
    std::string bytes;
    for (std::size_t k = 0; k < url.size(); ++k) {
        if (url[k] == '%' && k + 2 < url.size()) {
            bytes += static_cast<char>(std::stoi(url.substr(k + 1, 2), nullptr, 16));
            k += 2;
        } else {
            bytes += url[k];
        }
    }
    return bytes;
}

// The files the page at folder/index.html refers to by src=, href=, data= or a data-*= that
// names a picture file (entities and percent-encoding undone), each relative to folder.
std::vector<std::string> pageReferences(const std::string& folder) {
    const std::string page = textOf(pathUnder(folder, "index.html"));
    std::vector<std::string> found;
    const std::regex attribute(R"re(\s(src|href|data|data-[a-z-]+)="([^"]*)")re");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), attribute);
         it != std::sregex_iterator(); ++it) {
        const std::string name = (*it)[1];
        std::string value = (*it)[2];
        if (name.starts_with("data-") && name != "data-baseline" && name != "data-current" &&
            name != "data-highlight" && name != "data-difference") {
            continue;  // a status, a name, a number, boxes: no file
        }
        for (const auto& [entity, text] :
             {std::pair{"&amp;", "&"}, std::pair{"&#39;", "'"}, std::pair{"&quot;", "\""}}) {
            for (std::size_t at = value.find(entity); at != std::string::npos;
                 at = value.find(entity)) {
                value.replace(at, std::string(entity).size(), text);
            }
        }
        if (!value.empty() && value[0] != '#') {
            found.push_back(percentDecoded(value));
        }
    }
    return found;
}

class ReportFilesTest : public ::testing::Test {
protected:
    TempDir dir_;
    std::string base_ = dir_.file("baseline ✓");
    std::string cur_ = dir_.file("current ✓");

    void SetUp() override {
        fs::create_directories(nativePath(base_));
        fs::create_directories(nativePath(cur_));
    }
    static void put(const std::string& root, const std::string& path, const Image& image) {
        const std::string file = pathUnder(root, path);
        fs::create_directories(nativePath(file).parent_path());
        if (path.ends_with(".tga")) {
            test::writeTga(file, image);
        } else {
            test::writePng(file, image);
        }
    }
    // One pair of each status, in names with spaces, accents, CJK and emoji.
    void makeFolders() {
        const Image image = test::randomImage(24, 16, 7);
        put(base_, "sub dir/写真 二.png", image);
        put(cur_, "sub dir/写真 二.png", changed(image));
        put(base_, "café crème.png", image);
        put(cur_, "café crème.png", image);
        put(base_, "gone 📷.png", image);
        put(cur_, "neu 🎨.png", image);
        test::writeText(pathUnder(base_, "broken é.png"), "not an image");
        put(cur_, "broken é.png", image);
        put(base_, "shot 图.tga", image);
        put(cur_, "shot 图.tga", changed(image));
    }
};

// The inputs the report folder holds after a run, by --report-passed: the pictures of the
// failures always, those of the passed pair with copy only; each with its input's bytes, a hard
// link on one file system, never a symbolic link even where the input is one.
TEST_F(ReportFilesTest, holds_the_inputs_of_every_pair_its_page_shows) {
    makeFolders();
    put(cur_, "link target/real ✓.png", test::randomImage(24, 16, 8));
    put(base_, "link target/real ✓.png", test::randomImage(24, 16, 8));
    put(base_, "linked 🔗.png", test::randomImage(24, 16, 9));
    std::error_code linkError;
    fs::create_symlink(nativePath("link target/real ✓.png"),
                       nativePath(pathUnder(cur_, "linked 🔗.png")), linkError);
    const bool links = !linkError;  // Wine may not make them
    const struct {
        const char* file;   // relative to REPORT_DIR
        const char* input;  // relative to the input folders' parent; empty: absent
        bool passed;        // a passed pair's: there with copy only
    } rows[] = {
        {"baseline/sub dir/写真 二.png", "baseline ✓/sub dir/写真 二.png", false},
        {"current/sub dir/写真 二.png", "current ✓/sub dir/写真 二.png", false},
        {"baseline/gone 📷.png", "baseline ✓/gone 📷.png", false},
        {"current/gone 📷.png", "", false},
        {"current/neu 🎨.png", "current ✓/neu 🎨.png", false},
        {"baseline/neu 🎨.png", "", false},
        {"baseline/broken é.png", "baseline ✓/broken é.png", false},
        {"current/broken é.png", "current ✓/broken é.png", false},
        {"baseline/shot 图.tga", "baseline ✓/shot 图.tga", false},
        {"current/shot 图.tga", "current ✓/shot 图.tga", false},
        {"baseline/café crème.png", "baseline ✓/café crème.png", true},
        {"current/café crème.png", "current ✓/café crème.png", true},
        {"current/linked 🔗.png", "current ✓/link target/real ✓.png", false},
    };
    for (const char* passed : {"list", "copy"}) {
        SCOPED_TRACE(passed);
        const std::string report = dir_.file(std::string("report ") + passed);
        const test::Outcome run =
            runCli({base_, cur_, "-o", report, "-q", "--report-passed", passed});
        EXPECT_EQ(run.status, 2) << run.err;  // the pair in error
        EXPECT_THAT(run.err, ::testing::Not(HasSubstr("picture")));
        for (const auto& row : rows) {
            SCOPED_TRACE(row.file);
            if (!links && std::string(row.file).find("linked") != std::string::npos) {
                continue;
            }
            const std::string file = pathUnder(report, row.file);
            const bool expected = *row.input != '\0' && (!row.passed || passed[0] == 'c');
            ASSERT_EQ(fs::exists(nativePath(file)), expected);
            if (expected) {
                const std::string input = dir_.file(row.input);
                EXPECT_TRUE(isPlainFile(file));
                EXPECT_EQ(test::readBytes(file), test::readBytes(input));
                if (!test::onWindows()) {
                    EXPECT_TRUE(fs::equivalent(nativePath(file), nativePath(input)));
                }
            }
        }
        // A TGA gets a PNG of its pixels beside its copy; a failed pair its highlight.
        for (const char* side : {"baseline", "current"}) {
            const std::string png = pathUnder(report, std::string(side) + "/shot 图.tga.png");
            EXPECT_EQ(textOf(png).substr(1, 3), "PNG");
            EXPECT_EQ(loadImage(png).data,
                      loadImage(dir_.file(std::string(side) + " ✓/shot 图.tga")).data);
        }
        for (const char* failed : {"sub dir/写真 二.png", "shot 图.tga"}) {
            const Image highlight =
                loadImage(pathUnder(report, std::string(failed) + ".highlight.png"));
            EXPECT_EQ(highlight.width, 24);
            EXPECT_EQ(highlight.data[0], (Pixel{255, 0, 0, 255}));  // a changed pixel
        }
        EXPECT_FALSE(fs::exists(nativePath(pathUnder(report, "café crème.png.highlight.png"))));
        // The difference files stay as without the pictures: abs, beside the highlight.
        EXPECT_EQ(loadImage(pathUnder(report, "sub dir/写真 二.png.jpg")).width, 24);
    }
}

// The page refers only to files inside REPORT_DIR: a copy of the folder alone, the inputs gone,
// has every one; none leaves the passed pairs out of the page, list shows them without copies.
TEST_F(ReportFilesTest, a_copy_of_the_report_folder_alone_has_every_picture_its_page_shows) {
    makeFolders();
    for (const char* passed : {"list", "copy", "none"}) {
        SCOPED_TRACE(passed);
        const std::string report = dir_.file(std::string("report ") + passed);
        (void)runCli({base_, cur_, "-o", report, "-q", "--report-passed", passed});
        const std::string moved = dir_.file(std::string("elsewhere/report 移 ") + passed);
        fs::create_directories(nativePath(moved).parent_path());
        fs::copy(nativePath(report), nativePath(moved), fs::copy_options::recursive);
        const std::vector<std::string> references = pageReferences(moved);
        EXPECT_FALSE(references.empty());
        std::set<std::string> images;
        for (const std::string& reference : references) {
            SCOPED_TRACE(reference);
            EXPECT_EQ(reference.find(".."), std::string::npos);
            EXPECT_EQ(reference.find(':'), std::string::npos);
            EXPECT_TRUE(isPlainFile(pathUnder(moved, reference)));
            images.insert(reference);
        }
        const std::string page = textOf(pathUnder(moved, "index.html"));
        EXPECT_EQ(page.find("café crème.png") != std::string::npos, passed[0] != 'n');
        EXPECT_EQ(images.count("baseline/café crème.png"), passed[0] == 'c' ? 1u : 0u);
        EXPECT_EQ(images.count("baseline/shot 图.tga.png"), 1u);
        EXPECT_EQ(images.count("current/neu 🎨.png"), 1u);
    }
}

// Shards in folders of their own, merged: the merged folder holds the pictures a whole run's
// folder holds, with the same bytes, and its page finds every one.
TEST_F(ReportFilesTest, a_merge_of_shards_holds_the_pictures_of_the_whole_run) {
    makeFolders();
    const std::string whole = dir_.file("whole");
    (void)runCli({base_, cur_, "-o", whole, "-q", "--report-passed", "copy"});
    std::vector<std::string> args = {"--merge-reports"};
    for (const char* shard : {"1/3", "2/3", "3/3"}) {
        const std::string folder = dir_.file(std::string("shard ") + shard[0]);
        (void)runCli(
            {base_, cur_, "-o", folder, "-q", "--shard", shard, "--report-passed", "copy"});
        args.push_back(folder);
    }
    const std::string merged = dir_.file("merged 合");
    args.insert(args.end(), {"--output", merged, "--report-passed", "copy"});
    const test::Outcome merge = runCli(args);
    EXPECT_EQ(merge.status, 2) << merge.err;  // the pair in error
    EXPECT_THAT(merge.err, ::testing::Not(HasSubstr("picture")));
    std::set<std::string> pictures = filesBelow(whole);
    pictures.erase("report.json");
    pictures.erase("index.html");
    std::set<std::string> mergedPictures = filesBelow(merged);
    mergedPictures.erase("report.json");
    mergedPictures.erase("index.html");
    EXPECT_EQ(mergedPictures, pictures);
    for (const std::string& file : pictures) {
        SCOPED_TRACE(file);
        EXPECT_EQ(test::readBytes(pathUnder(merged, file)),
                  test::readBytes(pathUnder(whole, file)));
    }
    for (const std::string& reference : pageReferences(merged)) {
        EXPECT_TRUE(isPlainFile(pathUnder(merged, reference))) << reference;
    }
    // A merge that keeps no copies of the passed pairs takes none of them from the shards.
    const std::string listed = dir_.file("merged list");
    args[args.size() - 3] = listed;
    args.back() = "list";
    (void)runCli(args);
    EXPECT_FALSE(fs::exists(nativePath(pathUnder(listed, "baseline/café crème.png"))));
    EXPECT_TRUE(isPlainFile(pathUnder(listed, "baseline/gone 📷.png")));
}

// Two pictures at one place: "baseline/x.png"'s difference file is where "x.png.jpg"'s baseline
// copy would go. The difference file keeps its place, in the run and in a merge, and the page
// shows that copy absent.
TEST_F(ReportFilesTest, a_copy_never_takes_the_place_of_a_difference_file) {
    const Image image = test::randomImage(24, 16, 3);
    for (const char* path : {"baseline/x 🎯.png", "x 🎯.png.jpg"}) {
        put(base_, path, image);
        put(cur_, path, changed(image));
    }
    const std::string report = dir_.file("report");
    EXPECT_EQ(runCli({base_, cur_, "-o", report, "-q"}).status, 1);
    const std::string place = pathUnder(report, "baseline/x 🎯.png.jpg");
    EXPECT_EQ(test::readBytes(place)[0], 0xFF);  // a JPEG: the difference file
    const Json json = Json::parse(textOf(pathUnder(report, "report.json")));
    EXPECT_EQ(json["pairs"][0]["path"], "baseline/x 🎯.png");
    EXPECT_EQ(fs::path(nativePath(json["pairs"][0]["output"].get<std::string>())),
              fs::absolute(nativePath(place)).lexically_normal());
    EXPECT_TRUE(isPlainFile(pathUnder(report, "current/x 🎯.png.jpg")));  // no one else's place
    const std::string page = textOf(pathUnder(report, "index.html"));
    // The second pair's baseline is absent from its entry: the difference file is never shown
    // as another pair's input.
    const std::size_t second = page.find("data-path=\"x 🎯.png.jpg\"");
    ASSERT_NE(second, std::string::npos);
    const std::string entry = page.substr(second, page.find("</li>", second) - second);
    EXPECT_EQ(entry.find("data-baseline"), std::string::npos);
    EXPECT_THAT(entry, HasSubstr("<figcaption>baseline</figcaption><div class=\"absent\">"));
    const std::string merged = dir_.file("merged");
    EXPECT_EQ(runCli({"--merge-reports", report, "-o", merged}).status, 1);
    EXPECT_EQ(test::readBytes(pathUnder(merged, "baseline/x 🎯.png.jpg")), test::readBytes(place));
}

// A folder link in the report folder leads nowhere outside it: the pictures that would go
// through it are not written, and no folder is made where it leads.
TEST_F(ReportFilesTest, a_folder_link_in_the_report_folder_leads_no_picture_out) {
    const Image image = test::randomImage(8, 8, 4);
    put(base_, "sub 子/a.png", image);
    put(cur_, "sub 子/a.png", changed(image));
    const std::string report = dir_.file("report");
    const std::string outside = dir_.file("outside 外");
    fs::create_directories(nativePath(report));
    fs::create_directories(nativePath(outside));
    std::error_code error;
    fs::create_directory_symlink(nativePath(outside), nativePath(pathUnder(report, "baseline")),
                                 error);
    if (error) {
        GTEST_SKIP() << "no symbolic link made: " << error.message();
    }
    const test::Outcome run = runCli({base_, cur_, "-o", report, "-q"});
    EXPECT_EQ(run.status, 2);
    EXPECT_THAT(run.err, HasSubstr("The picture's folder leads out of the report folder"));
    EXPECT_TRUE(test::listing(nativePath(outside)).empty());
    EXPECT_TRUE(isPlainFile(pathUnder(report, "current/sub 子/a.png")));
    EXPECT_TRUE(isPlainFile(pathUnder(report, "report.json")));
}

// A picture that cannot be written leaves no half file and no scratch file, takes no old picture
// along for the page, and makes the run's status 2 with the first failure named; the report and
// the other pictures are written all the same.
TEST_F(ReportFilesTest, a_failed_picture_write_leaves_no_half_file) {
    put(base_, "big 图.tga", test::randomImage(200, 200, 5));  // missing: its PNG is 160 kB
    put(base_, "sub/写真.png", test::randomImage(8, 8, 6));
    put(cur_, "sub/写真.png", changed(test::randomImage(8, 8, 6)));
    const struct {
        const char* name;
        const char* blocked;  // a folder made where this picture goes; none: a file-size limit
    } rows[] = {
        {"a folder in the way", "current/sub/写真.png"},
        {"a file-size limit", nullptr},
    };
    // What an earlier run left where the PNG goes: gone when the write fails, so that the page
    // never shows it for this run's.
    const char* old = "baseline/big 图.tga.png";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.blocked == nullptr && !test::FileSizeLimit::supported()) {
            continue;
        }
        const std::string report = dir_.file(std::string("report ") + row.name);
        if (row.blocked != nullptr) {
            fs::create_directories(nativePath(pathUnder(report, row.blocked)) / "inside");
        }
        fs::create_directories(nativePath(pathUnder(report, old)).parent_path());
        test::writeText(pathUnder(report, old), "an earlier run's");
        test::Outcome run;
        {
            std::optional<test::FileSizeLimit> limit;
            if (row.blocked == nullptr) {
                limit.emplace(64 * 1024);
            }
            run = runCli({base_, cur_, "-o", report, "-q"});
        }
        EXPECT_EQ(run.status, 2);
        EXPECT_THAT(run.err, HasSubstr("cannot put every picture into the report folder: "));
        if (row.blocked != nullptr) {
            EXPECT_TRUE(fs::exists(nativePath(pathUnder(report, row.blocked)) / "inside"));
            EXPECT_EQ(loadImage(pathUnder(report, old)).width, 200);
        } else {
            EXPECT_FALSE(fs::exists(nativePath(pathUnder(report, old))));
        }
        for (const std::string& file : filesBelow(report)) {
            EXPECT_EQ(file.find(".part"), std::string::npos) << file;
        }
        EXPECT_TRUE(isPlainFile(pathUnder(report, "baseline/sub/写真.png")));
        EXPECT_TRUE(isPlainFile(pathUnder(report, "sub/写真.png.highlight.png")));
        EXPECT_EQ(Json::parse(textOf(pathUnder(report, "report.json")))["pairs"].size(), 2u);
    }
}

// An input put in the report folder: its content at the target, a hard link on one file system
// and a copy across two, never a symbolic link, never written through one; a folder in the way
// stays, and a source that cannot be read leaves the target as it was.
TEST(place_file_at, puts_the_content_never_a_link) {
    TempDir dir;
    const std::string source = dir.file("source 写真.png");
    test::writePng(source, test::randomImage(6, 6, 1));
    const std::string other = dir.file("other café.png");
    test::writeText(other, "not to be touched");
    std::error_code error;
    fs::create_symlink(nativePath(source), nativePath(dir.file("link 🔗.png")), error);
    const bool links = !error;
    const struct {
        const char* name;
        const char* from;                                // relative to dir
        std::function<void(const std::string&)> before;  // makes what is at the target
        bool throws;
    } rows[] = {
        {"nothing there", "source 写真.png", [](const std::string&) {}, false},
        {"an earlier file", "source 写真.png",
         [](const std::string& target) { test::writeText(target, "old"); }, false},
        {"a link to another file", "source 写真.png",
         [&](const std::string& target) {
             fs::create_symlink(nativePath(other), nativePath(target), error);
         },
         false},
        {"the source by a link", "link 🔗.png", [](const std::string&) {}, false},
        {"a folder", "source 写真.png",
         [](const std::string& target) { fs::create_directories(nativePath(target) / "in"); },
         true},
        {"no source", "absent.png",
         [](const std::string& target) { test::writeText(target, "old"); }, true},
    };
    int k = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (!links && (std::string(row.from).starts_with("link") ||
                       std::string(row.name) == "a link to another file")) {
            continue;
        }
        const std::string target = dir.file("target " + std::to_string(k++) + " ✓.png");
        row.before(target);
        const auto was = fs::is_regular_file(nativePath(target)) ? test::readBytes(target)
                                                                 : std::vector<std::uint8_t>();
        if (row.throws) {
            EXPECT_THROW(placeFileAt(dir.file(row.from), target), IOError);
            EXPECT_EQ(fs::is_directory(nativePath(target)), std::string(row.name) == "a folder");
            if (!was.empty()) {
                EXPECT_EQ(test::readBytes(target), was);
            }
            continue;
        }
        const Placement placed = placeFileAt(dir.file(row.from), target);
        EXPECT_TRUE(isPlainFile(target));
        EXPECT_EQ(test::readBytes(target), test::readBytes(source));
        EXPECT_EQ(textOf(other), "not to be touched");
        if (!test::onWindows()) {
            EXPECT_EQ(placed, Placement::linked);
            EXPECT_TRUE(fs::equivalent(nativePath(target), nativePath(source)));
        }
    }
#if !defined(_WIN32)
    // Across file systems, where one is to be had: a copy.
    const fs::path shm = "/dev/shm";
    struct stat here {};
    struct stat there {};
    if (::stat(shm.c_str(), &there) != 0 || ::stat(dir.path().c_str(), &here) != 0 ||
        here.st_dev == there.st_dev) {
        return;
    }
    const fs::path elsewhere = shm / ("duoglance-place-" + std::to_string(test::processId()));
    fs::create_directories(elsewhere);
    const std::string copy = pathText(elsewhere / "copy 图.png");
    EXPECT_EQ(placeFileAt(source, copy), Placement::copied);
    EXPECT_EQ(test::readBytes(copy), test::readBytes(source));
    fs::remove_all(elsewhere);
#endif
}

// Whose each place is, when names make two places one: the difference file, then the highlight,
// the copy, the PNG, then the earlier pair in path order.
TEST(picture_places, one_picture_to_a_place) {
    using K = PictureKind;
    const struct {
        std::vector<PlacedPair> pairs;
        DifferenceFormat format;
        std::size_t pair;
        PictureKind kind;
        const char* place;  // null: none
    } rows[] = {
        {{{"写真 二.png", true, true}},
         DifferenceFormat::jpeg,
         0,
         K::baselineCopy,
         "baseline/写真 二.png"},
        {{{"写真 二.png", true, true}},
         DifferenceFormat::jpeg,
         0,
         K::currentShown,
         "current/写真 二.png"},
        {{{"写真 二.png", true, true}},
         DifferenceFormat::jpeg,
         0,
         K::highlight,
         "写真 二.png.highlight.png"},
        {{{"gone.png", true, false}}, DifferenceFormat::jpeg, 0, K::currentCopy, nullptr},
        {{{"gone.png", true, false}}, DifferenceFormat::jpeg, 0, K::highlight, nullptr},
        {{{"baseline/x.png", true, true}, {"x.png.jpg", true, true}},
         DifferenceFormat::jpeg,
         1,
         K::baselineCopy,
         nullptr},
        {{{"baseline/x.png", true, true}, {"x.png.jpg", true, true}},
         DifferenceFormat::png,
         1,
         K::baselineCopy,
         "baseline/x.png.jpg"},
        {{{"baseline/x.png", true, true}, {"x.png.highlight.png", true, false}},
         DifferenceFormat::jpeg,
         1,
         K::baselineCopy,
         nullptr},
        {{{"baseline/x.png", true, true}, {"x.png.highlight.png", true, false}},
         DifferenceFormat::jpeg,
         0,
         K::highlight,
         "baseline/x.png.highlight.png"},
        {{{"a 📷.tga", true, true}, {"a 📷.tga.png", true, true}},
         DifferenceFormat::jpeg,
         0,
         K::baselineShown,
         nullptr},
        {{{"a 📷.tga", true, true}, {"a 📷.tga.png", true, true}},
         DifferenceFormat::jpeg,
         1,
         K::baselineCopy,
         "baseline/a 📷.tga.png"},
        {{{"a 📷.tga", true, true}},
         DifferenceFormat::jpeg,
         0,
         K::baselineShown,
         "baseline/a 📷.tga.png"},
        {{{"a.png", true, true}, {"baseline/a.png", false, true}},
         DifferenceFormat::jpeg,
         0,
         K::baselineCopy,
         "baseline/a.png"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pairs[row.pair].path + " " + std::to_string(static_cast<int>(row.kind)));
        const PicturePlaces places(row.pairs, row.format);
        const std::optional<std::string> place = places.placeOf(row.pair, row.kind);
        EXPECT_EQ(place.value_or("(none)"), row.place == nullptr ? "(none)" : row.place);
    }
}

// An interrupted run's report lacks the pairs that never ran: a place one of them was given
// holds no picture of this run, and what an earlier run left there goes, not to be shown for
// a pair of the report that wins it once the others are not counted.
TEST(picture_places, a_place_given_to_a_pair_that_never_ran_is_cleared) {
    TempDir dir;
    const std::string root = dir.file("report");
    const PicturePlaces planned({{"baseline/x 🎯.png", true, true}, {"x 🎯.png.jpg", true, true}},
                                DifferenceFormat::jpeg);
    FolderReport report;
    Json pair;
    pair["path"] = "x 🎯.png.jpg";
    pair["status"] = "failed";
    pair["first"] = dir.file("b/x 🎯.png.jpg");
    pair["second"] = dir.file("c/x 🎯.png.jpg");
    report.pairs.push_back(pair);
    for (const char* place : {"baseline/x 🎯.png.jpg", "current/x 🎯.png.jpg"}) {
        fs::create_directories(nativePath(pathUnder(root, place)).parent_path());
        test::writeText(pathUnder(root, place), "an earlier run's");
    }
    clearPlacesOfPairsNotRun(planned, report, root, ReportPassed::list);
    EXPECT_FALSE(fs::exists(nativePath(pathUnder(root, "baseline/x 🎯.png.jpg"))));
    EXPECT_TRUE(fs::exists(nativePath(pathUnder(root, "current/x 🎯.png.jpg"))));
}

// An error names its side where a file did not decode; the page's text gives the side and the
// path below the folders, any other error as it is.
TEST(pair_error_text, names_the_side_of_a_file_that_did_not_decode) {
    const struct {
        const char* pair;
        const char* text;
    } rows[] = {
        {R"({"path":"ui/home.png","status":"error","error":"failed to load home.png - bad IHDR",
             "errorSide":"current"})",
         "current: failed to load ui/home.png - bad IHDR"},
        {R"({"path":"写真/二 📷.png","status":"error","error":"failed to load 二 📷.png - x",
             "errorSide":"baseline"})",
         "baseline: failed to load 写真/二 📷.png - x"},
        {R"({"path":"a.png","status":"error","error":"out of memory","errorSide":"baseline"})",
         "baseline: out of memory"},
        {R"({"path":"a.png","status":"error","error":"--ignore 1,1,1,1: outside"})",
         "--ignore 1,1,1,1: outside"},
        {R"({"path":"a.png","status":"error","error":"failed to load a.png - x",
             "errorSide":"elsewhere"})",
         "failed to load a.png - x"},
        {R"({"path":"a.png","status":"passed","error":null})", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pair);
        EXPECT_EQ(pairErrorText(Json::parse(row.pair)), row.text);
    }
}

TEST_F(ReportFilesTest, an_error_of_a_file_that_does_not_decode_names_its_side) {
    const Image image = test::randomImage(12, 12, 2);
    put(base_, "a/base broken é.png", image);
    fs::create_directories(nativePath(pathUnder(cur_, "a")));
    test::writeText(pathUnder(cur_, "a/base broken é.png"), "not an image");
    test::writeText(pathUnder(base_, "b 图.png"), "not an image");
    put(cur_, "b 图.png", image);
    const std::string report = dir_.file("report");
    EXPECT_EQ(runCli({base_, cur_, "-o", report, "-q"}).status, 2);
    const Json json = Json::parse(textOf(pathUnder(report, "report.json")));
    EXPECT_EQ(json["pairs"][0][kErrorSideKey], "current");
    EXPECT_EQ(json["pairs"][1][kErrorSideKey], "baseline");
    EXPECT_THAT(pairErrorText(json["pairs"][0]),
                ::testing::StartsWith("current: failed to load a/base broken é.png - "));
    EXPECT_THAT(pairErrorText(json["pairs"][1]),
                ::testing::StartsWith("baseline: failed to load b 图.png - "));
}

}  // namespace
}  // namespace duoglance
