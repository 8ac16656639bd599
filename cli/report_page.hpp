// REPORT_DIR/index.html: a folder comparison's report as one static page, for a browser opened on
// the file. Nothing is fetched from elsewhere: the style and the filter by status are inline, and
// the images are the difference files and the report folder's pictures of the inputs
// (cli/report_files.hpp), linked by paths relative to the report folder (so the page keeps
// working when the folder is moved or copied alone) and scaled by the style into thumbnails; a
// click opens one at full size. The pairs
// come failures first, in the order of cli/folder_status.hpp, each in path order. Only files
// that exist when the page is made are shown; in place of any other the page says it is absent.
#pragma once

#include <string>

#include "cli/folder_report.hpp"
#include "cli/report_files.hpp"

namespace duoglance {

// The page for report, to be written into reportDir; passed says what it shows of the pairs that
// passed (cli/report_files.hpp).
std::string reportPage(const FolderReport& report, const std::string& reportDir,
                       ReportPassed passed = ReportPassed::list);

// text with &, <, >, " and ' escaped for HTML.
std::string htmlText(std::string_view text);

// The URL of target (absolute) from the folder base (absolute): a relative path with every byte
// but letters, digits, "-._~" and "/" percent-encoded, or a file: URL where no relative path
// leads there (another drive).
std::string relativeUrl(const std::string& target, const std::string& base);

}  // namespace duoglance
