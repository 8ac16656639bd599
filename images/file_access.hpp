// Files as the image code reads and writes them.
//
// Reading opens regular files only: a named pipe, a device or a directory is refused before a
// byte is read, so that a drop can never block on a file without an end. Writing never leaves a
// half-written file under the target's name: the bytes go to a new file beside the target, which
// replaces it only once every byte is written and the file closed. Private to images/.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "images/system_reason.hpp"

namespace duoglance::detail {

struct FileClose {
    // Only files opened for reading are closed here: a failed close loses nothing.
    void operator()(std::FILE* file) const noexcept { (void)std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileClose>;

// path (UTF-8, see native_path.hpp) opened for reading when it is a regular file; null otherwise
// (missing, unreadable, a pipe, a device, a folder; on Windows also NUL, CON and the like, in
// any folder and with any extension; a symbolic link when followLink is false). The check is
// made on the opened file, so it cannot be swapped in between.
File openRegularFile(const std::string& path, bool followLink = true);

// Throws WriteError "Failed to write the image to " + path, with reason's words.
[[noreturn]] void failWrite(const std::string& path, SystemReason reason = {});

// The text of the IOError for a write that would replace one of its inputs, before the path.
inline constexpr const char* kReplacesInputMessage =
    "The difference file would replace an input file: ";

// True when path is, or leads to, one of inputs: the same file by another name, through a
// symbolic link, or a hard link of it.
bool landsOnAnyOf(const std::string& path, const std::vector<std::string>& inputs);

// Throws IOError kReplacesInputMessage + path when landsOnAnyOf(path, inputs).
void refuseReplacing(const std::string& path, const std::vector<std::string>& inputs);

// Puts bytes into the file at path, replacing what is there only when all of them are written.
// A link at path is followed and stays a link; the new file keeps the old one's mode. A file this
// user may not write, or anything but a regular file, stays as it is. Throws WriteError
// (failWrite), and IOError kReplacesInputMessage + path, before any file is made, when the write
// would land on one of inputs. Scratch files of the same target that an earlier writer left behind
// (killed by SIGKILL) are removed first.
void writeReplacing(const std::string& path, const std::vector<std::uint8_t>& bytes,
                    const std::vector<std::string>& inputs);

// Fills the scratch file with bytes, in as many writes as it likes; false, with the first
// failure's reason in reason, when one failed. What it throws leaves no file behind.
using FileFill = std::function<bool(std::FILE* file, SystemReason& reason)>;

// writeReplacing for bytes that fill makes as it goes, never all held at once.
void writeReplacingWith(const std::string& path, const std::vector<std::string>& inputs,
                        const FileFill& fill);

}  // namespace duoglance::detail
