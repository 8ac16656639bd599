// duoglance-cli: the window's comparison for scripts and CI.
//
//   duoglance-cli [--method M] [--output PATH] [--json] [--report] [figure options] [gates]
//                 FIRST SECOND
//
// The same refusals with the same texts as a drop on the window, the same run and the same
// difference file beside FIRST (JPEG, quality 95), with each file decoded once. Exit status as
// cmp and diff have it: 0 compared (and every gate kept), 1 compared but a gate failed (or the
// sizes differ under --size-mismatch fail), 2 trouble (usage, a refusal, a failure; the text is
// on err). The options are cli/compare_options.hpp's, one pair's run cli/compare_pair.hpp's.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace duoglance {

inline constexpr int kExitSimilar = 0;
inline constexpr int kExitBelowMinimum = 1;  // a gate failed
inline constexpr int kExitTrouble = 2;

// args[0] is the name the program was started under; its file name picks the default method.
// errIsTerminal: err goes to a terminal, where a folder comparison's progress is one line kept up
// to date in place.
int runCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   bool errIsTerminal = false);

}  // namespace duoglance
