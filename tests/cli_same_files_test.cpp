// Two files with the same bytes, compared by the command line: every output is the one the
// whole run gives. The oracle is the same run on two files whose pixels are equal but whose
// bytes are not (a chunk, a segment or bytes after the end that no decoder reads), which can
// only take the whole run: standard output, standard error, the exit status and the files
// written must be the same, option by option. Files that do not decode fail as they do when the
// second file is another one.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "images/image_file.hpp"
#include "images/native_path.hpp"
#include "tests/cli_run.hpp"
#include "tests/facts_fixtures.hpp"
#include "tests/test_support.hpp"

namespace duoglance {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Json = nlohmann::ordered_json;
using test::runCli;

// Replaces every from in text by to. The runs compared differ in a folder named "same" against
// one named "else", words no other text of theirs holds, in whatever form a path is written
// there (escaped in JSON, with either separator).
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

Bytes withTail(Bytes bytes) {
    bytes.insert(bytes.end(), {0, 1, 2, 3, 4, 5, 6});
    return bytes;
}

// A kind of input: the first file's bytes, and bytes of other make with the same pixels.
struct PairKind {
    std::string name;
    std::string extension;
    Bytes first;
    Bytes samePixels;
};

std::vector<PairKind> pairKinds(const test::TempDir& dir) {
    const Image picture = test::randomImage(64, 48, 31);
    std::vector<PairKind> kinds;
    const auto encoded = [&](const std::function<void(const std::string&)>& write) {
        const std::string path = dir.file("encoded");
        write(path);
        return test::readBytes(path);
    };
    const Bytes rgba = encoded([&](const std::string& p) { test::writePng(p, picture, 4); });
    kinds.push_back({"PNG, RGBA", ".png", rgba, test::withPngChunk(rgba, "tEXt", {'h', 'i'})});
    const Bytes rgb = encoded([&](const std::string& p) { test::writePng(p, picture, 3); });
    kinds.push_back({"PNG, RGB", ".png", rgb, withTail(rgb)});
    const Bytes tiny =
        encoded([&](const std::string& p) { test::writePng(p, test::randomImage(8, 8, 5)); });
    kinds.push_back({"PNG, 8 x 8", ".png", tiny, withTail(tiny)});
    std::vector<test::WidePixel> wide;
    for (std::uint16_t k = 0; k < 16 * 12; ++k) {
        wide.push_back({static_cast<std::uint16_t>(k * 300), 0x8000, 0x1234});
    }
    const Bytes deep = test::png16(16, 12, wide);
    kinds.push_back({"PNG, 16 bits", ".png", deep, test::withPngChunk(deep, "tEXt", {'h'})});
    const Bytes jpeg = encoded([&](const std::string& p) { test::writeJpg(p, picture); });
    const Bytes comment(8, 'c');
    kinds.push_back({"JPEG", ".jpg", jpeg, test::withJpegSegment(jpeg, 0xFE, comment)});
    const Bytes turned = test::withJpegSegment(jpeg, 0xE1, test::exifWithOrientation(6, true));
    kinds.push_back({"JPEG, EXIF 6", ".jpg", turned, test::withJpegSegment(turned, 0xFE, comment)});
    const Bytes bmp = encoded([&](const std::string& p) { test::writeBmp(p, picture); });
    kinds.push_back({"BMP", ".bmp", bmp, withTail(bmp)});
    return kinds;
}

struct Row {
    std::vector<std::string> options;
    std::string output;  // below the second file's folder; empty: none; "FIRST": the first file
};

std::vector<Row> optionRows(const std::string& mask) {
    return {
        {{}, "diff 差分.jpg"},
        {{}, ""},
        {{"--json"}, "diff.jpg"},
        {{"--report"}, "diff.png"},
        {{"--json", "--ssim", "--gmsd"}, "diff.jpg"},
        {{"--json", "--threshold", "0", "--ignore-antialiasing", "--shift-tolerance", "3"},
         "diff.jpg"},
        {{"--json", "--colour-metric", "ciede2000", "--max-regions", "2"}, "diff.jpg"},
        {{"--json", "--ignore", "2,2,5,5", "--ignore", "50,40,100,100"}, "diff.png"},
        {{"--json", "--mask", mask}, "diff.jpg"},
        {{"--min-similarity", "100", "--max-changed-pixels", "0", "--max-changed-percent", "0",
          "--min-psnr", "40", "--min-ssim", "0.99", "--max-gmsd", "0.01"},
         "diff.jpg"},
        {{"--min-similarity", "99"}, "diff.jpg"},
        {{"--style", "highlight"}, "diff.jpg"},
        {{"--style", "mask", "--diff-color", "#00ff00"}, "diff.png"},
        {{"--json", "--size-mismatch", "pad"}, "diff.jpg"},
        {{"--size-mismatch", "fail"}, "diff.jpg"},
        {{"--json", "--size-mismatch", "overlap", "--align-rows"}, "diff.jpg"},
        {{"--json", "--auto-orient", "--ignore", "0,0,4,4"}, "diff.jpg"},
        {{"--method", "bicubic", "-q", "--exit-zero"}, "diff.jpg"},
        {{"--report"}, "FIRST"},
        {{}, "missing folder/diff.jpg"},
        {{"--json"}, "a folder.jpg"},
    };
}

struct PairRun {
    test::Outcome outcome;
    std::vector<std::string> files;  // below the second file's folder, after the run
    fs::path folder;
};

PairRun runIn(const fs::path& folder, const std::string& first, const std::string& second,
              const Row& row) {
    std::vector<std::string> args = {first, second};
    args.insert(args.end(), row.options.begin(), row.options.end());
    if (row.output == "FIRST") {
        args.insert(args.end(), {"-o", first});
    } else if (!row.output.empty()) {
        args.insert(args.end(), {"-o", pathText(folder / nativePath(row.output))});
    }
    PairRun run{runCli(args), {}, folder};
    run.files = test::listing(folder);
    return run;
}

// The run on the same bytes against the run on the other bytes, whose second files are input:
// the same in every output.
void expectSameOutputs(const PairRun& same, const PairRun& other, const std::string& input) {
    const auto seen = [](const std::string& text) { return replaced(text, "same", "else"); };
    EXPECT_EQ(same.outcome.status, other.outcome.status);
    EXPECT_EQ(seen(same.outcome.out), other.outcome.out);
    EXPECT_EQ(seen(same.outcome.err), other.outcome.err);
    ASSERT_EQ(same.files, other.files);
    for (const std::string& name : same.files) {
        const fs::path path = nativePath(name);
        if (name != input && fs::is_regular_file(same.folder / path)) {
            EXPECT_EQ(test::readBytes(pathText(same.folder / path)),
                      test::readBytes(pathText(other.folder / path)))
                << name;
        }
    }
}

class SameFilesCliTest : public ::testing::Test {
protected:
    test::TempDir dir_;

    // The folders of the two seconds, laid out alike: names of one length, so that no column
    // of the output moves.
    fs::path folder(const std::string& kind, const std::string& which) const {
        fs::path path = nativePath(dir_.file(kind)) / which;
        fs::create_directories(path / "a folder.jpg");
        return path;
    }
};

TEST_F(SameFilesCliTest, every_output_is_the_whole_runs) {
    const std::string mask = dir_.file("mask é.png");
    Image marks = test::uniformImage(64, 48, {0, 0, 0, 255});
    marks.data[5 * 64 + 7] = {255, 255, 255, 255};
    test::writePng(mask, marks);
    int kindNumber = 0;
    for (const PairKind& kind : pairKinds(dir_)) {
        const std::string tag = "kind " + std::to_string(kindNumber++);
        const std::string first = dir_.file(tag + " first 写真 🖼" + kind.extension);
        test::writeBytes(first, kind.first);
        const fs::path sameFolder = folder(tag, "same");
        const fs::path otherFolder = folder(tag, "else");
        const std::string name = "second café 🎨" + kind.extension;
        test::writeBytes(pathText(sameFolder / nativePath(name)), kind.first);
        test::writeBytes(pathText(otherFolder / nativePath(name)), kind.samePixels);
        for (const Row& row : optionRows(mask)) {
            std::string args;
            for (const std::string& option : row.options) {
                args += " " + option;
            }
            SCOPED_TRACE(kind.name + ":" + args + " -o " + row.output);
            const PairRun same =
                runIn(sameFolder, first, pathText(sameFolder / nativePath(name)), row);
            const PairRun other =
                runIn(otherFolder, first, pathText(otherFolder / nativePath(name)), row);
            expectSameOutputs(same, other, name);
            // A run meant to write must have written: the table checks the shortcut's files.
            if (row.output == "diff.jpg" && same.outcome.status < 2) {
                EXPECT_TRUE(fs::is_regular_file(sameFolder / "diff.jpg"));
            }
            for (const fs::path& written : {sameFolder / "diff.jpg", sameFolder / "diff.png",
                                            otherFolder / "diff.jpg", otherFolder / "diff.png"}) {
                fs::remove(written);
            }
        }
        EXPECT_EQ(test::readBytes(first), kind.first);
    }
}

// Two copies of a file that does not decode fail as the file fails beside another file: with
// the first one's failure, its words and status, and nothing written. A pair the memory plan
// refuses before decoding names the file it refuses, as it does beside other bytes of it.
TEST_F(SameFilesCliTest, copies_that_do_not_decode_fail_as_the_file_does) {
    const Image picture = test::randomImage(40, 30, 8);
    const auto encoded = [&](const std::function<void(const std::string&)>& write) {
        const std::string path = dir_.file("encoded");
        write(path);
        return test::readBytes(path);
    };
    const Bytes png = encoded([&](const std::string& p) { test::writePng(p, picture); });
    const Bytes jpg = encoded([&](const std::string& p) { test::writeJpg(p, picture); });
    const auto half = [](const Bytes& bytes) {
        return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2));
    };
    Bytes scrambled = jpg;
    for (std::size_t k = scrambled.size() / 3; k < scrambled.size() - 2; ++k) {
        scrambled[k] = static_cast<std::uint8_t>(k * 37);
    }
    const Bytes huge =
        encoded([](const std::string& p) { test::writeJpgDeclaring(p, 60000, 60000); });
    const struct {
        std::string name;
        std::string extension;
        Bytes bytes;
        Bytes other;  // the second file of the oracle's run
    } cases[] = {
        {"a PNG cut in half", ".png", half(png), png},
        {"a JPEG cut in half", ".jpg", half(jpg), jpg},
        {"a JPEG whose scan is scrambled", ".jpg", scrambled, jpg},
        {"an empty PNG", ".png", {}, png},
        {"text named JPEG",
         ".jpg",
         {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'},
         jpg},
        {"a JPEG declaring 60000 x 60000", ".jpg", huge,
         test::withJpegSegment(huge, 0xFE, {'h', 'i'})},
    };
    const fs::path sameFolder = nativePath(dir_.file("same"));
    const fs::path otherFolder = nativePath(dir_.file("else"));
    const fs::path outputs = nativePath(dir_.file("outputs"));
    fs::create_directories(sameFolder);
    fs::create_directories(otherFolder);
    fs::create_directories(outputs);
    for (const auto& c : cases) {
        const std::string bad = dir_.file("bad 壊れた 💥" + c.extension);
        const std::string name = "bad copy ü" + c.extension;
        test::writeBytes(bad, c.bytes);
        test::writeBytes(pathText(sameFolder / nativePath(name)), c.bytes);
        test::writeBytes(pathText(otherFolder / nativePath(name)), c.other);
        for (const std::vector<std::string>& options :
             {std::vector<std::string>{}, {"--json"}, {"--report", "--ssim"}}) {
            SCOPED_TRACE(c.name + (options.empty() ? "" : " " + options.front()));
            const auto run = [&](const fs::path& folder) {
                std::vector<std::string> args = {bad, pathText(folder / nativePath(name)), "-o",
                                                 pathText(outputs / "diff.jpg")};
                args.insert(args.end(), options.begin(), options.end());
                return runCli(args);
            };
            const test::Outcome same = run(sameFolder);
            EXPECT_EQ(test::listing(outputs), std::vector<std::string>{});
            const test::Outcome other = run(otherFolder);
            EXPECT_EQ(same.status, 2);
            EXPECT_EQ(same.status, other.status);
            EXPECT_EQ(same.out, other.out);
            EXPECT_EQ(same.err, other.err);
            EXPECT_EQ(test::listing(outputs), std::vector<std::string>{});
        }
    }
}

// Every file below folder, by its relative path, sorted.
std::vector<std::string> filesBelow(const fs::path& folder) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files.push_back(pathText(fs::relative(entry.path(), folder)));
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::string> sortedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::string textOf(const fs::path& path) {
    const Bytes bytes = test::readBytes(pathText(path));
    return std::string(bytes.begin(), bytes.end());
}

// The page without the row of when it ran, which two runs need not share.
std::string withoutRunTime(std::string page) {
    const std::size_t row = page.find("<tr><th>Ran</th>");
    EXPECT_NE(row, std::string::npos);
    if (row != std::string::npos) {
        page.erase(row, page.find("</tr>", row) - row);
    }
    return page;
}

// A report's objects without the one thing that differs between files of other bytes: the
// current file's record.
std::string withoutFileRecords(const fs::path& report) {
    Json json = Json::parse(textOf(report / "report.json"));
    for (Json& pair : json["pairs"]) {
        EXPECT_TRUE(pair.contains("currentFile"));
        pair.erase("currentFile");
    }
    return json.dump();
}

TEST_F(SameFilesCliTest, folder_mode_reports_as_the_whole_run_does) {
    const fs::path root = nativePath(dir_.file("folders"));
    const fs::path baseline = root / "baseline";
    fs::create_directories(baseline / nativePath("pages 页面"));
    int number = 0;
    std::vector<std::pair<std::string, Bytes>> seconds;
    for (const PairKind& kind : pairKinds(dir_)) {
        const std::string name =
            "pages 页面/page " + std::to_string(number++) + " 🏠" + kind.extension;
        test::writeBytes(pathText(baseline / nativePath(name)), kind.first);
        seconds.push_back({name, kind.samePixels});
    }
    const std::vector<std::string> modes[] = {{}, {"--diff-format", "png", "--ssim"}, {"-j", "1"}};
    for (const std::vector<std::string>& mode : modes) {
        SCOPED_TRACE(mode.empty() ? "defaults" : mode.front());
        std::vector<fs::path> reports;
        std::vector<test::Outcome> outcomes;
        for (const std::string which : {"same", "else"}) {
            const fs::path current = root / which;
            fs::remove_all(current);
            fs::create_directories(current / nativePath("pages 页面"));
            for (const auto& [name, samePixels] : seconds) {
                const fs::path at = current / nativePath(name);
                if (which == std::string("same")) {
                    fs::copy_file(baseline / nativePath(name), at);
                } else {
                    test::writeBytes(pathText(at), samePixels);
                }
            }
            const fs::path report = root / ("report " + std::string(which));
            fs::remove_all(report);
            std::vector<std::string> args = {
                pathText(baseline), pathText(current), "-o", pathText(report), "-q", "--jsonl"};
            args.insert(args.end(), mode.begin(), mode.end());
            outcomes.push_back(runCli(args));
            reports.push_back(report);
        }
        const auto seen = [](const std::string& text) { return replaced(text, "same", "else"); };
        EXPECT_EQ(outcomes[0].status, outcomes[1].status);
        // The pairs end in any order: their lines are compared as a set.
        EXPECT_EQ(sortedLines(seen(outcomes[0].out)), sortedLines(outcomes[1].out));
        EXPECT_EQ(seen(outcomes[0].err), outcomes[1].err);
        EXPECT_EQ(seen(withoutFileRecords(reports[0])), withoutFileRecords(reports[1]));
        EXPECT_EQ(seen(withoutRunTime(textOf(reports[0] / "index.html"))),
                  withoutRunTime(textOf(reports[1] / "index.html")));
        const std::vector<std::string> files = filesBelow(reports[0]);
        ASSERT_EQ(files, filesBelow(reports[1]));
        EXPECT_GE(files.size(), seconds.size());
        for (const std::string& name : files) {
            const fs::path path = nativePath(name);
            if (path.extension() != ".json" && path.extension() != ".html") {
                EXPECT_EQ(textOf(reports[0] / path), textOf(reports[1] / path)) << name;
            }
        }
    }
}

}  // namespace
}  // namespace duoglance
