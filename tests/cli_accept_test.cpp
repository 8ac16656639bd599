// duoglance-cli --accept: a folder comparison's report made the baseline, each case on real
// folders in a temporary place with names as users give them, checked by the baseline folder's
// files and bytes afterwards; the globs of --only; the record of each current file that
// report.json keeps (and its hash).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/folder_pairs.hpp"
#include "cli/path_pattern.hpp"
#include "images/file_record.hpp"
#include "images/native_path.hpp"
#include "tests/cli_run.hpp"
#include "tests/test_support.hpp"
#include "tests/test_system.hpp"

namespace duoglance {
namespace {

namespace fs = std::filesystem;
using test::Outcome;
using test::runCli;
using test::TempDir;
using ::testing::HasSubstr;
using ::testing::Not;
using Json = nlohmann::ordered_json;

// What a folder holds: each entry's "/"-separated relative path and its bytes, "<folder>" for a
// folder, "<link> TARGET" for a link (never followed).
using Files = std::map<std::string, std::string>;

// A root that does not exist gives an empty map instead of an exception, so the case that moves
// the baseline folder away can still take its snapshot. Folders are entries of their own, so a
// folder created or left behind shows as a difference too.
Files filesOf(const std::string& root) {
    Files files;
    const fs::path top = nativePath(root);
    if (!fs::exists(top)) {
        return files;
    }
    // The iterator does not descend into linked folders unless told to, so a link is one entry and
    // nothing of its target is listed as if it lay in the folder.
    for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator();
         ++it) {
        std::string relative = pathText(it->path().lexically_relative(top));
        // On Windows the text may hold backslashes; with "/" the keys equal constants such as
        // kFailed on each system.
        std::replace(relative.begin(), relative.end(), '\\', '/');
        // symlink_status describes the entry itself. A plain status would follow a link and report
        // its target, and a link in place of a file would pass for the file.
        const fs::file_status status = it->symlink_status();
        if (fs::is_symlink(status)) {
            files[relative] = "<link> " + pathText(fs::read_symlink(it->path()));
        } else if (fs::is_directory(status)) {
            files[relative] = "<folder>";
        } else {
            const auto bytes = test::readBytes(pathText(it->path()));
            files[relative] = std::string(bytes.begin(), bytes.end());
        }
    }
    return files;
}

// Bytes as a string, so that they compare directly with the values of Files and go unchanged into
// Json::parse and xxh64.
std::string bytesOf(const std::string& file) {
    const auto bytes = test::readBytes(file);
    return {bytes.begin(), bytes.end()};
}

// Works on its own copy and paints the first 12 pixels magenta, so width and height stay equal and
// the pair fails by its pixels alone. The image must hold at least 12 pixels; the smallest one
// passed here has 24 * 16 = 384.
Image changed(Image image) {
    for (std::size_t k = 0; k < 12; ++k) {
        image.data[k] = {255, 0, 255, 255};
    }
    return image;
}

// The pairs of every case, one of each status, in folders and names with spaces, accents, CJK and
// emoji; a new pair in a folder the baseline lacks.
const std::string kFailed = "ui/café crème.png";
// The same image on both sides, so accepting has nothing to do for it and it counts as kept.
const std::string kPassed = "写真 二.png";
// In the baseline only. Its file goes only when --accept-missing is given and the current folder
// still lacks it.
const std::string kMissing = "gone 📷.png";
// In the current folder only. A case that adds it expects a "<folder>" entry besides the file,
// since the parent folder has to be created first.
const std::string kNew = "new dir 新/📷 snapshot 🎨.png";
// Its baseline file is text and not an image, so the pair cannot be compared; it counts as kept,
// not as refused.
const std::string kError = "Ünïcödé façade.png";

// Builds the two folders and their report afresh for each test. The members are public because the
// rows of kCases hold plain functions that reach them through an AcceptTest reference.
class AcceptTest : public ::testing::Test {
public:
    // Has to stay the first member: the initialisers of the four paths below call it, and members
    // are initialised in the order they are declared.
    TempDir dir;
    std::string base = dir.file("baseline folder");
    std::string cur = dir.file("current folder");
    std::string report = dir.file("report 报告");
    // Lies beside the compared folders, as a place that links lead to and files are moved to. The
    // case test compares it before and after the run, so a write through a link would show.
    std::string outside = dir.file("outside");

    // Makes the parent folders first, since kFailed and kNew lie one level down. Cases call it
    // again on an existing path to rewrite a file.
    static void put(const std::string& root, const std::string& path, const Image& image) {
        const std::string file = pathUnder(root, path);
        fs::create_directories(nativePath(file).parent_path());
        test::writePng(file, image);
    }
    // The seed decides the status: seed 2 on both sides gives equal files, seed 1 with changed()
    // on one side a failing pair, seeds 3 and 4 exist on one side only, and seed 5 faces a text
    // file.
    void SetUp() override {
        fs::create_directories(nativePath(outside));
        put(base, kFailed, test::randomImage(24, 16, 1));
        put(cur, kFailed, changed(test::randomImage(24, 16, 1)));
        put(base, kPassed, test::randomImage(24, 16, 2));
        put(cur, kPassed, test::randomImage(24, 16, 2));
        put(base, kMissing, test::randomImage(24, 16, 3));
        put(cur, kNew, test::randomImage(24, 16, 4));
        test::writeText(pathUnder(base, kError), "no image");
        put(cur, kError, test::randomImage(24, 16, 5));
        // One pair that cannot be compared makes the exit status 2 although another has merely
        // failed. The assertion is fatal, and a fatal failure in SetUp keeps the test body from
        // running on a half-made report.
        ASSERT_EQ(runCli({base, cur, "-o", report, "-q"}).status, 2);  // the error pair
    }
    // Reads the file at the moment of the call. In the case test that is after the row's before
    // step, so an expectation follows whatever that step wrote.
    std::string current(const std::string& path) const { return bytesOf(pathUnder(cur, path)); }
    Json readReport() const { return Json::parse(bytesOf(pathUnder(report, "report.json"))); }
    // Overwrites the report in place, so an edit made between readReport and writeReport is what
    // the next --accept reads. Json keeps the keys in the order read.
    void writeReport(const Json& json) const {
        test::writeText(pathUnder(report, "report.json"), json.dump(2));
    }
    // Returns a reference into the caller's json, so that assigning through it edits the document
    // that writeReport then saves. An unknown path is recorded as a failure, and the whole
    // document is returned only because a reference has to refer to something.
    Json& pairOf(Json& json, const std::string& path) const {
        for (Json& pair : json["pairs"]) {
            if (pair["path"] == path) {
                return pair;
            }
        }
        ADD_FAILURE() << "no pair " << path;
        return json;
    }
};

// One row of the case test: before prepares the folders or the report, expect edits a snapshot
// taken after that, and the rest says what the run must return and print.
struct AcceptCase {
    const char* name;
    std::vector<std::string> options;         // after --accept REPORT_DIR
    std::function<void(AcceptTest&)> before;  // after the comparison, before --accept
    // The baseline folder expected, from the one before --accept.
    std::function<void(const AcceptTest&, Files&)> expect;
    // In these rows 2 whenever a pair is refused or the run is turned down as a whole, otherwise
    // 0; pairs that are only kept do not raise it.
    int status;
    std::vector<std::string> out;  // each in standard output
    std::vector<std::string> err;  // each in standard error; empty when none is expected
    // Set by the rows that create links. It stands last and has a default so that the other rows
    // can leave it out.
    bool linksNeeded = false;
};

// A row by its name in the test's output.
void PrintTo(const AcceptCase& row, std::ostream* out) {
    *out << row.name;
}

// What a plain --accept does to the baseline: the failed and the new file take the current bytes,
// and the new file's folder appears. The passed, missing and error entries stay as the snapshot
// has them.
void acceptsFailedAndNew(const AcceptTest& t, Files& files) {
    files[kFailed] = t.current(kFailed);
    files["new dir 新"] = "<folder>";
    files[kNew] = t.current(kNew);
}

// Joins the fixture with the parameter, so each row runs on folders and a report of its own and
// its edits cannot reach another row.
class AcceptCases : public AcceptTest, public ::testing::WithParamInterface<AcceptCase> {};

// The counts of a row can be checked against the five pairs. With "*.png" the three files at the
// top level match and are kept, while those in ui and new dir 新 are the 2 not matched: 3 + 2 = 5.
// With the two "**" patterns the failed and the new pair match, which leaves 3 not matched.
const AcceptCase kCases[] = {
    {"failed_replaced_new_added_missing_and_error_kept",
     {},
     nullptr,
     acceptsFailedAndNew,
     0,
     {"replaced ui/café crème.png\n", "added new dir 新/📷 snapshot 🎨.png\n",
      "kept gone 📷.png (missing: --accept-missing removes it)\n",
      "kept Ünïcödé façade.png (error: never compared, nothing to accept)\n",
      "1 replaced, 1 added, 0 removed, 0 refused; kept 1 passed, 1 error, 1 missing\n"},
     {}},
    {"missing_removed_with_accept_missing",
     {"--accept-missing"},
     nullptr,
     [](const AcceptTest& t, Files& files) {
         // --accept-missing adds to the plain result. The missing file lies at the top level, so
         // no folder entry changes with it.
         acceptsFailedAndNew(t, files);
         files.erase(kMissing);
     },
     0,
     {"removed gone 📷.png\n", "1 replaced, 1 added, 1 removed, 0 refused"},
     {}},
    {"only_a_star_stays_within_a_folder",
     {"--only", "*.png"},
     nullptr,
     [](const AcceptTest&, Files&) {},
     0,
     {"0 replaced, 0 added, 0 removed, 0 refused; kept 1 passed, 1 error, 1 missing; 2 not "
      "matched by --only"},
     {}},
    {"only_two_stars_cross_folders",
     {"--only", "**/*[éè] crème.png", "--only", "new dir ?/**"},
     nullptr,
     acceptsFailedAndNew,
     0,
     {"1 replaced, 1 added, 0 removed, 0 refused; kept 0 passed, 0 error, 0 missing; 3 not "
      "matched by --only"},
     {}},
    {"only_a_question_mark_is_one_whole_character",
     {"--only", "new dir 新/📷 snapshot ?.png", "--only", "[!a-z]*", "--accept-missing"},
     nullptr,
     [](const AcceptTest& t, Files& files) {
         // The lone ? stands for 🎨, one character of four bytes. "[!a-z]*" takes the passed and
         // the error name, which do not begin with a to z. gone 📷.png begins with g, so
         // --accept-missing removes nothing, and it is one of the 2 not matched, beside the failed
         // pair.
         files["new dir 新"] = "<folder>";
         files[kNew] = t.current(kNew);
     },
     0,
     {"added new dir 新/📷 snapshot 🎨.png\n", "kept Ünïcödé façade.png",
      "1 added, 0 removed, 0 refused; kept 1 passed, 1 error, 0 missing; 2 not matched"},
     {}},
    {"only_a_pattern_matching_nothing_changes_nothing",
     {"--only", "ui/*", "--only", "ui/*.PNG"},
     nullptr,
     [](const AcceptTest&, Files&) {},
     2,
     {},
     {"duoglance-cli: --only: ui/*.PNG matches no pair of "}},
    {"only_a_bad_pattern_is_a_usage_error",
     {"--only", "ui/[a-"},
     nullptr,
     [](const AcceptTest&, Files&) {},
     2,
     {},
     {"--only: ui/[a-: an unclosed [\n", "Run with --help"}},
    {"dry_run_lists_and_changes_nothing",
     {"--dry-run", "--accept-missing"},
     nullptr,
     [](const AcceptTest&, Files&) {},
     0,
     {"would replace ui/café crème.png\n", "would add new dir 新/📷 snapshot 🎨.png\n",
      "would remove gone 📷.png\n", "dry run, nothing changed in ",
      "1 to replace, 1 to add, 1 to remove, 0 refused"},
     {}},
    {"a_current_file_rewritten_after_the_report_is_refused",
     {},
     [](AcceptTest& t) { t.put(t.cur, kFailed, changed(test::randomImage(30, 16, 9))); },
     [](const AcceptTest& t, Files& files) {
         // A refusal stops only its own pair: the failed file keeps its old bytes, while the new
         // one is still added and the run ends with 2.
         files["new dir 新"] = "<folder>";
         files[kNew] = t.current(kNew);
     },
     2,
     {"added new dir 新/📷 snapshot 🎨.png\n", "0 replaced, 1 added, 0 removed, 1 refused"},
     {"duoglance-cli: refused ui/café crème.png: the current file ",
      " changed since the report ("}},
    {"a_current_file_of_the_same_size_with_other_bytes_is_refused",
     {"--dry-run"},
     [](AcceptTest& t) {
         // Only the hash can give this file away: the text has as many bytes as the PNG had, and
         // the time is put back below. The row runs with --dry-run, so the refusal has to come
         // without anything being written.
         const std::string file = pathUnder(t.cur, kNew);
         const auto time = fs::last_write_time(nativePath(file));
         test::writeText(file, std::string(bytesOf(file).size(), 'x'));
         // Has to follow the write, which itself sets a new time.
         fs::last_write_time(nativePath(file), time);
     },
     [](const AcceptTest&, Files&) {},
     2,
     {"would replace ui/café crème.png\n"},
     {"(other content of the same size): compare again to accept it\n"}},
    {"a_current_file_touched_after_the_report_is_refused",
     {"--only", "ui/**"},
     [](AcceptTest& t) {
         // Moves the time an hour back from its own value, so it differs from the recorded one
         // whatever the clock says. The bytes are untouched: equal content with another time is
         // refused as well.
         const fs::path file = nativePath(pathUnder(t.cur, kFailed));
         fs::last_write_time(file, fs::last_write_time(file) - std::chrono::hours(1));
     },
     [](const AcceptTest&, Files&) {},
     2,
     {"0 replaced"},
     {"(the same content, another modification time)"}},
    {"a_current_file_gone_since_the_report_is_refused",
     {},
     [](AcceptTest& t) { fs::remove(nativePath(pathUnder(t.cur, kNew))); },
     [](const AcceptTest& t, Files& files) { files[kFailed] = t.current(kFailed); },
     2,
     {"1 replaced, 0 added, 0 removed, 1 refused"},
     {"refused new dir 新/📷 snapshot 🎨.png: the current file ", " is gone since the report\n"}},
    {"a_missing_file_back_in_the_current_folder_stays",
     {"--accept-missing", "--only", "gone*"},
     [](AcceptTest& t) { t.put(t.cur, kMissing, test::randomImage(24, 16, 3)); },
     [](const AcceptTest&, Files&) {},
     2,
     {"0 removed, 1 refused"},
     {"refused gone 📷.png: a current file ", " is there since the report\n"}},
    {"a_report_without_records_refuses_each_promotion",
     {},
     [](AcceptTest& t) {
         // Takes the record out of all pairs; for the missing pair, which has none, erasing an
         // absent key does nothing. Only the failed and the new pair would be promoted, hence 2
         // refused and not 5.
         Json json = t.readReport();
         for (Json& pair : json["pairs"]) {
             pair.erase("currentFile");
         }
         t.writeReport(json);
     },
     [](const AcceptTest&, Files&) {},
     2,
     {"0 replaced, 0 added, 0 removed, 2 refused"},
     {"refused ui/café crème.png: the report holds no record of the current file"}},
    {"a_hand_edited_path_leading_out_is_refused",
     {},
     [](AcceptTest& t) {
         // From the baseline folder this path resolves to a file in outside. The report is turned
         // down as a whole, so even the failed pair, whose entry is intact, is not replaced.
         Json json = t.readReport();
         t.pairOf(json, kNew)["path"] = "../outside/x.png";
         t.writeReport(json);
     },
     [](const AcceptTest&, Files&) {},
     2,
     {},
     {"--accept: not a report: ",
      "a pair whose path is not one below the compared folders: "
      "../outside/x.png\n"}},
    {"a_hand_edited_record_of_another_form_is_refused",
     {},
     [](AcceptTest& t) {
         // Four digits where the report writes 16. A malformed record stops the whole run, unlike
         // an absent one, which refuses only its pair.
         Json json = t.readReport();
         t.pairOf(json, kFailed)["currentFile"]["xxh64"] = "0123";
         t.writeReport(json);
     },
     [](const AcceptTest&, Files&) {},
     2,
     {},
     {"--accept: not a report: ", "\"currentFile\" is not {\"bytes\": N"}},
    {"a_folder_link_leading_out_is_refused",
     {},
     [](AcceptTest& t) {
         // The link stands where the new pair's folder would be created, so following it would put
         // the file into outside.
         fs::create_directory_symlink(nativePath(t.outside),
                                      nativePath(pathUnder(t.base, "new dir 新")));
     },
     [](const AcceptTest& t, Files& files) {
         files[kFailed] = t.current(kFailed);
         files["new dir 新"] = "<link> " + t.outside;
     },
     2,
     {"1 replaced, 0 added, 0 removed, 1 refused"},
     {"refused new dir 新/📷 snapshot 🎨.png: the baseline file ", " leads outside "},
     true},
    {"a_file_link_leading_out_is_refused",
     {},
     [](AcceptTest& t) {
         // The baseline file moves to outside and a link takes its place. Accepting must neither
         // write through the link nor put a file where it stands, so expect keeps the link's
         // entry.
         const std::string file = pathUnder(t.base, kFailed);
         fs::rename(nativePath(file), nativePath(pathUnder(t.outside, "kept.png")));
         fs::create_symlink(nativePath(pathUnder(t.outside, "kept.png")), nativePath(file));
     },
     [](const AcceptTest& t, Files& files) {
         files[kFailed] = "<link> " + pathUnder(t.outside, "kept.png");
         files["new dir 新"] = "<folder>";
         files[kNew] = t.current(kNew);
     },
     2,
     {"0 replaced, 1 added"},
     {"refused ui/café crème.png: the baseline file ", " leads outside "},
     true},
    {"an_interrupted_run_is_refused_without_force",
     {"--accept-missing"},
     [](AcceptTest& t) {
         // The report holds 5 pairs; with 7 planned the message must come to 7 - 5 = 2 not
         // compared.
         Json json = t.readReport();
         json["complete"] = false;
         json["totals"]["planned"] = 7;
         t.writeReport(json);
     },
     [](const AcceptTest&, Files&) {},
     2,
     {},
     {"is the report of an interrupted run (2 not compared): give --force to accept the pairs "
      "it holds\n"}},
    {"an_interrupted_run_is_accepted_with_force",
     {"--force"},
     [](AcceptTest& t) {
         // The same edits as in the refused case above; with --force the pairs the report holds
         // are accepted as from a complete run.
         Json json = t.readReport();
         json["complete"] = false;
         json["totals"]["planned"] = 7;
         t.writeReport(json);
     },
     acceptsFailedAndNew,
     0,
     {"1 replaced, 1 added, 0 removed, 0 refused"},
     {}},
    {"a_baseline_folder_gone_is_refused",
     {},
     [](AcceptTest& t) {
         // Moved into outside rather than deleted, so the snapshot of outside still covers its
         // files, while the comparison of base is skipped.
         fs::rename(nativePath(t.base), nativePath(pathUnder(t.outside, "moved")));
     },
     [](const AcceptTest&, Files& files) { files.clear(); },
     2,
     {},
     {"--accept: the baseline folder ", " names is gone\n"}},
    {"a_folder_where_the_file_goes_stays_with_what_it_holds",
     {},
     [](AcceptTest& t) {
         // A folder with a file in it takes the place of the baseline file. The snapshot is taken
         // after this, so inside.txt is part of what must remain.
         const std::string file = pathUnder(t.base, kFailed);
         fs::remove(nativePath(file));
         fs::create_directories(nativePath(file));
         test::writeText(pathUnder(file, "inside.txt"), "kept");
     },
     [](const AcceptTest& t, Files& files) {
         files["new dir 新"] = "<folder>";
         files[kNew] = t.current(kNew);
     },
     2,
     {"0 replaced, 1 added"},
     {"refused ui/café crème.png: Failed to write "}},
};

// The order matters: the row's edits come first, then the snapshots, then the run. So expect
// states only what --accept itself changes.
TEST_P(AcceptCases, leave_the_baseline_folder_as_expected) {
    const AcceptCase& c = GetParam();
    if (c.linksNeeded && test::onWindows()) {
        GTEST_SKIP() << "links need a privilege on Windows";
    }
    // Calling an empty std::function throws, and rows without a setup step give nullptr.
    if (c.before) {
        c.before(*this);
    }
    Files expected = filesOf(base);
    c.expect(*this, expected);
    const Files outsideBefore = filesOf(outside);
    std::vector<std::string> args = {"--accept", report};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Outcome run = runCli(args);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    for (const std::string& text : c.out) {
        EXPECT_THAT(run.out, HasSubstr(text));
    }
    // A row without error texts demands silence on standard error, while a row with some checks
    // only that each occurs, in whatever order.
    if (c.err.empty()) {
        EXPECT_EQ(run.err, "");
    }
    for (const std::string& text : c.err) {
        EXPECT_THAT(run.err, HasSubstr(text));
    }
    if (fs::exists(nativePath(base))) {
        EXPECT_EQ(filesOf(base), expected);
    }
    EXPECT_EQ(filesOf(outside), outsideBefore);
}

// GoogleTest takes only letters, digits and underscores here, and each name once, so a new row
// needs a name of that form.
INSTANTIATE_TEST_SUITE_P(Accept, AcceptCases, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

// A write that fails part-way (the file-size limit reached) leaves the baseline file as it was,
// and nothing beside it.
TEST_F(AcceptTest, a_failed_write_leaves_the_old_baseline_file) {
    if (!test::FileSizeLimit::supported()) {
        GTEST_SKIP() << "no file-size limit on this system";
    }
    const Files before = filesOf(base);
    Outcome run;
    {
        // Half the size of the PNG to be copied, so that the write begins and cannot finish. The
        // inner block confines the limit to the run itself.
        const test::FileSizeLimit limit(current(kFailed).size() / 2);
        // The pattern leaves only the failed pair, so the one refusal counted below is the write
        // that broke off.
        run = runCli({"--accept", report, "--only", "ui/*"});
    }
    EXPECT_EQ(run.status, 2);
    EXPECT_THAT(run.err, HasSubstr("duoglance-cli: refused ui/café crème.png: Failed to write " +
                                   pathUnder(base, kFailed)));
    EXPECT_THAT(run.out, HasSubstr("0 replaced, 0 added, 0 removed, 1 refused"));
    EXPECT_EQ(filesOf(base), before);
}

// The options of --accept go with it alone.
TEST_F(AcceptTest, takes_its_options_alone) {
    // Each row needs at least two arguments, because the trace below is made of the first two.
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--only", "*", base, cur, "-o", report}, "--only applies with --accept REPORT_DIR"},
        {{"--dry-run", "a.png", "b.png"}, "--dry-run applies with --accept REPORT_DIR"},
        {{"--accept", report, "--threshold", "0.2"}, "--threshold has no effect on --accept"},
        {{"--accept", report, "-o", report}, "--output has no effect on --accept"},
        {{"--accept", report, base}, "--accept takes one report folder, not " + base},
        {{"--accept", dir.file("nothing here")}, "--accept: cannot read "},
        {{"--acept", report}, "not expected: --acept; did you mean --accept?"},
        {{"--accept", report, "--dryrun"}, "not expected: --dryrun; did you mean --dry-run?"},
    };
    const Files before = filesOf(base);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const Outcome run = runCli(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_THAT(run.err, HasSubstr(c.error));
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(filesOf(base), before);
}

// Each current file's record is its own size, time and hash; a merge of shards keeps them.
TEST_F(AcceptTest, the_report_records_each_current_file_and_a_merge_keeps_it) {
    const Json json = readReport();
    for (const Json& pair : json["pairs"]) {
        SCOPED_TRACE(pair["path"].get<std::string>());
        // A missing pair has no current file, so the key is absent altogether and not null.
        if (pair["status"] == "missing") {
            EXPECT_FALSE(pair.contains("currentFile"));
            continue;
        }
        const std::string file = pathUnder(cur, pair["path"].get<std::string>());
        const std::string bytes = current(pair["path"].get<std::string>());
        // Room for 16 hexadecimal digits and the terminator. The %016 format keeps leading zeros,
        // so a small hash still has the full length.
        char hex[17];
        (void)std::snprintf(hex, sizeof hex, "%016llx",
                            static_cast<unsigned long long>(xxh64(bytes)));
        EXPECT_EQ(pair["currentFile"]["bytes"], bytes.size());
        EXPECT_EQ(pair["currentFile"]["modifiedNs"], *modifiedNs(file));
        EXPECT_EQ(pair["currentFile"]["xxh64"], hex);
        // back() is the last key written only because Json keeps insertion order; in nlohmann's
        // sorted type it would be the last by name.
        EXPECT_EQ(pair.back(), pair["currentFile"]);  // added at the end of the object
    }
    const std::string first = dir.file("shard 1");
    const std::string second = dir.file("shard 2");
    // The first shard ends with 1 and the second with 2, so the pair that cannot be compared falls
    // into the second. The merged report ends with 2 again.
    ASSERT_EQ(runCli({base, cur, "-o", first, "-q", "--shard", "1/2"}).status, 1);
    ASSERT_EQ(runCli({base, cur, "-o", second, "-q", "--shard", "2/2"}).status, 2);
    const std::string merged = dir.file("merged");
    ASSERT_EQ(runCli({"--merge-reports", first, second, "-o", merged}).status, 2);
    const Json mergedJson = Json::parse(bytesOf(pathUnder(merged, "report.json")));
    // Fatal, since the loop reads both lists by the same index; the merge therefore has to keep
    // the order of the pairs too.
    ASSERT_EQ(mergedJson["pairs"].size(), json["pairs"].size());
    for (std::size_t k = 0; k < json["pairs"].size(); ++k) {
        // The default null stands for an absent record, so the missing pair compares null with
        // null.
        EXPECT_EQ(mergedJson["pairs"][k].value("currentFile", Json()),
                  json["pairs"][k].value("currentFile", Json()));
    }
    // And --accept takes the merged report.
    const Outcome run = runCli({"--accept", merged, "--dry-run"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("1 to replace, 1 to add"));
}

// XXH64 with seed 0 as its reference gives it: every branch (under 4, 4 to 7, 8 to 31 bytes
// left over, and the 32-byte stripes).
TEST(file_record, xxh64_matches_the_reference_values) {
    // 1000 bytes are 31 stripes of 32 and 8 bytes over, the 100-byte row is 3 stripes and 4 over,
    // and the other rows are too short for a stripe. The step of 7 is odd, so 256 neighbouring
    // bytes all differ (3, 10, 17, ...).
    std::string stripes(1000, '\0');
    for (std::size_t k = 0; k < stripes.size(); ++k) {
        stripes[k] = static_cast<char>((k * 7 + 3) % 256);
    }
    const struct {
        std::string bytes;
        std::uint64_t hash;
    } cases[] = {
        {"", 0xef46db3751d8e999ULL},      {"a", 0xd24ec4f1a98c6e5bULL},
        {"abc", 0x44bc2cf5ad770999ULL},   {std::string(100, 'x'), 0x92f0de5a88a3c094ULL},
        {stripes, 0x5f235fa033f1a3fbULL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        EXPECT_EQ(xxh64(c.bytes), c.hash);
    }
}

// The pattern has to cover the whole path: "*a*b*c" takes xaybzc, but in xaybzcd the d is left
// over. In the last two rows the byte 0xE9 stands alone, and a ? still takes it as one character.
TEST(path_pattern, matches_whole_paths_part_by_part) {
    const struct {
        const char* pattern;
        const char* path;
        bool matches;
    } cases[] = {
        {"*.png", "a.png", true},
        {"*.png", "ui/a.png", false},  // * never crosses a /
        {"ui/*", "ui/a.png", true},
        {"ui/*", "ui/sub/a.png", false},
        {"ui/*", "ui", false},
        {"*", ".hidden.png", true},
        {"**", "a/b/c.png", true},
        {"**/c.png", "c.png", true},  // no folder at all
        {"**/c.png", "a/b/c.png", true},
        {"a/**/c.png", "a/c.png", true},
        {"a/**/c.png", "a/x/y/c.png", true},
        {"a/**/c.png", "b/a/c.png", false},
        {"a/**", "a", false},  // a trailing ** is what lies inside: one part at least
        {"a/**", "a/b/c", true},
        {"a**b.png", "axxb.png", true},  // two stars inside a part are one
        {"a**b.png", "ax/xb.png", false},
        {"?.png", "é.png", true},  // one character, two bytes
        {"?.png", "📷.png", true},
        {"??.png", "é.png", false},
        {"?", "/", false},
        {"写真 ?.png", "写真 二.png", true},
        {"[abc].png", "b.png", true},
        {"[abc].png", "d.png", false},
        {"[!abc].png", "d.png", true},
        {"[^abc].png", "a.png", false},
        {"[a-c]x", "bx", true},
        {"[]a]", "]", true},
        {"[!]a]", "]", false},
        {"[é-ë]", "ê", true},
        {"[a-]", "-", true},
        {"\\*.png", "*.png", true},
        {"\\*.png", "a.png", false},
        {"\\[a].png", "[a].png", true},
        {"A.png", "a.png", false},  // letter case as written
        {"*a*b*c", "xaybzc", true},
        {"*a*b*c", "xaybzcd", false},
        {"*.png", "caf\xe9.png", true},  // a name that is not UTF-8
        {"caf?.png", "caf\xe9.png", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " on " + c.path);
        std::string why;
        const std::optional<PathPattern> pattern = PathPattern::parse(c.pattern, why);
        // Fatal, because the next line dereferences the result; why then holds the parser's
        // reason.
        ASSERT_TRUE(pattern) << why;
        EXPECT_EQ(pattern->matches(c.path), c.matches);
    }
}

// These are refused by parse itself, before a path is seen, with the reason written to why.
TEST(path_pattern, refuses_what_could_never_match_as_meant) {
    const struct {
        const char* pattern;
        const char* why;
    } cases[] = {
        {"", "an empty pattern"},
        {"/ui/*", "an empty part (a leading, trailing or doubled /)"},
        {"ui//a", "an empty part"},
        {"ui/", "an empty part"},
        {"[ab", "an unclosed ["},
        {"[z-a]", "a range [...] that runs backwards"},
        {"[a/b]", "a / inside [...], which never matches one"},
        {"a\\", "a lone \\ at the end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        std::string why;
        EXPECT_FALSE(PathPattern::parse(c.pattern, why));
        EXPECT_THAT(why, HasSubstr(c.why));
    }
}

}  // namespace
}  // namespace duoglance
