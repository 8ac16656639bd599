#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "errors/error.hpp"
#include "front/path_split.hpp"
#include "images/scratch_file.hpp"
#include "toolkit/application.hpp"
#include "toolkit/error_box.hpp"
#include "toolkit/frame.hpp"
#include "toolkit/program_path.hpp"
#include "window/arguments.hpp"
#include "window/main_window.hpp"
#include "window/process.hpp"

namespace duoglance {

namespace {

std::vector<std::string> argumentsOf(int argc, char** argv) {
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

}  // namespace

void prepareProcess() noexcept {
    ignoreFileSizeSignal();
    // Ended by SIGTERM or SIGHUP (a logout) while the difference file is written, the program
    // leaves no scratch file.
    removeScratchFilesOnSignals();
}

int runDuoglance(int argc, char** argv) {
    prepareProcess();
    try {
        const std::string ownPath = toolkit::ownProgramPath(argc, argv);
        const std::string selection = selectionTextOf(ownPath);
        if (const auto exitCode = answerInformationOptions(
                splitPath(ownPath).name, argumentsOf(argc, argv), std::cout, std::cerr)) {
            return *exitCode;
        }
        toolkit::routeStartupFailures();
        // The platform takes its own options (Qt's -platform, -display...) out of argc and argv.
        toolkit::Application application(argc, argv);
        toolkit::setDesktopEntry(DUOGLANCE_DESKTOP_ID);
        MainWindow window(selection);
        window.show();
        // As a drop runs: an error of the run goes to the error box, and the program goes on.
        toolkit::guarded(&window.frame(),
                         [&] { openArguments(window, window.request(), argumentsOf(argc, argv)); });
        toolkit::restoreMessageHandling();
        return application.runMessageLoop();
    } catch (...) {
        const ErrorReport report = reportOf(std::current_exception());
        std::cerr << "Error: unhandled exception: " << report.message << " [" << report.kind << "]"
                  << std::endl;
        return 1;
    }
}

}  // namespace duoglance
