// duoglance-cli's folder mode: BASELINE_DIR CURRENT_DIR --output REPORT_DIR compares every pair
// of image files with the same relative path on several threads, writes each difference to that
// path under REPORT_DIR (the relative path with ".jpg", or ".png" with --diff-format png, added),
// and ends with REPORT_DIR/report.json and REPORT_DIR/index.html; and the merge of such reports.
//
// Each pair is compared exactly as the single pair's command line compares it with the same
// options (cli/compare_pair.hpp), with every figure measured. A pair starts only when the memory
// its headers say it needs fits beside the pairs in flight, so big images run fewer at a time
// instead of failing. The first SIGINT (SIGTERM, SIGHUP; Ctrl+C on Windows) starts no further
// pair: the pairs in flight finish, each file being written whole or not at all, and the report
// says it is incomplete. The result is an exit status of command_line.hpp, or kExitInterrupted.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "cli/compare_options.hpp"
#include "cli/folder_pairs.hpp"
#include "cli/folder_status.hpp"
#include "cli/report_files.hpp"
#include "front/comparison_settings.hpp"

namespace duoglance {

// A run that a signal stopped, after its report was written; main ends then as the signal would.
inline constexpr int kExitInterrupted = 130;

struct FolderRun {
    std::string baseline;
    std::string current;
    std::string report;  // the report folder, made when missing
    unsigned jobs = 0;   // pairs at once; 0 for the cores the process may use
    bool quiet = false;  // no progress on standard error
    bool jsonl = false;  // one JSON line per pair on standard output as it ends
    bool errIsTerminal = false;
    Allowances allowed;
    std::optional<Shard> shard;
    DifferenceFormat format = DifferenceFormat::jpeg;
    ReportPassed passed = ReportPassed::list;  // what the report keeps of the pairs that passed
};

// The summary line or the --jsonl lines go to out, the progress to err. What stops the run
// before its end is thrown as UsageError or Trouble (cli/trouble.hpp), a failure of one pair
// is that pair's error.
int runFolders(const FolderRun& run, const ComparePlan& plan, std::ostream& out, std::ostream& err);

// The reports in the folders (or report.json files) given merged into the folder output: its
// report.json and index.html, a copy of every difference file the reports name and of the
// pictures (cli/report_files.hpp) the merged page shows that the reports' folders hold; the
// summary line goes to out. What stops the merge is thrown as UsageError or Trouble.
int mergeFolderReports(const std::vector<std::string>& reports, const std::string& output,
                       const Allowances& allowed, std::ostream& out,
                       ReportPassed passed = ReportPassed::list);

}  // namespace duoglance
