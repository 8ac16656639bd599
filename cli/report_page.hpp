// REPORT_DIR/index.html: a folder comparison's report as one static page where a change is
// reviewed, for a browser opened on the file or on a copy of the report folder anywhere.
// Nothing is fetched from elsewhere (a Content-Security-Policy says so to the browser): the style
// and the script are inline (cli/report_page.css and .js, built in), and every picture is a file
// below the report folder, at the places of cli/report_pictures.hpp, linked by a relative path.
// The header names the run, its rules and its totals; the list comes failures first, in the
// order of cli/folder_status.hpp, each in path order, each with why it failed in words, its
// figures and thumbnails; passed pairs in one collapsed line. Without script that is the whole
// page; the script adds the filter, the search and a view of one pair (#pair=PATH) with the
// modes Diff, Slide, 2-up, Blend and Toggle, zoom and pan, and boxes on the changed regions.
// Only files that exist when the page is made are shown; in place of any other the page says it
// is absent. Names and errors are text on the page, never markup or script.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "cli/folder_report.hpp"
#include "cli/report_files.hpp"

namespace duoglance {

struct PageRun {
    std::chrono::system_clock::time_point started;  // when the comparisons began
    double seconds = -1;                            // how long the run took; below 0 unknown
};

struct PageOptions {
    ReportPassed passed = ReportPassed::list;  // what the page shows of the passed pairs
    std::optional<PageRun> ran{};              // none where it is not known (a merge of reports)
};

// The page for report, to be written into reportDir.
std::string reportPage(const FolderReport& report, const std::string& reportDir,
                       const PageOptions& options = {});

// text with &, <, >, " and ' escaped for HTML.
std::string htmlText(std::string_view text);

// The URL of target (absolute) from the folder base (absolute): a relative path with every byte
// but letters, digits, "-._~" and "/" percent-encoded, or a file: URL where no relative path
// leads there (another drive).
std::string relativeUrl(const std::string& target, const std::string& base);

}  // namespace duoglance
