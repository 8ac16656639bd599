// duoglance-cli.exe: UTF-16 arguments in, UTF-8 inside, the console or the redirection out.
#include <windows.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/command_line.hpp"
#include "cli/console_win32.hpp"
#include "cli/stop_request.hpp"
#include "images/native_path.hpp"

namespace {

// The program's own file, as the system reports it: a copy renamed for a method picks it,
// whatever the starting program put first on the command line.
std::wstring ownPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);  // cut short: try again with room to spare
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    args.reserve(static_cast<std::size_t>(argc));
    for (int k = 0; k < argc; ++k) {
        args.push_back(duoglance::utf8Text(argv[k]));
    }
    if (const std::wstring own = ownPath(); !own.empty() && !args.empty()) {
        args[0] = duoglance::utf8Text(own);
    }
    duoglance::ConsoleBuffer outBuffer(STD_OUTPUT_HANDLE);
    duoglance::ConsoleBuffer errBuffer(STD_ERROR_HANDLE);
    std::ostream out(&outBuffer);
    std::ostream err(&errBuffer);
    err << std::unitbuf;
    DWORD mode = 0;
    const bool errIsConsole = GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
    const int status = duoglance::runCommandLine(args, out, err, errIsConsole);
    out.flush();
    err.flush();
    duoglance::endAsStopSignalWould();
    return status;
}
