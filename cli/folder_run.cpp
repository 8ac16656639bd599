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

#if defined(__linux__)
#include <sys/resource.h>
#endif

#include "cli/command_line.hpp"
#include "cli/folder_report.hpp"
#include "cli/progress_line.hpp"
#include "cli/report_lock.hpp"
#include "cli/report_page.hpp"
#include "cli/result_output.hpp"
#include "cli/stop_request.hpp"
#include "cli/terminal_text.hpp"
#include "duoglance_version.hpp"
#include "front/comparison_request.hpp"
#include "front/memory_budget.hpp"
#include "front/path_split.hpp"
#include "images/error.hpp"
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

// The line of a run that cannot go on, after the program's name; kExitTrouble.
int troubleLine(std::ostream& err, const std::string& name, const std::string& text) {
    err << name << ": " << terminalText(text) << '\n';
    return kExitTrouble;
}

// The same for a usage error, with the pointer to --help.
int usageErrorLine(std::ostream& err, const std::string& name, const std::string& text) {
    troubleLine(err, name, text);
    err << "Run with --help for more information.\n";
    return kExitTrouble;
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

// Writes report.json, then index.html, never through a link in their place; false (the reason
// on err) when either cannot be written.
bool writeReport(const FolderReport& report, const std::string& folder, const std::string& name,
                 std::ostream& err) {
    try {
        for (const char* file : {kReportFile, kPageFile}) {
            removeLinkAt(pathUnder(folder, file));
        }
        writeWholeFile(pathUnder(folder, kReportFile), jsonText(reportJson(report), 2) + "\n");
        writeWholeFile(pathUnder(folder, kPageFile), reportPage(report, folder));
    } catch (...) {
        troubleLine(err, name, describeError(std::current_exception()));
        return false;
    }
    return true;
}

// The report folder, made when missing, held for this run alone and (unless keepEarlier) cleared
// of an earlier run's report before a picture is written, so that no report ever speaks for
// pictures it did not write. The refusal's text when any of it fails, empty otherwise.
std::string claimReportFolder(const std::string& folder, std::optional<ReportFolderLock>& lock,
                              bool keepEarlier = false) {
    std::error_code error;
    fs::create_directories(nativePath(folder), error);
    if (!isFolder(folder)) {
        return "cannot make the report folder " + folder;
    }
    lock.emplace(folder);
    if (lock->heldElsewhere()) {
        return "--output: another run is writing into the report folder " + folder;
    }
    if (keepEarlier) {
        return {};
    }
    for (const char* file : {kReportFile, kPageFile}) {
        const fs::path earlier = nativePath(pathUnder(folder, file));
        if (fs::is_directory(fs::symlink_status(earlier, error))) {
            continue;  // not ours: the write of the new one fails on it and says so
        }
        if (!fs::remove(earlier, error) && error) {
            return "cannot remove the earlier report " + pathText(earlier) + ": " + error.message();
        }
    }
    return {};
}

// Makes the folders of the difference file at path below the report folder root and clears its
// way. A link in the report folder could lead anywhere, an input folder among them: a folder
// that leads out of root is an IOError, and a link at path itself goes, so that the write makes
// a file of its own there.
void clearWayFor(const std::string& path, const std::string& root) {
    std::error_code error;
    fs::create_directories(nativePath(path).parent_path(), error);
    if (!folderLiesWithin(path, root)) {
        throw IOError("The difference file's folder leads out of the report folder: " + path);
    }
    removeLinkAt(path);
}

std::string summary(const Totals& totals, const std::string& incomplete, const std::string& page) {
    std::string text = summaryText(totals);
    if (!incomplete.empty()) {
        text += " (" + incomplete + ")";
    }
    return text + " - " + page;
}

// The address space a thread takes before it does any work: its stack and, with glibc, a
// malloc arena of its own. Only an address-space limit counts it; 0 where there is none.
Bytes threadAddressSpace() {
#if defined(__linux__)
    rlimit space{};
    if (getrlimit(RLIMIT_AS, &space) != 0 || space.rlim_cur == RLIM_INFINITY) {
        return 0;
    }
    rlimit stack{};
    const Bytes stackBytes = getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY
                                 ? Bytes{stack.rlim_cur}
                                 : Bytes{8} << 20;
    return stackBytes + (Bytes{sizeof(void*)} << 23);  // glibc's largest arena: 64 MiB
#else
    return 0;
#endif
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

}  // namespace

int runFolders(const FolderRun& run, const ComparePlan& plan, const std::string& name,
               std::ostream& out, std::ostream& err) {
    const auto trouble = [&](const std::string& text) { return troubleLine(err, name, text); };
    if (const std::string refusal = refuseReportFolder(run.baseline, run.current, run.report);
        !refusal.empty()) {
        return usageErrorLine(err, name, refusal);
    }
    std::vector<FolderPair> pairs;
    try {
        pairs = pairFolders(listImageFiles(run.baseline), listImageFiles(run.current));
    } catch (const fs::filesystem_error& e) {
        return trouble(std::string("cannot read the folder: ") + e.what());
    }
    if (run.shard) {
        pairs = takeShard(pairs, *run.shard);
    }
    std::optional<ReportFolderLock> held;
    if (const std::string refusal = claimReportFolder(run.report, held); !refusal.empty()) {
        return trouble(refusal);
    }

    const std::string baseline = absoluteText(run.baseline);
    const std::string current = absoluteText(run.current);
    const std::string reportRoot = absoluteText(run.report);
    const char* suffix = run.format == DifferenceFormat::png ? ".png" : ".jpg";

    std::vector<std::optional<Json>> results(pairs.size());
    Totals totals;
    bool outputLost = false;
    std::mutex resultsMutex;
    ProgressLine progress(err, run.errIsTerminal, pairs.size());
    unsigned jobs = jobsFor(run.jobs, pairs.size());
    const Bytes budget = pairBudget(usableMemory(), jobs);
    MemoryGate gate(budget);
    std::atomic<std::size_t> next{0};

    const auto finishPair = [&](std::size_t k, Json json) {
        // What can fail (memory for the line) comes before anything is counted.
        const std::string line = run.jsonl ? jsonText(json) : std::string();
        const std::lock_guard lock(resultsMutex);
        const Verdict verdict = *verdictNamed(json["status"].get<std::string>());
        totals.count(verdict);
        if (run.jsonl && !outputLost) {
            out << line << '\n';
            outputLost = !out.flush();
        }
        results[k] = std::move(json);
        if (!run.quiet) {
            progress.update(totals.pairs(), totals.failing(run.allowed));
        }
    };
    const auto finished = [&](std::size_t k) {
        const std::lock_guard lock(resultsMutex);
        return results[k].has_value();
    };

    const auto comparePairAt = [&](std::size_t k) -> bool {
        const FolderPair& pair = pairs[k];
        const std::string_view unopenable = unopenableReason(pair.path);
        const auto sidePath = [&](const std::string& root) {
            // Joined as a path, such a name would become another one (a drive's, more folders).
            return unopenable.empty() ? pathUnder(root, pair.path)
                                      : joinPath(root, nativeSeparators(pair.path));
        };
        const std::string first =
            pair.sides == PairSides::added ? std::string() : sidePath(baseline);
        const std::string second =
            pair.sides == PairSides::missing ? std::string() : sidePath(current);
        if (pair.sides != PairSides::both) {
            const Verdict verdict =
                pair.sides == PairSides::missing ? Verdict::missing : Verdict::added;
            finishPair(k, pairJson(pair, verdict, first, second, nullptr, plan));
            return true;
        }
        if (!unopenable.empty()) {
            PairOutcome outcome;
            outcome.error = loadFailureText(
                pair.path, "cannot be opened on this system: " + std::string(unopenable),
                PathStyle::posix);
            finishPair(k, pairJson(pair, Verdict::error, first, second, &outcome, plan));
            return true;
        }
        const Bytes need = pairMemoryNeed(readImageHeader(first), readImageHeader(second));
        if (!gate.enter(need)) {
            return false;
        }
        PairOutcome outcome;
        try {
            const std::string output = pathUnder(reportRoot, pair.path + suffix);
            clearWayFor(output, reportRoot);
            outcome = comparePair(first, second, output, run.format, plan, budget);
        } catch (...) {
            outcome = PairOutcome{};
            outcome.error = describeError(std::current_exception());
        }
        gate.leave(need);
        finishPair(k, pairJson(pair, outcome.verdict(), first, second, &outcome, plan));
        return true;
    };
    // Whatever fails outside the comparison itself (memory for a header or a report line) makes
    // the pair an error and the run goes on; a pair that cannot even be reported so is trouble.
    std::atomic<bool> unreported{false};
    const auto guardedPairAt = [&](std::size_t k) {
        try {
            return comparePairAt(k);
        } catch (...) {
            const std::exception_ptr failure = std::current_exception();
            try {
                if (!finished(k)) {
                    PairOutcome outcome;
                    outcome.error = describeError(failure);
                    const FolderPair& pair = pairs[k];
                    finishPair(k, pairJson(pair, Verdict::error, pathUnder(baseline, pair.path),
                                           pathUnder(current, pair.path), &outcome, plan));
                }
            } catch (...) {
                unreported = true;
            }
            return true;
        }
    };

    // Pairs one after another on each thread free and take blocks of the same sizes: kept, they
    // are not mapped again (see keepFreedImageBlocks). Room for a few pairs' worth per thread,
    // within an eighth of the memory the run may use.
    keepFreedImageBlocks(
        static_cast<std::size_t>(std::min<Bytes>(Bytes{jobs} * (Bytes{64} << 20), budget / 8)));
    {
        const StopOnSignals stopOnSignals;
        // A report folder gets as many files as there are pairs: each listed once, not per file.
        const SweepEachFolderOnce sweepOnce;
        const auto work = [&] {
            // The pairs side by side keep the cores busy: each pair's work stays on its thread.
            std::optional<NoHelperThreads> alone;
            if (jobs > 1) {
                alone.emplace();
            }
            while (!stopRequested()) {
                const std::size_t k = next++;
                if (k >= pairs.size() || !guardedPairAt(k)) {
                    return;
                }
            }
        };
        std::vector<std::thread> threads;
        for (unsigned j = 1; j < jobs; ++j) {
            try {
                threads.emplace_back(work);
            } catch (const std::system_error&) {
                break;  // no more threads to be had: fewer pairs at once
            }
        }
        work();
        for (std::thread& thread : threads) {
            thread.join();
        }
    }

    FolderReport report;
    report.baseline = baseline;
    report.current = current;
    report.shard = run.shard;
    report.planned = pairs.size();
    report.version = kVersion;
    report.settings = settingsJson(plan, run.format);
    for (std::optional<Json>& result : results) {
        if (result) {
            report.pairs.push_back(std::move(*result));
        }
    }
    report.complete = report.pairs.size() == pairs.size();
    if (!run.quiet) {
        progress.finish(totals.pairs(), totals.failing(run.allowed));
    }
    if (!writeReport(report, run.report, name, err)) {
        return kExitTrouble;
    }
    if (!run.jsonl) {
        const std::string interrupted =
            report.complete
                ? std::string()
                : "interrupted: " + std::to_string(pairs.size() - totals.pairs()) + " not compared";
        out << terminalText(summary(totals, interrupted, pathUnder(run.report, kPageFile))) << '\n';
        outputLost = !out.flush();
    }
    if (outputLost) {
        return trouble("cannot write the result to standard output");
    }
    if (unreported) {
        return trouble("out of memory: some pairs could not be reported");
    }
    if (!report.complete) {
        return kExitInterrupted;
    }
    return totals.exitStatus(run.allowed);
}

int mergeFolderReports(const std::vector<std::string>& reports, const std::string& output,
                       const Allowances& allowed, const std::string& name, std::ostream& out,
                       std::ostream& err) {
    const auto trouble = [&](const std::string& text) { return troubleLine(err, name, text); };
    std::vector<FolderReport> read;
    std::vector<std::string> folders;  // where each report's pictures are
    for (const std::string& given : reports) {
        const bool folder = isFolder(given);
        const std::string file = folder ? pathUnder(given, kReportFile) : given;
        const std::optional<std::string> text = readWholeFile(file);
        if (!text) {
            return trouble("--merge-reports: cannot read " + file);
        }
        std::string error;
        std::optional<FolderReport> report = parseReport(*text, error);
        if (!report) {
            std::string message = "--merge-reports: not a report: " + file;
            message += ": ";
            message += error;
            return trouble(message);
        }
        read.push_back(std::move(*report));
        folders.push_back(folder ? given : pathText(nativePath(given).parent_path()));
    }
    std::string error;
    std::optional<FolderReport> merged = mergeReports(read, reports, error);
    if (!merged) {
        return trouble("--merge-reports: " + error);
    }
    // The merged folder keeps to the rules of a run's report folder: apart from the inputs.
    if (const std::string refusal = refuseReportFolder(merged->baseline, merged->current, output);
        !refusal.empty()) {
        return usageErrorLine(err, name, refusal);
    }
    // Merged into one of its own folders, that folder's report is one the merge reads: it stays
    // until the merged one replaces it.
    bool intoOwnFolder = false;
    for (const std::string& folder : folders) {
        std::error_code same;
        intoOwnFolder =
            intoOwnFolder || fs::equivalent(nativePath(folder), nativePath(output), same);
    }
    std::optional<ReportFolderLock> held;
    if (const std::string refusal = claimReportFolder(output, held, intoOwnFolder);
        !refusal.empty()) {
        return trouble(refusal);
    }
    // The difference files come along, so that the merged folder stands on its own. Each is read
    // where its report's own rule puts it, the pair's path and the suffix below the report's
    // folder, wherever that folder has moved since: never from a path the report names.
    const std::string root = absoluteText(output);
    std::map<std::string, std::size_t> origin;  // a pair's path: the report it is from
    for (std::size_t r = 0; r < read.size(); ++r) {
        for (const Json& pair : read[r].pairs) {
            origin[pairKey(pair)] = r;
        }
    }
    for (Json& pair : merged->pairs) {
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
            return trouble("--merge-reports: cannot read the difference file " + source);
        }
        try {
            clearWayFor(target, root);
            writeWholeFile(target, *bytes);
        } catch (...) {
            return trouble(describeError(std::current_exception()));
        }
        pair["output"] = target;
    }
    if (!writeReport(*merged, output, name, err)) {
        return kExitTrouble;
    }
    const Totals totals = merged->totals();
    out << terminalText(summary(
               totals, merged->complete ? std::string() : "incomplete: " + merged->incompleteText(),
               pathUnder(output, kPageFile)))
        << '\n';
    if (!out.flush()) {
        return trouble("cannot write the result to standard output");
    }
    if (!merged->complete) {
        // A shard that is not there, or did not finish, must not pass for a whole run.
        return trouble("--merge-reports: the merged report is incomplete");
    }
    return totals.exitStatus(allowed);
}

}  // namespace duoglance
