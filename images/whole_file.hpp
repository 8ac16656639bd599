// Whole files of bytes, read and written the way the image files are: reading opens regular files
// only, and a write never leaves a half-written file under the target's name (the bytes go to a
// new file beside it, which replaces it once every byte is written and the file closed; see
// image_file.hpp). For the files that go with the images: a folder comparison's report and page,
// the difference files a merge of reports copies, the inputs' copies a report folder keeps.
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

enum class Placement {
    linked,  // a hard link: no disk taken
    copied,  // the file system has no hard link there (another device, FAT): a copy
};

// The content of the regular file at source (links followed to the file they lead to) put at
// target: a hard link of that file where the file system allows, else a copy written as
// writeWholeFile writes. Never a symbolic link: a link at target is replaced by the file, not
// followed. A file at target that already is source's file stays; any other file or link there
// is replaced, a folder there stays and fails the placement. Either way no half file is left
// at target: a hard link is made whole in one step, a copy beside it and renamed. Throws
// IOError "Failed to read " + source, or WriteError "Failed to write " + target with the reason.
Placement placeFileAt(const std::string& source, const std::string& target);

}  // namespace duoglance
