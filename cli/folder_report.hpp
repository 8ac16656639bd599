// The report of a folder comparison, REPORT_DIR/report.json: one object per pair, the totals,
// and whether every planned pair is in it. Also the line --jsonl prints per pair and the merge of
// the reports of shards.
//
// A pair's object is "path" (relative, "/"-separated; a path that is not UTF-8 shows replacement
// characters there and comes whole as "pathBytes", its bytes from 0x80 up and "%" written as %XX)
// and "status" (a word of cli/folder_status.hpp's table), then for a compared pair (or a
// refused size mismatch) the fields of the single pair's --json object with "first", "second" and
// "output" as absolute paths, then "error": the text of an error, null otherwise. A missing or new
// file has "first" or "second" null and no figures. The report records what decides the pairs'
// results: the folders, the program's version and the settings, so that only reports of one run are
// merged. A pair with a current file that could be read ends in "currentFile": its size, time and
// hash (images/file_record.hpp), which accepting the report checks. See the README for the whole
// layout.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/compare_pair.hpp"
#include "cli/folder_pairs.hpp"
#include "cli/folder_status.hpp"
#include "cli/report_pictures.hpp"
#include "images/file_record.hpp"

namespace duoglance {

// The pair's path as its bytes: "pathBytes" decoded where there is one, else "path". Only for
// objects that pairJson made or parseReport took.
std::string pairKey(const nlohmann::ordered_json& pair);

// The settings that decide a pair's result, as the report records them.
nlohmann::ordered_json settingsJson(const ComparePlan& plan, DifferenceFormat format);

// The object of a compared pair (or a refused size mismatch).
nlohmann::ordered_json pairJson(const FolderPair& pair, const std::string& first,
                                const std::string& second, const PairOutcome& outcome,
                                const ComparePlan& plan);

// The object of a pair that was not compared: a missing or new file (first or second empty), or
// an error, whose text error is (ignored for the others). An error of a file that did not decode
// names its side, "baseline" or "current", in a last field kErrorSideKey; the error's text, as
// the single pair's command line has it, names the file alone.
nlohmann::ordered_json uncomparedPairJson(const FolderPair& pair, Verdict verdict,
                                          const std::string& first, const std::string& second,
                                          const std::string& error,
                                          std::optional<PictureSide> errorSide = std::nullopt);

inline constexpr const char* kErrorSideKey = "errorSide";

// The pair's error as the page says it: for a file that did not decode, its side and its path
// below the compared folders ("current: failed to load ui/home.png - bad IHDR"); any other error
// as its "error" has it; empty for a pair without one.
std::string pairErrorText(const nlohmann::ordered_json& pair);

// The pair's object with "currentFile" added at its end: {"bytes": N, "modifiedNs": N, "xxh64":
// "16 hex digits"}. Nothing is added without a record.
void addCurrentFileRecord(nlohmann::ordered_json& pair, const std::optional<FileRecord>& record);

// The record a pair's object holds (parseReport has checked its form); empty without one.
std::optional<FileRecord> currentFileRecord(const nlohmann::ordered_json& pair);

inline constexpr std::size_t kListedShards = 20;

// A JSON value's destructor may ask for memory to take deep values apart; the settings are
// three levels deep at most.
// NOLINTNEXTLINE(bugprone-exception-escape)
struct FolderReport {
    bool complete = true;  // every planned pair is in pairs
    std::string baseline;  // the input folders, absolute
    std::string current;
    std::optional<Shard> shard;  // the shard this run took; none for a whole run or a full merge
    // Of a merge of shards: the first kListedShards of those not given, and how many there are.
    std::vector<Shard> missingShards;
    std::size_t missingShardCount = 0;
    std::size_t planned = 0;                    // the pairs the run set out to compare
    std::string version;                        // of the program that ran the comparisons
    nlohmann::ordered_json settings;            // settingsJson of the run
    std::vector<nlohmann::ordered_json> pairs;  // in byte order of their paths

    Totals totals() const;
    DifferenceFormat format() const;  // of the difference files, from the settings

    // Why the report is incomplete ("shard 2/3 missing", "3 not compared"); empty when complete.
    std::string incompleteText() const;
};

nlohmann::ordered_json reportJson(const FolderReport& report);

// A report.json read back. Anything but what reportJson writes is refused with Trouble
// (cli/trouble.hpp) naming file and saying what does not fit: a field of another type, totals
// that do not count the pairs, a path that leads out of the folder, nesting deeper than a report
// has, a "currentFile" of another form. option begins each text: the option that read the report.
FolderReport parseReport(const std::string& text, const std::string& file,
                         std::string_view option = "--merge-reports");

// The reports of shards (or of any runs over distinct pairs) of one run as one: complete when
// every one is and, where they are shards, they are all the shards of one split. Reports that
// disagree on what decides the results (folders, version, settings) are Trouble naming the first
// difference, and so is a pair in two reports; names are the reports' names for that.
FolderReport mergeReports(const std::vector<FolderReport>& reports,
                          const std::vector<std::string>& names);

}  // namespace duoglance
