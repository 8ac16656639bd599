// duoglance-cli --accept REPORT_DIR: what a folder comparison's report found made the baseline.
//
// The report (REPORT_DIR/report.json, or a report.json file given as it is) names the baseline
// and current folders. For each pair the report lists, in its order, and that --only lets through:
// a failed pair's current file replaces the baseline file, a new pair's current file joins the
// baseline (its folders made), and with acceptMissing a missing pair's baseline file is removed.
// Passed pairs and pairs in error stay as they are (an error pair was never compared: nothing
// says its current file is the one to keep); each error and each missing pair left is a line.
//
// Nothing is done that the report does not vouch for: the current file must still be the one the
// report recorded (size, time and hash, images/file_record.hpp), the baseline side as the report
// saw it (there for a failed or missing pair, absent for a new one), and every path, links
// resolved, inside its folder. A pair that fails a check, or whose write fails, is refused: one
// line on err, the baseline file as it was, the other pairs still done. Each write goes to a file
// beside the target and is renamed over it once whole (images/whole_file.hpp).
//
// The result is kExitSimilar when everything asked for was done (or, with dryRun, would be),
// kExitTrouble on any refusal. A report that cannot be read or used as a whole (not a report, an
// interrupted run's without force, a baseline folder that is gone, a pattern that matches no pair)
// is thrown as Trouble or UsageError (cli/trouble.hpp) before anything changes.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace duoglance {

struct AcceptRequest {
    std::string report;             // REPORT_DIR, or its report.json
    std::vector<std::string> only;  // cli/path_pattern.hpp's patterns; none for every pair
    bool acceptMissing = false;     // remove the baseline files of missing pairs
    bool dryRun = false;            // say what would change and change nothing
    bool force = false;             // take a report whose "complete" is false
};

// One line per change (or, with dryRun, per change that would be made) and per pair left as it
// is go to out, then the summary; one line per refusal to err, after program's name.
int acceptReport(const AcceptRequest& request, const std::string& program, std::ostream& out,
                 std::ostream& err);

}  // namespace duoglance
