#include <csignal>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "front/path_split.hpp"
#include "images/error.hpp"
#include "images/scratch_file.hpp"
#include "toolkit/application.hpp"
#include "window/arguments.hpp"
#include "window/main_window.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace duoglance {

namespace {

// The path the program was started under. On Linux and macOS that is argv[0], so that a copy or
// a link under another name picks its own method; Windows reports the program file itself.
std::string ownProgramPath(int argc, char** argv) {
#ifdef _WIN32
    (void)argc;
    (void)argv;
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length < buffer.size()) {
            buffer.resize(length);
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    const int bytes = WideCharToMultiByte(
        CP_UTF8, 0, buffer.data(), static_cast<int>(buffer.size()), nullptr, 0, nullptr, nullptr);
    std::string path(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, buffer.data(), static_cast<int>(buffer.size()), path.data(),
                        bytes, nullptr, nullptr);
    return path;
#else
    return argc > 0 && argv[0] != nullptr ? std::string(argv[0]) : std::string("duoglance");
#endif
}

std::vector<std::string> argumentsOf(int argc, char** argv) {
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

}  // namespace

void prepareProcess() noexcept {
#ifdef SIGXFSZ
    // Past a file-size limit a write must fail with an error we report, not end the process.
    // Should it fail, a write past the limit still ends the process: nothing to add then.
    (void)std::signal(SIGXFSZ, SIG_IGN);
#endif
    // Ended by SIGTERM or SIGHUP (a logout) while the difference file is written, the program
    // leaves no scratch file.
    removeScratchFilesOnSignals();
}

int runDuoglance(int argc, char** argv) {
    prepareProcess();
    try {
        const std::string ownPath = ownProgramPath(argc, argv);
        const std::string selection = selectionTextOf(ownPath);
        if (const auto exitCode = answerInformationOptions(
                splitPath(ownPath).name, argumentsOf(argc, argv), std::cout, std::cerr)) {
            return *exitCode;
        }
        toolkit::routeStartupFailures();
        // Takes Qt's own options out of argc and argv.
        toolkit::Application application(argc, argv);
        toolkit::setDesktopEntry(DUOGLANCE_DESKTOP_ID);
        MainWindow window(selection);
        reportUnopenedArguments(window, argumentsOf(argc, argv));
        window.show();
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
