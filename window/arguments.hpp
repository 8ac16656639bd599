// What the window makes of its command line.
//
// The window opens files only by a drop. Before anything else, start-up answers the two
// information options (`--help`, `--version`) and ends, so that they work without a display and
// show no window. Every argument the toolkit leaves after taking its own (Qt's `-platform`,
// `-display`, ...) is reported in the status line rather than dropped without a word.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace duoglance {

class StatusBar;

// The status message shown when arguments are left over.
inline constexpr const char* kArgumentsNotOpened = "Drop the files here: arguments are not opened";

// When args (without the program path) hold "--help" or "-h", or "--version", before any "--":
// prints the help text or "NAME VERSION" to out and returns the exit code: 0, or 1 with a line
// on err when out cannot take the text. nullopt when neither option is there. programName is the
// name the program was started under, used in both texts.
std::optional<int> answerInformationOptions(const std::string& programName,
                                            const std::vector<std::string>& args, std::ostream& out,
                                            std::ostream& err);

// Writes kArgumentsNotOpened with showStatus when args (without the program path) is not empty.
void reportUnopenedArguments(StatusBar& bar, const std::vector<std::string>& args);

}  // namespace duoglance
