// The command line run inside the test process, its two streams caught.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "cli/command_line.hpp"

namespace duoglance::test {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// args without the program's name, which program gives (it picks the default method).
inline Outcome runCli(std::vector<std::string> args, const std::string& program = "duoglance-cli") {
    args.insert(args.begin(), program);
    std::ostringstream out, err;
    Outcome run;
    run.status = runCommandLine(args, out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

}  // namespace duoglance::test
