#include "cli/folder_run.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <system_error>
#include <thread>

#include "cli/command_line.hpp"
#include "cli/folder_report.hpp"
#include "cli/progress_line.hpp"
#include "cli/report_lock.hpp"
#include "cli/report_page.hpp"
#include "cli/result_output.hpp"
#include "cli/stop_request.hpp"
#include "cli/terminal_text.hpp"
#include "cli/trouble.hpp"
#include "duoglance_version.hpp"
#include "front/decode_pair.hpp"
#include "front/memory_budget.hpp"
#include "front/path_split.hpp"
#include "front/run_texts.hpp"
#include "images/error.hpp"
#include "images/file_record.hpp"
#include "images/folder_sweeps.hpp"
#include "images/helper_threads.hpp"
#include "images/image_file.hpp"
#include "images/native_path.hpp"
#include "images/pixel_buffer.hpp"
#include "images/whole_file.hpp"

namespace duoglance {

namespace fs = std::filesystem;

namespace {

using Json = nlohmann::ordered_json;
using Bytes = std::uint64_t;

constexpr const char* kReportFile = "report.json";
constexpr const char* kPageFile = "index.html";

std::string absoluteText(const std::string& path) {
    std::error_code error;
    const fs::path absolute = fs::absolute(nativePath(path), error);
    return pathText((error ? nativePath(path) : absolute).lexically_normal());
}

bool isFolder(const std::string& path) {
    std::error_code error;
    return fs::is_directory(nativePath(path), error);
}

// Pairs start while what they need fits beside the ones in flight; one always may, alone, and is
// then decoded as its own budget allows (decodePair), or refused with "outofmem".
class MemoryGate {
public:
    explicit MemoryGate(Bytes budget) : budget_(budget) {}

    // False when a stop was asked for while waiting.
    bool enter(Bytes need) {
        std::unique_lock lock(mutex_);
        while (inFlight_ > 0 && inFlight_ + need > budget_) {
            if (stopRequested()) {
                return false;
            }
            // A signal cannot wake the wait: look again now and then.
            (void)freed_.wait_for(lock, std::chrono::milliseconds(100));
        }
        inFlight_ += need;
        return true;
    }
    void leave(Bytes need) {
        {
            const std::lock_guard lock(mutex_);
            inFlight_ -= need;
        }
        freed_.notify_all();
    }

private:
    Bytes budget_;
    Bytes inFlight_ = 0;
    std::mutex mutex_;
    std::condition_variable freed_;
};

// Writes report.json, then index.html, never through a link in their place; throws Trouble
// when either cannot be written.
void writeReport(const FolderReport& report, const std::string& folder, const PageOptions& page) {
    try {
        for (const char* file : {kReportFile, kPageFile}) {
            removeLinkAt(pathUnder(folder, file));
        }
        writeWholeFile(pathUnder(folder, kReportFile), jsonText(reportJson(report), 2) + "\n");
        writeWholeFile(pathUnder(folder, kPageFile), reportPage(report, folder, page));
    } catch (...) {
        throw Trouble(describeFailure(std::current_exception()));
    }
}

// The report folder, made when missing, held for this run alone and (unless keepEarlier) cleared
// of an earlier run's report before a picture is written, so that no report ever speaks for
// pictures it did not write. Throws Trouble when any of it fails.
void claimReportFolder(const std::string& folder, std::optional<ReportFolderLock>& lock,
                       bool keepEarlier = false) {
    std::error_code error;
    fs::create_directories(nativePath(folder), error);
    if (!isFolder(folder)) {
        throw Trouble("cannot make the report folder " + folder);
    }
    lock.emplace(folder);
    if (lock->heldElsewhere()) {
        throw Trouble("--output: another run is writing into the report folder " + folder);
    }
    if (keepEarlier) {
        return;
    }
    for (const char* file : {kReportFile, kPageFile}) {
        const fs::path earlier = nativePath(pathUnder(folder, file));
        if (fs::is_directory(fs::symlink_status(earlier, error))) {
            continue;  // not ours: the write of the new one fails on it and says so
        }
        if (!fs::remove(earlier, error) && error) {
            throw Trouble("cannot remove the earlier report " + pathText(earlier) + ": " +
                          error.message());
        }
    }
}

std::string summary(const Totals& totals, const std::string& incomplete, const std::string& page) {
    std::string text = summaryText(totals);
    if (!incomplete.empty()) {
        text += " (" + incomplete + ")";
    }
    return text + " - " + page;
}

unsigned jobsFor(unsigned asked, std::size_t pairs) {
    const unsigned wanted = asked == 0 ? static_cast<unsigned>(usableCores()) : asked;
    return std::max(
        1u, std::min<unsigned>(wanted, static_cast<unsigned>(std::max<std::size_t>(pairs, 1))));
}

// What the pairs in flight may take of usable when jobs threads run them. Under an address-space
// limit each thread past the first takes its own room first; the pairs keep at least half.
Bytes pairBudget(Bytes usable, unsigned& jobs) {
    const Bytes perThread = threadAddressSpace();
    while (jobs > 1 && Bytes{jobs - 1} * perThread > usable / 2) {
        --jobs;
    }
    return usable - Bytes{jobs - 1} * perThread;
}

// A relative path's "/" as this system separates folders.
std::string nativeSeparators(std::string relative) {
    if constexpr (kNativePathStyle == PathStyle::windows) {
        std::replace(relative.begin(), relative.end(), '/', '\\');
    }
    return relative;
}

// The pairs of the run's folders in byte order, or the run's shard of them.
std::vector<FolderPair> plannedPairs(const FolderRun& run) {
    std::vector<FolderPair> pairs =
        pairFolders(listImageFiles(run.baseline), listImageFiles(run.current));
    return run.shard ? takeShard(pairs, *run.shard) : pairs;
}

PicturePlaces placesOf(const std::vector<FolderPair>& pairs, DifferenceFormat format) {
    std::vector<PlacedPair> placed;
    placed.reserve(pairs.size());
    for (const FolderPair& pair : pairs) {
        placed.push_back(PlacedPair{pair.path, pair.sides != PairSides::added,
                                    pair.sides != PairSides::missing});
    }
    return PicturePlaces(std::move(placed), format);
}

// The pairs of one run compared on several threads, and what they share: the results, the
// totals, the progress line, the memory in flight.
class PairRunner {
public:
    PairRunner(const FolderRun& run, const ComparePlan& plan, std::vector<FolderPair> pairs,
               std::ostream& out, std::ostream& err)
        : run_(run),
          plan_(plan),
          pairs_(std::move(pairs)),
          out_(out),
          baseline_(absoluteText(run.baseline)),
          current_(absoluteText(run.current)),
          reportRoot_(absoluteText(run.report)),
          results_(pairs_.size()),
          progress_(err, run.errIsTerminal, pairs_.size()),
          jobs_(jobsFor(run.jobs, pairs_.size())),
          budget_(pairBudget(usableMemory(), jobs_)),
          gate_(budget_),
          places_(placesOf(pairs_, run.format)) {}

    // Every pair, or those before a stop was asked for.
    void compareAll();
    // The report of the pairs that finished; ends the progress line.
    FolderReport report();

    const Totals& totals() const { return totals_; }
    bool outputLost() const { return outputLost_; }
    // A pair that could not even be reported as an error.
    bool unreported() const { return unreported_; }
    const PlacementFailures& placementFailures() const { return failures_; }
    const PicturePlaces& places() const { return places_; }

private:
    // record: of the pair's current file, for report.json; none without one.
    void finishPair(std::size_t k, Json json, const std::optional<FileRecord>& record = {});
    bool finished(std::size_t k);
    std::string sidePath(const std::string& root, const FolderPair& pair) const;
    // False when a stop was asked for before the pair started.
    bool comparePairAt(std::size_t k);
    bool guardedPairAt(std::size_t k);
    // Pair k's input pictures for the page; for a pair in error, none of the side that failed.
    void placeInputs(std::size_t k, Verdict verdict, const std::string& first,
                     const std::string& second, std::optional<PictureSide> undecoded = {});
    bool uncomparedPairAt(std::size_t k, const std::string& first, const std::string& second);
    // The highlight's place made ready, its path; empty when it has none or the way is blocked.
    std::string highlightTarget(std::size_t k);
    void settleHighlight(std::size_t k, const std::string& target,
                         const std::optional<PairOutcome>& outcome);
    void work();

    const FolderRun& run_;
    const ComparePlan& plan_;
    const std::vector<FolderPair> pairs_;
    std::ostream& out_;
    const std::string baseline_;
    const std::string current_;
    const std::string reportRoot_;

    std::mutex resultsMutex_;  // over what follows, up to the gate
    std::vector<std::optional<Json>> results_;
    Totals totals_;
    bool outputLost_ = false;
    ProgressLine progress_;

    unsigned jobs_;
    const Bytes budget_;
    MemoryGate gate_;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> unreported_{false};
    const PicturePlaces places_;
    PlacementFailures failures_;
};

void PairRunner::finishPair(std::size_t k, Json json, const std::optional<FileRecord>& record) {
    // What can fail (memory for the line) comes before anything is counted. The line is the
    // pair's object of a single run; the record and the side of an error are report.json's.
    std::string line;
    if (run_.jsonl) {
        Json single = json;
        single.erase(kErrorSideKey);
        line = jsonText(single);
    }
    addCurrentFileRecord(json, record);
    const std::lock_guard lock(resultsMutex_);
    totals_.count(*verdictNamed(json["status"].get<std::string>()));
    if (run_.jsonl && !outputLost_) {
        out_ << line << '\n';
        outputLost_ = !out_.flush();
    }
    results_[k] = std::move(json);
    if (!run_.quiet) {
        progress_.update(totals_.pairs(), totals_.failing(run_.allowed));
    }
}

bool PairRunner::finished(std::size_t k) {
    const std::lock_guard lock(resultsMutex_);
    return results_[k].has_value();
}

std::string PairRunner::sidePath(const std::string& root, const FolderPair& pair) const {
    // Joined as a path, such a name would become another one (a drive's, more folders).
    return unopenableReason(pair.path).empty() ? pathUnder(root, pair.path)
                                               : joinPath(root, nativeSeparators(pair.path));
}

void PairRunner::placeInputs(std::size_t k, Verdict verdict, const std::string& first,
                             const std::string& second, std::optional<PictureSide> undecoded) {
    std::vector<PictureKind> wanted = wantedPictures(verdict, places_.pair(k), run_.passed);
    if (undecoded) {
        // No PNG of a file that did not decode; its copy stays, for the page to link.
        const PictureKind shown = *undecoded == PictureSide::baseline ? PictureKind::baselineShown
                                                                      : PictureKind::currentShown;
        if (const auto it = std::find(wanted.begin(), wanted.end(), shown); it != wanted.end()) {
            wanted.erase(it);
            if (const auto place = places_.placeOf(k, shown);
                place && *place != inputCopyPath(*undecoded, places_.pair(k).path)) {
                clearPlace(reportRoot_, *place);
            }
        }
    }
    placeInputPictures(places_, k, wanted, first, second, reportRoot_, failures_);
}

// A missing or new file, its copy made within the memory gate when it is to be decoded for
// its PNG.
bool PairRunner::uncomparedPairAt(std::size_t k, const std::string& first,
                                  const std::string& second) {
    const FolderPair& pair = pairs_[k];
    const Verdict verdict = pair.sides == PairSides::missing ? Verdict::missing : Verdict::added;
    // A new file's record is taken before anything else reads it, as a compared one's is.
    const std::optional<FileRecord> record =
        second.empty() || !unopenableReason(pair.path).empty() ? std::nullopt : recordFile(second);
    const std::vector<PictureKind> wanted = wantedPictures(verdict, places_.pair(k), run_.passed);
    const bool decodes = std::any_of(wanted.begin(), wanted.end(), [](PictureKind kind) {
        return kind == PictureKind::baselineShown || kind == PictureKind::currentShown;
    });
    const std::optional<ImageHeader> header =
        decodes ? readImageHeader(first.empty() ? second : first) : std::nullopt;
    const Bytes need = decodes ? pairMemoryNeed(header, header) : 0;
    if (decodes && !gate_.enter(need)) {
        return false;
    }
    placeInputs(k, verdict, first, second);
    if (decodes) {
        gate_.leave(need);
    }
    finishPair(k, uncomparedPairJson(pair, verdict, first, second, {}), record);
    return true;
}

std::string PairRunner::highlightTarget(std::size_t k) {
    const std::optional<std::string> place = places_.placeOf(k, PictureKind::highlight);
    if (!place) {
        return {};
    }
    try {
        std::string target = pathUnder(reportRoot_, *place);
        clearWayFor(target, reportRoot_, "The picture");
        return target;
    } catch (...) {
        failures_.note(describeFailure(std::current_exception()));
        clearPlace(reportRoot_, *place);
        return {};
    }
}

// A failed pair's highlight written, or its place cleared of an earlier run's.
void PairRunner::settleHighlight(std::size_t k, const std::string& target,
                                 const std::optional<PairOutcome>& outcome) {
    if (target.empty() || !outcome || outcome->verdict() != Verdict::failed ||
        outcome->highlightWritten) {
        return;
    }
    if (!outcome->highlightFailure.empty()) {
        failures_.note(outcome->highlightFailure);
    }
    clearPlace(reportRoot_, *places_.placeOf(k, PictureKind::highlight));
}

bool PairRunner::comparePairAt(std::size_t k) {
    const FolderPair& pair = pairs_[k];
    const std::string first =
        pair.sides == PairSides::added ? std::string() : sidePath(baseline_, pair);
    const std::string second =
        pair.sides == PairSides::missing ? std::string() : sidePath(current_, pair);
    if (pair.sides != PairSides::both) {
        return uncomparedPairAt(k, first, second);
    }
    if (const std::string_view unopenable = unopenableReason(pair.path); !unopenable.empty()) {
        // No copy either: a name this system cannot open cannot be made in the report folder.
        const std::string error = loadFailureText(
            pair.path, "cannot be opened on this system: " + std::string(unopenable),
            PathStyle::posix);
        finishPair(k, uncomparedPairJson(pair, Verdict::error, first, second, error));
        return true;
    }
    const Bytes need = pairMemoryNeed(readImageHeader(first), readImageHeader(second));
    if (!gate_.enter(need)) {
        return false;
    }
    std::optional<PairOutcome> outcome;
    std::optional<FileRecord> record;
    std::string error;
    std::optional<PictureSide> undecoded;
    const std::string highlight = highlightTarget(k);
    try {
        // Taken before the comparison: a file that changes while it is compared then no longer
        // fits its record, and accepting the report refuses it.
        record = recordFile(second);
        const std::string output = pathUnder(
            reportRoot_, pair.path + (run_.format == DifferenceFormat::png ? ".png" : ".jpg"));
        clearWayFor(output, reportRoot_);
        outcome = comparePair(first, second, output, run_.format, plan_, budget_, highlight);
    } catch (const PairLoadFailure& e) {
        error = e.what();
        undecoded = e.first() ? PictureSide::baseline : PictureSide::current;
    } catch (const Trouble& e) {
        error = e.what();  // the pair's error: the run goes on
    } catch (...) {
        error = describeFailure(std::current_exception());
    }
    settleHighlight(k, highlight, outcome);
    placeInputs(k, outcome ? outcome->verdict() : Verdict::error, first, second, undecoded);
    gate_.leave(need);
    finishPair(k,
               outcome ? pairJson(pair, first, second, *outcome, plan_)
                       : uncomparedPairJson(pair, Verdict::error, first, second, error, undecoded),
               record);
    return true;
}

// Whatever fails outside the comparison itself (memory for a header or a report line) makes
// the pair an error and the run goes on; a pair that cannot even be reported so is trouble.
bool PairRunner::guardedPairAt(std::size_t k) {
    try {
        return comparePairAt(k);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        try {
            if (!finished(k)) {
                const FolderPair& pair = pairs_[k];
                finishPair(k, uncomparedPairJson(
                                  pair, Verdict::error, pathUnder(baseline_, pair.path),
                                  pathUnder(current_, pair.path), describeFailure(failure)));
            }
        } catch (...) {
            unreported_ = true;
        }
        return true;
    }
}

void PairRunner::work() {
    // The pairs side by side keep the cores busy: each pair's work stays on its thread.
    std::optional<NoHelperThreads> alone;
    if (jobs_ > 1) {
        alone.emplace();
    }
    while (!stopRequested()) {
        const std::size_t k = next_++;
        if (k >= pairs_.size() || !guardedPairAt(k)) {
            return;
        }
    }
}

void PairRunner::compareAll() {
    // Pairs one after another on each thread free and take blocks of the same sizes: kept, they
    // are not mapped again (see keepFreedImageBlocks). Room for a few pairs' worth per thread,
    // within an eighth of the memory the run may use.
    keepFreedImageBlocks(
        static_cast<std::size_t>(std::min<Bytes>(Bytes{jobs_} * (Bytes{64} << 20), budget_ / 8)));
    const StopOnSignals stopOnSignals;
    // A report folder gets as many files as there are pairs: each listed once, not per file.
    const SweepEachFolderOnce sweepOnce;
    std::vector<std::thread> threads;
    for (unsigned j = 1; j < jobs_; ++j) {
        try {
            threads.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            break;  // no more threads to be had: fewer pairs at once
        }
    }
    work();
    for (std::thread& thread : threads) {
        thread.join();
    }
}

FolderReport PairRunner::report() {
    FolderReport report;
    report.baseline = baseline_;
    report.current = current_;
    report.shard = run_.shard;
    report.planned = pairs_.size();
    report.version = kVersion;
    report.settings = settingsJson(plan_, run_.format);
    for (std::optional<Json>& result : results_) {
        if (result) {
            report.pairs.push_back(std::move(*result));
        }
    }
    report.complete = report.pairs.size() == pairs_.size();
    if (!run_.quiet) {
        progress_.finish(totals_.pairs(), totals_.failing(run_.allowed));
    }
    return report;
}

// The merged folder's difference files, copied from the reports' folders: each read where its
// report's own rule puts it, the pair's path and the suffix below the report's folder, wherever
// that folder has moved since, never from a path the report names. Sets each pair's "output".
void copyDifferenceFiles(const std::vector<FolderReport>& read,
                         const std::vector<std::string>& folders, const std::string& output,
                         FolderReport& merged) {
    const std::string root = absoluteText(output);
    std::map<std::string, std::size_t> origin;  // a pair's path: the report it is from
    for (std::size_t r = 0; r < read.size(); ++r) {
        for (const Json& pair : read[r].pairs) {
            origin[pairKey(pair)] = r;
        }
    }
    for (Json& pair : merged.pairs) {
        if (!pair["output"].is_string()) {
            continue;
        }
        const std::string key = pairKey(pair);
        const std::size_t from = origin[key];
        const std::string suffix = read[from].format() == DifferenceFormat::png ? ".png" : ".jpg";
        const std::string source = pathUnder(folders[from], key + suffix);
        const std::string target = pathUnder(root, key + suffix);
        std::error_code same;
        const bool link = fs::is_symlink(fs::symlink_status(nativePath(source), same));
        if (!link && fs::equivalent(nativePath(source), nativePath(target), same)) {
            pair["output"] = target;
            continue;  // merged into one of its own folders
        }
        std::optional<std::string> bytes;
        if (!link && folderLiesWithin(source, folders[from])) {
            bytes = readWholeFile(source, LinkAtPath::refuse);
        }
        if (!bytes) {
            throw Trouble("--merge-reports: cannot read the difference file " + source);
        }
        try {
            clearWayFor(target, root);
            writeWholeFile(target, *bytes);
        } catch (...) {
            throw Trouble(describeFailure(std::current_exception()));
        }
        pair["output"] = target;
    }
}

}  // namespace

int runFolders(const FolderRun& run, const ComparePlan& plan, std::ostream& out,
               std::ostream& err) {
    PageRun ran{.started = std::chrono::system_clock::now()};
    const auto began = std::chrono::steady_clock::now();
    refuseReportFolder(run.baseline, run.current, run.report);
    std::vector<FolderPair> pairs = plannedPairs(run);
    std::optional<ReportFolderLock> held;
    claimReportFolder(run.report, held);
    PairRunner runner(run, plan, std::move(pairs), out, err);
    runner.compareAll();
    const FolderReport report = runner.report();
    if (!report.complete) {
        clearPlacesOfPairsNotRun(runner.places(), report, absoluteText(run.report), run.passed);
    }
    ran.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    writeReport(report, run.report, {.passed = run.passed, .ran = ran});
    bool outputLost = runner.outputLost();
    if (!run.jsonl) {
        const std::string interrupted =
            report.complete
                ? std::string()
                : "interrupted: " + std::to_string(report.planned - report.pairs.size()) +
                      " not compared";
        out << terminalText(summary(runner.totals(), interrupted, pathUnder(run.report, kPageFile)))
            << '\n';
        outputLost = !out.flush();
    }
    if (outputLost) {
        throw Trouble("cannot write the result to standard output");
    }
    runner.placementFailures().throwIfAny();
    if (runner.unreported()) {
        throw Trouble("out of memory: some pairs could not be reported");
    }
    if (!report.complete) {
        return kExitInterrupted;
    }
    return runner.totals().exitStatus(run.allowed);
}

int mergeFolderReports(const std::vector<std::string>& reports, const std::string& output,
                       const Allowances& allowed, std::ostream& out, ReportPassed passed) {
    std::vector<FolderReport> read;
    std::vector<std::string> folders;  // where each report's pictures are
    for (const std::string& given : reports) {
        const bool folder = isFolder(given);
        const std::string file = folder ? pathUnder(given, kReportFile) : given;
        const std::optional<std::string> text = readWholeFile(file);
        if (!text) {
            throw Trouble("--merge-reports: cannot read " + file);
        }
        read.push_back(parseReport(*text, file));
        folders.push_back(folder ? given : pathText(nativePath(given).parent_path()));
    }
    FolderReport merged = mergeReports(read, reports);
    // The merged folder keeps to the rules of a run's report folder: apart from the inputs.
    refuseReportFolder(merged.baseline, merged.current, output);
    // Merged into one of its own folders, that folder's report is one the merge reads: it stays
    // until the merged one replaces it.
    bool intoOwnFolder = false;
    for (const std::string& folder : folders) {
        std::error_code same;
        intoOwnFolder =
            intoOwnFolder || fs::equivalent(nativePath(folder), nativePath(output), same);
    }
    std::optional<ReportFolderLock> held;
    claimReportFolder(output, held, intoOwnFolder);
    // The difference files come along, so that the merged folder stands on its own.
    copyDifferenceFiles(read, folders, output, merged);
    PlacementFailures failures;
    copyReportPictures(read, folders, absoluteText(output), merged, passed, failures);
    writeReport(merged, output, {.passed = passed});
    const Totals totals = merged.totals();
    out << terminalText(summary(
               totals, merged.complete ? std::string() : "incomplete: " + merged.incompleteText(),
               pathUnder(output, kPageFile)))
        << '\n';
    if (!out.flush()) {
        throw Trouble("cannot write the result to standard output");
    }
    failures.throwIfAny();
    if (!merged.complete) {
        // A shard that is not there, or did not finish, must not pass for a whole run.
        throw Trouble("--merge-reports: the merged report is incomplete");
    }
    return totals.exitStatus(allowed);
}

}  // namespace duoglance
