// What the window makes of its command line.
//
// Before anything else, start-up answers the two information options (`--help`, `--version`)
// and ends, so that they work without a display and show no window. The arguments the toolkit
// leaves after taking its own (Qt's `-platform`, `-display`, ...) are files to compare, as a
// file manager passes them: they go through the drop's intake and run, refusals and all. An
// option left over (one the toolkit did not take, before any "--") compares nothing and is named
// in the status line rather than dropped without a word.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace duoglance {

class ComparisonRequest;
class StatusLineDisplay;

// The status message for an option left over, followed by the option.
inline constexpr const char* kUnknownOption = "Not an option of Duoglance:";

// When args (without the program path) hold "--help" or "-h", or "--version", before any "--":
// prints the help text or "NAME VERSION" to out and returns the exit code: 0, or 1 with a line
// on err when out cannot take the text. nullopt when neither option is there. programName is the
// name the program was started under, used in both texts.
std::optional<int> answerInformationOptions(const std::string& programName,
                                            const std::vector<std::string>& args, std::ostream& out,
                                            std::ostream& err);

// Hands args (without the program path, the toolkit's options taken out) to request.onDrop as
// the list of files, after a first "--"; does nothing for none. An argument that begins with
// '-' before any "--" is an option left over: kUnknownOption and the option with showStatus,
// and nothing compared. Throws what the run throws (see ComparisonRequest).
void openArguments(StatusLineDisplay& display, ComparisonRequest& request,
                   const std::vector<std::string>& args);

}  // namespace duoglance
