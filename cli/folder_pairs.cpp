#include "cli/folder_pairs.hpp"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "cli/trouble.hpp"
#include "front/input_formats.hpp"
#include "front/path_split.hpp"
#include "images/error.hpp"
#include "images/native_path.hpp"

namespace duoglance {

namespace fs = std::filesystem;

namespace {

std::string relativeText(const fs::path& path) {
    std::string text = pathText(path);
    if constexpr (kNativePathStyle == PathStyle::windows) {
        std::replace(text.begin(), text.end(), '\\', '/');
    }
    return text;
}

// True when inner is outer or lies below it; both already resolved.
bool isWithin(const fs::path& inner, const fs::path& outer) {
    // The result is "." for equal paths, starts with ".." when inner lies outside, and is empty
    // when no relative path exists, as between two drives. Comparing the whole first component
    // keeps a folder named "..a" from counting as outside.
    const fs::path relative = inner.lexically_relative(outer);
    return !relative.empty() && *relative.begin() != "..";
}

// The same, with the folders told apart as the system does (device and inode, volume and file
// number), not by their names: a bind mount or a second name of outer counts as outer. inner
// need not exist; its nearest folder that does is where the look upwards starts.
bool isWithinByIdentity(const fs::path& inner, const fs::path& outer) {
    if (isWithin(inner, outer)) {
        return true;
    }
    std::error_code error;
    if (!fs::is_directory(outer, error)) {
        return false;
    }
    for (fs::path folder = inner;; folder = folder.parent_path()) {
        if (fs::equivalent(folder, outer, error)) {
            return true;
        }
        if (!folder.has_relative_path()) {
            return false;
        }
    }
}

// Why Windows cannot open a file by this one name; empty when it can.
std::string_view windowsNameReason(std::string_view name) {
    for (const char c : name) {
        if (static_cast<unsigned char>(c) < 0x20) {
            return "control character in the name";
        }
        if (std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) {
            return "reserved character in the name";
        }
    }
    if (name.ends_with('.') || name.ends_with(' ')) {
        return "name ends in a dot or a space";
    }
    // A device answers to its name with any extension, and with blanks before the first dot.
    std::string stem = lowerAscii(name.substr(0, name.find('.')));
    stem.erase(stem.find_last_not_of(' ') + 1);
    constexpr std::string_view kDevices[] = {"con", "prn", "aux", "nul", "conin$", "conout$"};
    // The ports go by a digit 1 to 9 or by a superscript one, two or three.
    constexpr std::string_view kPortNumbers[] = {"1", "2", "3", "4",      "5",      "6",
                                                 "7", "8", "9", "\u00b9", "\u00b2", "\u00b3"};
    const auto among = [](const auto& names, std::string_view text) {
        return std::find(std::begin(names), std::end(names), text) != std::end(names);
    };
    const bool port = (stem.starts_with("com") || stem.starts_with("lpt")) &&
                      among(kPortNumbers, std::string_view(stem).substr(3));
    return port || among(kDevices, stem) ? "reserved device name" : "";
}

// The name entry has in the folder it was listed in. A name with a drive ("a:b.png") or a
// backslash ("a\b.png"), both fine on Linux and so shown by Wine, does not survive folder / name:
// the join takes it for a path of its own on that drive, or for more folders. The entry's text
// after the folder's, or all of it where the join put a drive in the folder's place, is the name.
std::string listedName(const fs::path& entry, const fs::path& folder) {
    fs::path::string_type prefix = folder.native();
    if (!prefix.empty() && prefix.back() != '/' && prefix.back() != fs::path::preferred_separator) {
        prefix += fs::path::preferred_separator;
    }
    const fs::path::string_type& text = entry.native();
    return pathText(text.starts_with(prefix) ? fs::path(text.substr(prefix.size())) : entry);
}

// weakly_canonical resolves links in the part of the path that exists and only normalizes the
// rest, so a folder still to be made can be asked about. If resolving fails, the absolute path is
// normalized as text, with links left in.
fs::path resolved(const std::string& text) {
    std::error_code error;
    fs::path path = fs::weakly_canonical(fs::absolute(nativePath(text)), error);
    if (error) {
        path = fs::absolute(nativePath(text), error).lexically_normal();
    }
    return path;
}

std::vector<std::string> listTree(const std::string& root) {
    const fs::path top = nativePath(root);
    const fs::path resolvedTop = fs::canonical(top);
    std::vector<std::string> files;
    std::vector<fs::path> folders;  // folders[d]: the folder whose entries are at depth d
    // Links to folders are not followed (the iterator's default): no loops, nothing outside.
    for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator();
         ++it) {
        const fs::directory_entry& entry = *it;
        folders.resize(static_cast<std::size_t>(it.depth()));
        const fs::path folder = folders.empty() ? top : folders.back();
        folders.push_back(entry.path());
        const std::string name = listedName(entry.path(), folder);
        const bool unopenable = !unopenableReason(name).empty();
        if (unopenable) {
            // Its path may lead to another file, a device or a folder outside the tree.
            it.disable_recursion_pending();
        }
        if (!isSupportedFile(name)) {
            continue;
        }
        if (unopenable) {
            // What the system says of it is of another file or of none: kept, for its pair.
            const fs::path within = folder.lexically_relative(top);
            files.push_back(within == "." ? name : relativeText(within) + "/" + name);
            continue;
        }
        std::error_code error;
        if (entry.is_symlink(error)) {
            const fs::path target = fs::canonical(entry.path(), error);
            if (error || !isWithin(target, resolvedTop) || !fs::is_regular_file(target, error)) {
                continue;
            }
        } else if (!entry.is_regular_file(error)) {
            continue;
        }
        files.push_back(relativeText(entry.path().lexically_relative(top)));
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

std::vector<std::string> listImageFiles(const std::string& root) {
    try {
        return listTree(root);
    } catch (const fs::filesystem_error& e) {
        throw Trouble(std::string("cannot read the folder: ") + e.what());
    }
}

std::string_view unopenableReason(std::string_view relative, PathStyle style) {
    if (style != PathStyle::windows) {
        return {};
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t end = relative.find('/', start);
        const std::string_view reason = windowsNameReason(relative.substr(start, end - start));
        if (!reason.empty() || end == std::string_view::npos) {
            return reason;
        }
        start = end + 1;
    }
}

// Both lists must be sorted by the same byte order, as listImageFiles leaves them. The smaller
// head goes out first: a, b against b, c gives a missing, b both, c added.
std::vector<FolderPair> pairFolders(const std::vector<std::string>& baseline,
                                    const std::vector<std::string>& current) {
    std::vector<FolderPair> pairs;
    pairs.reserve(std::max(baseline.size(), current.size()));
    auto b = baseline.begin();
    auto c = current.begin();
    while (b != baseline.end() || c != current.end()) {
        if (c == current.end() || (b != baseline.end() && *b < *c)) {
            pairs.push_back({*b++, PairSides::missing});
        } else if (b == baseline.end() || *c < *b) {
            pairs.push_back({*c++, PairSides::added});
        } else {
            pairs.push_back({*b, PairSides::both});
            ++b;
            ++c;
        }
    }
    return pairs;
}

std::optional<Shard> parseShard(const std::string& text) {
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos) {
        return std::nullopt;
    }
    auto number = [](const char* begin, const char* end) -> std::optional<int> {
        int value = 0;
        // from_chars would accept a minus sign, so the first character must be a digit.
        if (begin == end || *begin < '0' || *begin > '9') {
            return std::nullopt;
        }
        const auto [next, ec] = std::from_chars(begin, end, value);
        // Catches numbers too large for int and trailing text: in "1/2/3" the count stops at the
        // second slash.
        if (ec != std::errc{} || next != end) {
            return std::nullopt;
        }
        return value;
    };
    const auto index = number(text.data(), text.data() + slash);
    const auto count = number(text.data() + slash + 1, text.data() + text.size());
    if (!index || !count || *index < 1 || *index > *count) {
        return std::nullopt;
    }
    return Shard{*index, *count};
}

std::vector<FolderPair> takeShard(const std::vector<FolderPair>& pairs, const Shard& shard) {
    std::vector<FolderPair> taken;
    // Shard 2/3 of seven pairs takes positions 1 and 4, counted from 0. The count must be at least
    // 1, which parseShard ensures, or k would never advance.
    for (std::size_t k = static_cast<std::size_t>(shard.index - 1); k < pairs.size();
         k += static_cast<std::size_t>(shard.count)) {
        taken.push_back(pairs[k]);
    }
    return taken;
}

std::string pathUnder(const std::string& root, const std::string& relative) {
    return pathText(nativePath(root) / nativePath(relative));
}

bool isListedPath(const std::string& relative) {
    // A NUL would cut the name the system is given short of the one that was checked.
    if (relative.empty() || relative.find('\0') != std::string::npos) {
        return false;
    }
    // Where "\\" separates folders and ":" names a drive or a stream, no listed name holds them.
    if (kNativePathStyle == PathStyle::windows &&
        relative.find_first_of("\\:") != std::string::npos) {
        return false;
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t end = relative.find('/', start);
        const std::string_view part =
            std::string_view(relative).substr(start, end == std::string::npos ? end : end - start);
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        if (end == std::string::npos) {
            return true;
        }
        start = end + 1;
    }
}

bool folderLiesWithin(const std::string& file, const std::string& root) {
    return isWithin(resolved(pathText(nativePath(file).parent_path())), resolved(root));
}

bool pathLiesWithin(const std::string& path, const std::string& root) {
    return isWithin(resolved(path), resolved(root));
}

void removeLinkAt(const std::string& path) {
    const fs::path native = nativePath(path);
    std::error_code error;
    if (fs::is_symlink(fs::symlink_status(native, error)) && !fs::remove(native, error)) {
        throw IOError("Cannot remove the link in the way of " + path + ": " + error.message());
    }
}

void clearWayFor(const std::string& path, const std::string& root, std::string_view what) {
    std::error_code error;
    // Looked at before the folders are made too: through a folder link they would be made
    // outside.
    if (folderLiesWithin(path, root)) {
        fs::create_directories(nativePath(path).parent_path(), error);
    }
    if (!folderLiesWithin(path, root)) {
        throw IOError(std::string(what) + "'s folder leads out of the report folder: " + path);
    }
    removeLinkAt(path);
}

void refuseReportFolder(const std::string& baseline, const std::string& current,
                        const std::string& report) {
    const fs::path reportPath = resolved(report);
    for (const std::string* input : {&baseline, &current}) {
        if (input->empty()) {
            continue;  // a report that names no folder: nothing to keep apart from
        }
        const fs::path inputPath = resolved(*input);
        if (isWithinByIdentity(reportPath, inputPath)) {
            throw UsageError("--output: the report folder " + report +
                             " lies inside the input folder " + *input);
        }
        if (isWithinByIdentity(inputPath, reportPath)) {
            throw UsageError("--output: the input folder " + *input +
                             " lies inside the report folder " + report);
        }
    }
}

}  // namespace duoglance
