#include "front/path_split.hpp"

namespace duoglance {

namespace {

bool isSeparator(char c, PathStyle style) noexcept {
    return c == '/' || (style == PathStyle::windows && c == '\\');
}

// "C:a.png" names a.png in the current folder of drive C, which need not be the current folder.
bool isDriveRelative(std::string_view path, PathStyle style) noexcept {
    const auto letter = static_cast<unsigned char>(path.empty() ? 0 : path[0] | 0x20);
    return style == PathStyle::windows && path.size() >= 2 && path[1] == ':' && letter >= 'a' &&
           letter <= 'z';
}

}  // namespace

PathPieces splitPath(std::string_view path, PathStyle style) {
    PathPieces pieces;
    std::size_t start = 0;  // where the last component begins
    for (std::size_t i = path.size(); i-- > 0;) {
        if (isSeparator(path[i], style)) {
            // A separator at the very front is the root folder itself.
            pieces.dir = std::string(path.substr(0, i == 0 ? 1 : i));
            start = i + 1;
            break;
        }
    }
    // Without a separator the drive still is a folder of its own: "C:." is the current folder
    // of drive C, so that a name joined to it stays beside the file.
    if (start == 0 && isDriveRelative(path, style)) {
        pieces.dir = std::string(path.substr(0, 2)) + ".";
        start = 2;
    }
    const std::string_view component = path.substr(start);
    std::size_t dot = std::string_view::npos;
    for (std::size_t i = component.size(); i-- > 1;) {
        const bool last = start + i + 1 == path.size();
        if (component[i] == '.' && !last && component[i + 1] != '.') {
            dot = i;
            break;
        }
    }
    if (dot == std::string_view::npos) {
        pieces.name = std::string(component);
    } else {
        pieces.name = std::string(component.substr(0, dot));
        pieces.ext = std::string(component.substr(dot));
    }
    return pieces;
}

std::string fileName(std::string_view path, PathStyle style) {
    PathPieces pieces = splitPath(path, style);
    return pieces.name + pieces.ext;
}

std::string joinPath(std::string_view dir, std::string_view leaf, PathStyle style) {
    if (dir.empty()) {
        return std::string(leaf);
    }
    std::string joined(dir);
    if (!isSeparator(joined.back(), style)) {
        joined += style == PathStyle::windows ? '\\' : '/';
    }
    joined += leaf;
    return joined;
}

std::string outputPathFor(std::string_view first, std::string_view second, PathStyle style) {
    const PathPieces a = splitPath(first, style);
    const PathPieces b = splitPath(second, style);
    return joinPath(a.dir, "diff-" + a.name + "." + b.name + ".jpg", style);
}

std::string lowerAscii(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lowered;
}

std::string selectionTextOf(std::string_view programPath, PathStyle style) {
    return lowerAscii(splitPath(programPath, style).name);
}

}  // namespace duoglance
