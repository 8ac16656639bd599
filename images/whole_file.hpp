// Whole files of bytes, read and written the way the image files are: reading opens regular files
// only, and a write never leaves a half-written file under the target's name (the bytes go to a
// new file beside it, which replaces it once every byte is written and the file closed; see
// image_file.hpp). For the files that go with the images: a folder comparison's report and page,
// the difference files a merge of reports copies.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace duoglance {

enum class LinkAtPath {
    follow,  // a symbolic link at path is read through
    refuse,  // a symbolic link at path (the last part of it) is not opened at all
};

// The bytes of the regular file at path (UTF-8, native_path.hpp), or empty when it cannot be
// opened or read.
std::optional<std::string> readWholeFile(const std::string& path,
                                         LinkAtPath link = LinkAtPath::follow);

// Puts bytes into the file at path, replacing an existing file only once all of them are written.
// Throws IOError "Failed to write " + path; the file at path is then as it was.
void writeWholeFile(const std::string& path, std::string_view bytes);

}  // namespace duoglance
