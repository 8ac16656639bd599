// duoglance.exe: the arguments come as UTF-16 (wmain) and go on as UTF-8, as on every system.
//
// The window is a program of the GUI subsystem, which Windows starts with no console. For
// --help and --version it takes its parent's console (cmd, PowerShell) for whichever of its
// standard output and error the starting program gave no file or pipe, and writes there as the
// command line does (cli/console_win32.hpp: UTF-16 to a console, the Linux build's bytes to a
// file or a pipe). A start from Explorer has no parent console: nothing shows, none opens.
// A start with one file may be one of several that "Open with" makes (window/open_with.hpp).
#include <windows.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/console_win32.hpp"
#include "images/native_path.hpp"
#include "window/main_window.hpp"
#include "window/open_with.hpp"

namespace {

// Whether the arguments hold an information option before any "--", as
// answerInformationOptions (window/arguments.hpp) reads them.
bool asksInformation(const std::vector<std::string>& texts) {
    for (std::size_t k = 1; k < texts.size(); ++k) {
        if (texts[k] == "--") {
            return false;
        }
        if (texts[k] == "--help" || texts[k] == "-h" || texts[k] == "--version") {
            return true;
        }
    }
    return false;
}

// A handle the starting program gave for a standard stream: a file, a pipe or a console.
bool given(HANDLE handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

void takeParentConsole() {
    const bool outGiven = given(GetStdHandle(STD_OUTPUT_HANDLE));
    const bool errGiven = given(GetStdHandle(STD_ERROR_HANDLE));
    if ((outGiven && errGiven) || !AttachConsole(ATTACH_PARENT_PROCESS)) {
        return;
    }
    // The process ends right after the answer, which closes this handle.
    const HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) {
        return;
    }
    if (!outGiven) {
        SetStdHandle(STD_OUTPUT_HANDLE, console);
    }
    if (!errGiven) {
        SetStdHandle(STD_ERROR_HANDLE, console);
    }
}

int runWithArguments(std::vector<std::string>& texts) {
    std::vector<char*> args;
    args.reserve(texts.size() + 1);
    for (std::string& text : texts) {
        args.push_back(text.data());
    }
    args.push_back(nullptr);
    return duoglance::runDuoglance(static_cast<int>(texts.size()), args.data());
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> texts;
    texts.reserve(static_cast<std::size_t>(argc));
    for (int k = 0; k < argc; ++k) {
        texts.push_back(duoglance::utf8Text(argv[k]));
    }
    if (!asksInformation(texts)) {
        // One file, as "Open with" passes each of the selected ones (window/open_with.hpp).
        if (texts.size() == 2 && !texts[1].starts_with('-') &&
            duoglance::handedToGatheringWindow(texts[1])) {
            return 0;  // the window of an earlier start compares the file
        }
        return runWithArguments(texts);
    }
    takeParentConsole();
    duoglance::ConsoleBuffer outBuffer(STD_OUTPUT_HANDLE);
    duoglance::ConsoleBuffer errBuffer(STD_ERROR_HANDLE);
    std::streambuf* const outBefore = std::cout.rdbuf(&outBuffer);
    std::streambuf* const errBefore = std::cerr.rdbuf(&errBuffer);
    const int status = runWithArguments(texts);
    std::cout.flush();
    std::cerr.flush();
    std::cout.rdbuf(outBefore);
    std::cerr.rdbuf(errBefore);
    return status;
}
