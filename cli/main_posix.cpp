#include <unistd.h>

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "cli/command_line.hpp"
#include "cli/stop_request.hpp"
#include "images/scratch_file.hpp"

int main(int argc, char** argv) {
#ifdef SIGXFSZ
    // Past a file-size limit a write must fail with an error we report, not end the process.
    // Should it fail, a write past the limit still ends the process: nothing to add then.
    (void)std::signal(SIGXFSZ, SIG_IGN);
#endif
    // A reader that went away (`| head`) makes the write fail, as a closed stdout does: a folder
    // run then finishes its pairs and its report and ends with status 2, instead of dying
    // half-way with difference files and no report.
    (void)std::signal(SIGPIPE, SIG_IGN);
    // Interrupted while the difference file is written, the program leaves no scratch file.
    duoglance::removeScratchFilesOnSignals();
    const std::vector<std::string> args(argv, argv + argc);
    const int status =
        duoglance::runCommandLine(args, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1);
    // A folder comparison stopped by a signal has written its report: now it ends by that signal.
    std::cout.flush();
    duoglance::endAsStopSignalWould();
    return status;
}
