/*
 * Turns the verdicts of a stored folder report into changes to its baseline folder. acceptReport
 * first settles what can stop the whole run: the patterns, the report, its baseline folder and
 * patterns without a match. It then hands the chosen pairs, in the report's order, to one
 * Acceptance, which picks a change by verdict, checks it, carries it out and counts it. A failed
 * check on a pair throws Refusal, which Acceptance::change catches, so the pairs after it still
 * get their turn.
 */
#include "cli/accept_report.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <exception>
#include <filesystem>
#include <optional>
#include <ostream>
#include <system_error>

#include "cli/command_line.hpp"
#include "cli/compare_options.hpp"
#include "cli/folder_pairs.hpp"
#include "cli/folder_report.hpp"
#include "cli/folder_status.hpp"
#include "cli/path_pattern.hpp"
#include "cli/terminal_text.hpp"
#include "cli/trouble.hpp"
#include "images/file_record.hpp"
#include "images/native_path.hpp"
#include "images/whole_file.hpp"

namespace duoglance {

namespace fs = std::filesystem;

namespace {

using Json = nlohmann::ordered_json;

// The values index kChangeWords and Acceptance::changes_, so the three must keep the same order.
enum class Change { replace, add, remove };

// Each change's words: its line, its line under --dry-run, and the same in the summary.
struct ChangeWords {
    const char* done;
    const char* planned;
    // Follows a number in the summary: "2 replaced", or "2 to replace" in a dry run.
    const char* counted;
    const char* countedPlanned;
};
constexpr std::array<ChangeWords, 3> kChangeWords = {{
    {"replaced", "would replace", "replaced", "to replace"},
    {"added", "would add", "added", "to add"},
    {"removed", "would remove", "removed", "to remove"},
}};

// Why one pair is not accepted; caught for that pair alone.
struct Refusal {
    // Ends the line on err, after the program's name and the pair's path.
    std::string why;
};

// Being noreturn, it lets callers use an optional right after the check that refuses an empty one.
[[noreturn]] void refusePair(std::string why) {
    throw Refusal{std::move(why)};
}

// Follows links, so a link to a folder counts as one. A path that cannot be looked at counts as no
// folder.
bool isFolder(const std::string& path) {
    std::error_code error;
    return fs::is_directory(nativePath(path), error);
}

// Looks at the path itself without following a link, so a link that leads nowhere still counts as
// there.
bool isThere(const std::string& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(nativePath(path), error));
}

// A link on the way to path that leads nowhere: a write would make whatever it names, which no
// check can place.
bool hasLinkToNowhere(const std::string& path) {
    std::error_code error;
    // Walks from the path up through its parents: for base/a/b.png it looks at base/a/b.png,
    // base/a and base. A part that does not exist yet is no link and passes, so folders still to
    // be made are no obstacle.
    for (fs::path part = nativePath(path); part.has_relative_path(); part = part.parent_path()) {
        if (fs::is_symlink(fs::symlink_status(part, error)) && !fs::exists(part, error)) {
            return true;
        }
    }
    return false;
}

// Refuses a path that, links resolved, leads out of its folder.
void checkInside(const std::string& path, const std::string& root, const char* what) {
    if (hasLinkToNowhere(path)) {
        refusePair(std::string(what) + " " + path + " goes through a link that leads nowhere");
    }
    if (!pathLiesWithin(path, root)) {
        refusePair(std::string(what) + " " + path + " leads outside " + root + " (through a link)");
    }
}

// Keeps the order of texts: pattern k comes from text k, which acceptReport relies on to name a
// pattern that matched nothing.
std::vector<PathPattern> patternsOf(const std::vector<std::string>& texts) {
    std::vector<PathPattern> patterns;
    for (const std::string& text : texts) {
        std::string why;
        std::optional<PathPattern> pattern = PathPattern::parse(text, why);
        if (!pattern) {
            throw UsageError("--only: " + valueAsGiven(text) + ": " + why);
        }
        patterns.push_back(std::move(*pattern));
    }
    return patterns;
}

// Sets file to the path really read before anything can fail, so that the messages here and in
// acceptReport can name it.
FolderReport readReport(const std::string& given, std::string& file) {
    file = isFolder(given) ? pathUnder(given, "report.json") : given;
    const std::optional<std::string> text = readWholeFile(file);
    if (!text) {
        throw Trouble("--accept: cannot read " + file);
    }
    FolderReport report = parseReport(*text, file, "--accept");
    // Both folders are needed to build the paths of a pair's two files.
    if (report.baseline.empty() || report.current.empty()) {
        throw Trouble("--accept: " + file + " names no baseline or current folder");
    }
    return report;
}

// The current file as the report recorded it, or refused naming what differs.
void checkUnchanged(const Json& pair, const std::string& bytes, const std::string& source) {
    // Works on the bytes already read, the same ones promote writes, so the check covers exactly
    // the content that would reach the baseline.
    const std::optional<FileRecord> recorded = currentFileRecord(pair);
    if (!recorded) {
        refusePair(
            "the report holds no record of the current file (size, time, hash) to check it "
            "by: compare again with this version");
    }
    const std::optional<FileRecord> now = recordOf(bytes, source);
    if (!now) {
        refusePair("cannot read the modification time of the current file " + source);
    }
    std::string what;
    // The first difference found, from size to hash to time, gives the reason: 1200 bytes recorded
    // and 1300 found reads "1200 bytes then, 1300 now". A file with the same content but another
    // modification time is refused as well.
    if (now->bytes != recorded->bytes) {
        what =
            std::to_string(recorded->bytes) + " bytes then, " + std::to_string(now->bytes) + " now";
    } else if (now->xxh64 != recorded->xxh64) {
        what = "other content of the same size";
    } else if (now->modifiedNs != recorded->modifiedNs) {
        what = "the same content, another modification time";
    }
    if (!what.empty()) {
        refusePair("the current file " + source + " changed since the report (" + what +
                   "): compare again to accept it");
    }
}

}  // namespace

namespace {

// What one acceptance did, pair by pair, and its counts for the summary.
class Acceptance {
public:
    // Keeps references to the request, the report's folders and the program's name, so those must
    // outlive this object.
    Acceptance(const AcceptRequest& request, const FolderReport& report, const std::string& program,
               std::ostream& out, std::ostream& err)
        : request_(request),
          baseline_(report.baseline),
          current_(report.current),
          program_(program),
          out_(out),
          err_(err) {}

    // Puts each pair into exactly one count: a change, a refusal or one of the kept verdicts.
    void takePair(const Json& pair);
    void skipOutsideOnly() { ++outsideOnly_; }
    std::string summary() const;
    // Pairs kept by their verdict do not count here, just those whose change was refused.
    bool anyRefused() const { return refused_ > 0; }

private:
    void change(Change change, const std::string& key, const Json& pair);
    void promote(Change change, const std::string& key, const Json& pair);
    void removeMissing(const std::string& key);
    void keep(const Json& pair, const char* why);

    const AcceptRequest& request_;
    const std::string& baseline_;
    const std::string& current_;
    const std::string& program_;
    std::ostream& out_;
    std::ostream& err_;
    // Indexed by Change; in a dry run it counts the changes that would be made.
    std::array<std::size_t, 3> changes_{};
    std::size_t refused_ = 0;
    std::size_t keptError_ = 0;
    std::size_t keptMissing_ = 0;
    std::size_t keptPassed_ = 0;
    std::size_t outsideOnly_ = 0;
};

void Acceptance::takePair(const Json& pair) {
    const std::string key = pairKey(pair);
    // A status word that names no verdict is treated as an error, so the pair is kept and the
    // baseline file stays.
    switch (verdictNamed(pair["status"].get<std::string>()).value_or(Verdict::error)) {
        case Verdict::passed:
            // Passed pairs get no line of their own and show up in the summary alone.
            ++keptPassed_;
            return;
        case Verdict::failed:
            change(Change::replace, key, pair);
            return;
        case Verdict::added:
            change(Change::add, key, pair);
            return;
        case Verdict::missing:
            if (request_.acceptMissing) {
                change(Change::remove, key, pair);
            } else {
                ++keptMissing_;
                keep(pair, "missing: --accept-missing removes it");
            }
            return;
        case Verdict::error:
            ++keptError_;
            keep(pair, "error: never compared, nothing to accept");
            return;
    }
}

void Acceptance::keep(const Json& pair, const char* why) {
    out_ << "kept " << terminalText(pair["path"].get<std::string>()) << " (" << why << ")\n";
}

// Runs the change and catches its Refusal. The count and the line on out come after the work, so a
// refused pair is not reported as changed.
void Acceptance::change(Change change, const std::string& key, const Json& pair) {
    // Messages show the path as the report gives it, while the files are found through key.
    const std::string shown = terminalText(pair["path"].get<std::string>());
    try {
        // Asked before a path is built from key, so a name this system cannot open is refused with
        // its own reason.
        if (const std::string_view reason = unopenableReason(key); !reason.empty()) {
            refusePair("cannot be opened on this system: " + std::string(reason));
        }
        if (change == Change::remove) {
            removeMissing(key);
        } else {
            promote(change, key, pair);
        }
    } catch (const Refusal& refusal) {
        ++refused_;
        err_ << program_ << ": refused " << shown << ": " << terminalText(refusal.why) << '\n';
        return;
    }
    const ChangeWords& words = kChangeWords[static_cast<std::size_t>(change)];
    ++changes_[static_cast<std::size_t>(change)];
    out_ << (request_.dryRun ? words.planned : words.done) << ' ' << shown << '\n';
}

// Checks first where the two files lie, then whether the baseline file is there as the verdict
// implies, then the current file's content, and writes last. A refusal before the folders are made
// leaves the disk as it was.
void Acceptance::promote(Change change, const std::string& key, const Json& pair) {
    const std::string target = pathUnder(baseline_, key);
    const std::string source = pathUnder(current_, key);
    checkInside(target, baseline_, "the baseline file");
    checkInside(source, current_, "the current file");
    const bool there = isThere(target);
    if (change == Change::replace && !there) {
        refusePair("the baseline file " + target + " is gone since the report");
    }
    if (change == Change::add && there) {
        refusePair("a baseline file " + target + " is there since the report");
    }
    // The file is read once, and these bytes are both checked and written, so a change to it after
    // this point cannot reach the baseline unchecked.
    const std::optional<std::string> bytes = readWholeFile(source);
    if (!bytes) {
        refusePair(isThere(source) ? "cannot read the current file " + source
                                   : "the current file " + source + " is gone since the report");
    }
    checkUnchanged(pair, *bytes, source);
    // The dry run stops after the last check that only reads, so it reports the same refusals as a
    // real run up to here, but not those from making folders or writing.
    if (request_.dryRun) {
        return;
    }
    const fs::path folder = nativePath(target).parent_path();
    std::error_code error;
    fs::create_directories(folder, error);
    // An error is passed over when the folder is there all the same.
    if (error && !fs::is_directory(folder)) {
        refusePair("cannot make the folder " + pathText(folder) + ": " + error.message());
    }
    // The folders made are looked at again: a link put in between must not carry the write out.
    checkInside(target, baseline_, "the baseline file");
    try {
        // Whatever the write throws becomes a refusal of this pair, so a failed write does not end
        // the run.
        writeWholeFile(target, *bytes);
    } catch (...) {
        refusePair(describeFailure(std::current_exception()));
    }
}

void Acceptance::removeMissing(const std::string& key) {
    const std::string target = pathUnder(baseline_, key);
    const std::string source = pathUnder(current_, key);
    // The file itself goes, a link included: what a link leads to is never touched.
    if (!folderLiesWithin(target, baseline_)) {
        refusePair("the folder of the baseline file " + target + " leads outside " + baseline_ +
                   " (through a link)");
    }
    std::error_code error;
    // Looks at the entry without following it, so a link to a folder is not taken for a folder
    // below and is removed as a link.
    const fs::file_status status = fs::symlink_status(nativePath(target), error);
    if (!fs::exists(status)) {
        refusePair("the baseline file " + target + " is gone already");
    }
    // Needed because fs::remove would also delete an empty folder.
    if (fs::is_directory(status)) {
        refusePair(target + " is a folder, not a file");
    }
    // With a current file back in place the pair is no longer missing, so the report's verdict
    // does not hold any more.
    if (isThere(source)) {
        refusePair("a current file " + source + " is there since the report");
    }
    // A dry run ends before the removal, with the checks above done. fs::remove also returns false
    // when the file vanished after the look above, which is refused too.
    if (!request_.dryRun && !fs::remove(nativePath(target), error)) {
        refusePair("cannot remove the baseline file " + target + ": " + error.message());
    }
}

// Two replaced, one added, five passed and one missing pair kept give "accepted into base: 2
// replaced, 1 added, 0 removed, 0 refused; kept 5 passed, 0 error, 1 missing".
std::string Acceptance::summary() const {
    std::string text = request_.dryRun ? "dry run, nothing changed in " : "accepted into ";
    text += baseline_ + ": ";
    for (std::size_t k = 0; k < kChangeWords.size(); ++k) {
        text += std::to_string(changes_[k]) + " " +
                (request_.dryRun ? kChangeWords[k].countedPlanned : kChangeWords[k].counted) + ", ";
    }
    text += std::to_string(refused_) + " refused; kept " + std::to_string(keptPassed_) +
            " passed, " + std::to_string(keptError_) + " error, " + std::to_string(keptMissing_) +
            " missing";
    // Without --only no pair is skipped, so the count would be a plain 0.
    if (!request_.only.empty()) {
        text += "; " + std::to_string(outsideOnly_) + " not matched by --only";
    }
    return text;
}

}  // namespace

int acceptReport(const AcceptRequest& request, const std::string& program, std::ostream& out,
                 std::ostream& err) {
    // Parsed before the report is read, so a malformed pattern is a usage error whatever state the
    // report is in.
    const std::vector<PathPattern> patterns = patternsOf(request.only);
    std::string file;
    const FolderReport report = readReport(request.report, file);
    if (!report.complete && !request.force) {
        throw Trouble("--accept: " + file + " is the report of an interrupted run (" +
                      report.incompleteText() + "): give --force to accept the pairs it holds");
    }
    // The current folder gets no such check here; that is left to the checks of the pairs that
    // need it.
    if (!isFolder(report.baseline)) {
        throw Trouble("--accept: the baseline folder " + report.baseline + " that " + file +
                      " names is gone");
    }
    std::vector<bool> matched(patterns.size(), false);
    // Without patterns every pair starts as taken; with patterns every pair starts as left out,
    // and a match takes it in.
    std::vector<bool> taken(report.pairs.size(), patterns.empty());
    for (std::size_t p = 0; p < report.pairs.size(); ++p) {
        const std::string key = pairKey(report.pairs[p]);
        for (std::size_t k = 0; k < patterns.size(); ++k) {
            if (patterns[k].matches(key)) {
                matched[k] = true;
                taken[p] = true;
            }
        }
    }
    // Comes before the first change, so one mistyped pattern stops the run with the baseline
    // untouched, even when other patterns matched.
    for (std::size_t k = 0; k < patterns.size(); ++k) {
        if (!matched[k]) {
            throw Trouble("--only: " + request.only[k] + " matches no pair of " + file);
        }
    }
    Acceptance acceptance(request, report, program, out, err);
    for (std::size_t p = 0; p < report.pairs.size(); ++p) {
        if (taken[p]) {
            acceptance.takePair(report.pairs[p]);
        } else {
            acceptance.skipOutsideOnly();
        }
    }
    out << terminalText(acceptance.summary()) << '\n';
    // A failed stream stays failed, so this also notices a pair's line lost earlier. The changes
    // to the baseline are already made by then and stay.
    if (!out.flush()) {
        throw Trouble("cannot write to standard output");
    }
    // Pairs kept as missing or in error do not alter the exit status.
    return acceptance.anyRefused() ? kExitTrouble : kExitSimilar;
}

}  // namespace duoglance
