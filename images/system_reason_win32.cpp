/*
 * Captures the calling thread's last Windows error code and, separately, turns such codes into
 * words. A code found in a small table becomes an errno value worded by cLibraryWords; the rest go
 * to FormatMessageW, whose text is trimmed and passed through utf8Text.
 */
#include <windows.h>

#include <cerrno>
#include <string>

#include "images/native_path.hpp"
#include "images/system_reason.hpp"

namespace duoglance::detail {

namespace {

struct WindowsCode {
    DWORD code;
    int errnoCode;
};

// The system's codes of the common reasons, as errno's: their words are then the same as on
// POSIX.
constexpr WindowsCode kCommonCodes[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT},   {ERROR_PATH_NOT_FOUND, ENOENT},
    {ERROR_INVALID_DRIVE, ENOENT},    {ERROR_BAD_NETPATH, ENOENT},
    {ERROR_ACCESS_DENIED, EACCES},    {ERROR_SHARING_VIOLATION, EACCES},
    {ERROR_LOCK_VIOLATION, EACCES},   {ERROR_DISK_FULL, ENOSPC},
    {ERROR_HANDLE_DISK_FULL, ENOSPC}, {ERROR_FILE_TOO_LARGE, EFBIG},
    {ERROR_WRITE_PROTECT, EROFS},     {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
    {ERROR_DIRECTORY, ENOTDIR},       {ERROR_FILE_EXISTS, EEXIST},
    {ERROR_ALREADY_EXISTS, EEXIST},   {ERROR_TOO_MANY_OPEN_FILES, EMFILE},
};

// The system's own words, without the line end it puts after them.
std::string formattedMessage(DWORD code) {
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in text, hence the
    // cast of &text and the LocalFree below. IGNORE_INSERTS leaves placeholders such as %1 alone,
    // as no arguments are passed.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text),
        0, nullptr);
    if (length == 0 || text == nullptr) {
        return "system error " + std::to_string(code);
    }
    std::wstring words(text, length);
    LocalFree(text);
    // Full stops and spaces go too: "Access denied.\r\n" would become "Access denied".
    while (!words.empty() && (words.back() == L'\n' || words.back() == L'\r' ||
                              words.back() == L'.' || words.back() == L' ')) {
        words.pop_back();
    }
    return utf8Text(words);
}

}  // namespace

SystemReason lastSystemReason() noexcept {
    // Call this straight after the failure, since a later system call may overwrite the code.
    return {SystemReason::From::system, GetLastError()};
}

std::string systemWords(unsigned long code) {
    for (const WindowsCode& common : kCommonCodes) {
        // For example, ERROR_SHARING_VIOLATION maps to EACCES and reads "Permission denied".
        if (common.code == code) {
            return cLibraryWords(common.errnoCode);
        }
    }
    return formattedMessage(code);
}

}  // namespace duoglance::detail
