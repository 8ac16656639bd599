// Splitting a path into folder, name and extension, and the names made from the pieces.
//
// The split scans back from the end of the path to the last separator. On Windows both "\" and
// "/" separate; elsewhere only "/" does, since a backslash is an ordinary character in a file
// name there and splitting at it would send the difference file into another folder. A
// drive-relative Windows name without a separator ("C:a.png", a.png in the current folder of
// drive C) has the folder "C:.", so that the difference file goes beside it and its name is
// a.png. The style is a parameter so that both rules can be exercised on any system.
#pragma once

#include <string>
#include <string_view>

namespace duoglance {

enum class PathStyle {
    posix,    // "/" separates
    windows,  // "\" and "/" separate; joins use "\"
};

#ifdef _WIN32
inline constexpr PathStyle kNativePathStyle = PathStyle::windows;
#else
inline constexpr PathStyle kNativePathStyle = PathStyle::posix;
#endif

struct PathPieces {
    std::string dir;   // the folder, without a trailing separator ("/" for a file in the root,
                       // "C:." for "C:a.png")
    std::string name;  // the last component without its extension
    std::string ext;   // the extension with its dot, or empty
};

// The pieces of path. The extension dot is the last dot of the last component that is neither
// the component's first character nor the path's last one, and is not followed by another dot:
// "a.b.png" is a.b + .png, ".png" has no extension, "a.png." is a + .png.
PathPieces splitPath(std::string_view path, PathStyle style = kNativePathStyle);

// The last component of path: name followed by ext.
std::string fileName(std::string_view path, PathStyle style = kNativePathStyle);

// leaf inside folder dir, with exactly one separator between them; leaf alone when dir is empty.
std::string joinPath(std::string_view dir, std::string_view leaf,
                     PathStyle style = kNativePathStyle);

// The difference file for a pair: "diff-" + first name + "." + second name + ".jpg" in the first
// file's folder, whatever folder the second file is in.
std::string outputPathFor(std::string_view first, std::string_view second,
                          PathStyle style = kNativePathStyle);

// ASCII letters A to Z become a to z; every other byte stays as it is.
std::string lowerAscii(std::string_view text);

// The text that picks the resampling method: the program's own file name without folder and
// last extension, lower-cased in ASCII.
std::string selectionTextOf(std::string_view programPath, PathStyle style = kNativePathStyle);

}  // namespace duoglance
