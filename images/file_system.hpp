// The system calls behind file_access.cpp: one implementation per system, file_system_posix.cpp
// and file_system_win32.cpp, chosen by the build. Each function does one step of opening or
// replacing a file the way its system needs; what the steps add up to is file_access.hpp's. The
// scratch file and its move into place are scratch_file.hpp's. Paths are the system's own
// (native_path.hpp). Private to images/.
#pragma once

#include <filesystem>
#include <string>

#include "images/file_access.hpp"

namespace duoglance::detail {

// openRegularFile (file_access.hpp) is defined here too, per system.

// The file a write to path lands in, as writing into path would find it: a link is followed to
// the file it names, so that the link itself stays. Throws IOError (failWrite) for a link that
// leads nowhere this system can follow.
std::filesystem::path writtenFileOf(const std::string& path);

enum class InTheWay {
    nothing,      // no file of that name (or no such folder: creating the new file will fail)
    replaceable,  // a regular file this user may write into
    refused,      // a folder, a device, a pipe, a read-only file: it stays as it is
};
// reason: why, when refused.
InTheWay whatIsAt(const std::filesystem::path& target, SystemReason& reason);

// True when a and b name one file: through links, as hard links of each other, or (on Windows)
// in another letter case. False when either is missing.
bool isSameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// Before any byte is written: the new file takes what the system keeps with the old one and a
// rename would lose (on POSIX its mode, and its owner where this user may give it). false when
// that fails, lastSystemReason() then saying why.
bool takeOverAttributes(const std::filesystem::path& existing, std::FILE* replacement);

}  // namespace duoglance::detail
