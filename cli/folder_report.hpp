// The report of a folder comparison, REPORT_DIR/report.json: one object per pair, the totals,
// and whether every planned pair is in it. Also the line --jsonl prints per pair, the exit
// status a report gives, and the merge of the reports of shards.
//
// A pair's object is "path" (relative, "/"-separated) and "status" ("passed", "failed",
// "missing", "new", "error"), then for a compared pair (or a refused size mismatch) the fields of
// the single pair's --json object with "first", "second" and "output" as absolute paths, then
// "error": the text of an error, null otherwise. A missing or new file has "first" or "second"
// null and no figures. See the README for the whole layout.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/compare_pair.hpp"
#include "cli/folder_pairs.hpp"

namespace duoglance {

enum class Verdict { passed, failed, missing, added, error };

// "passed", "failed", "missing", "new", "error".
std::string_view verdictName(Verdict verdict);
std::optional<Verdict> verdictNamed(std::string_view name);

// The verdict of a compared pair: passed, failed (a gate, or a refused size mismatch) or error.
Verdict verdictOf(const PairOutcome& outcome);

struct Totals {
    std::size_t passed = 0;
    std::size_t failed = 0;
    std::size_t missing = 0;
    std::size_t added = 0;
    std::size_t error = 0;

    void count(Verdict verdict);
    std::size_t pairs() const { return passed + failed + missing + added + error; }
};

// What ends the run: 2 when a pair could not be compared, 1 when one failed or a file is missing
// or new (unless allowed), 0 otherwise.
int exitStatusOf(const Totals& totals, bool allowNew, bool allowMissing);

// The object of one pair. outcome is null for a missing or new file.
nlohmann::ordered_json pairJson(const FolderPair& pair, Verdict verdict, const std::string& first,
                                const std::string& second, const PairOutcome* outcome,
                                const ComparePlan& plan);

struct FolderReport {
    bool complete = true;  // every planned pair is in pairs
    std::string baseline;  // the input folders, absolute; empty when merged reports disagree
    std::string current;
    std::optional<Shard> shard;  // the shard this run took; none for a whole run or a full merge
    std::size_t planned = 0;     // the pairs the run set out to compare
    std::vector<nlohmann::ordered_json> pairs;  // in byte order of their paths

    Totals totals() const;
};

nlohmann::ordered_json reportJson(const FolderReport& report);

// A report.json read back; the error says what does not fit.
std::optional<FolderReport> parseReport(const std::string& text, std::string& error);

// The reports of shards (or of any runs over distinct pairs) as one: complete when every one is
// and, where they are shards, they are all the shards of one split. A pair in two reports is an
// error (the text names it).
std::optional<FolderReport> mergeReports(const std::vector<FolderReport>& reports,
                                         const std::vector<std::string>& names, std::string& error);

}  // namespace duoglance
