/*
 * Asks Windows for the running program's file path in UTF-16 and converts it to UTF-8; the command
 * line is not used.
 */
#include <windows.h>

#include "toolkit/program_path.hpp"

namespace duoglance::toolkit {

std::string ownProgramPath(int, char**) {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        // A path that does not fit is cut off and the returned length equals the buffer size, so
        // only a smaller length is a whole path; otherwise 260 characters become 520, and so on.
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
}

}  // namespace duoglance::toolkit
