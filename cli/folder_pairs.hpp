// The pairs of a folder comparison: the image files of two trees matched by relative path, the
// shard a runner takes of them, and the report folder's place beside the inputs.
//
// Relative paths are UTF-8 with "/" between components on every system, and are ordered by
// their bytes: the same trees give the same order, and so the same shards, everywhere. A tree is
// walked without following links to folders; a link to a file is taken only when the file it
// leads to lies inside the same tree, so a comparison never reads outside the folders given.
// Files whose extension is not one of the supported types are left out. A supported file that
// this system cannot open by its name is listed all the same, under the name it is listed by,
// so that its pair can say why (unopenableReason) instead of leaving it out unseen.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "front/path_split.hpp"

namespace duoglance {

// The supported image files under root, relative to it, in byte order. Throws Trouble
// (cli/trouble.hpp) when a folder of the tree cannot be read.
std::vector<std::string> listImageFiles(const std::string& root);

// Why a system of the given style cannot open a file by this relative path ("/"-separated), as
// the reason an error shows; empty when it can. Windows reserves the device names CON, PRN, AUX,
// NUL, CONIN$, CONOUT$, COM1-9 and LPT1-9 (with any extension), the characters < > : " \ | ? *
// and control characters, and a trailing dot or space, which it drops so that another file
// would open. POSIX reserves nothing a listed name can hold.
std::string_view unopenableReason(std::string_view relative, PathStyle style = kNativePathStyle);

enum class PairSides {
    both,     // in both trees: compared
    missing,  // in the baseline only
    added,    // in the current tree only ("new")
};

struct FolderPair {
    std::string path;  // relative, "/"-separated
    PairSides sides = PairSides::both;
};

// The union of both sorted listings, in byte order.
std::vector<FolderPair> pairFolders(const std::vector<std::string>& baseline,
                                    const std::vector<std::string>& current);

struct Shard {
    int index = 1;  // 1 to count
    int count = 1;
};

// "I/N" with whole numbers 1 <= I <= N; empty for anything else.
std::optional<Shard> parseShard(const std::string& text);

// Every count-th pair, starting with the index-th.
std::vector<FolderPair> takeShard(const std::vector<FolderPair>& pairs, const Shard& shard);

// root joined with a relative path, as text for the file system.
std::string pathUnder(const std::string& root, const std::string& relative);

// True when relative is what listImageFiles gives: a path below its root, parts separated by
// "/", none of them empty, "." or "..", no drive or root of its own.
bool isListedPath(const std::string& relative);

// True when the folder of file, links resolved, is root (resolved) or lies below it.
bool folderLiesWithin(const std::string& file, const std::string& root);

// True when path itself, links resolved (the last part too), is root (resolved) or lies below it.
// path need not exist; its nearest part that does is resolved and the rest taken as written.
bool pathLiesWithin(const std::string& path, const std::string& root);

// Removes a symbolic link at path (the link, not what it leads to), so that a write there makes
// a file of its own and never lands where the link led. Anything else at path stays. Throws
// IOError when the link cannot be removed.
void removeLinkAt(const std::string& path);

// Makes the folders of the file at path below the report folder root and clears its way. A link
// in the report folder could lead anywhere, an input folder among them: a folder that leads out
// of root is an IOError ("WHAT's folder leads out of the report folder: PATH"), and a link at
// path itself goes, so that the write makes a file of its own there.
void clearWayFor(const std::string& path, const std::string& root,
                 std::string_view what = "The difference file");

// Throws UsageError (cli/trouble.hpp) for a report folder that is, or lies inside, an input
// folder, or holds one (its difference files would then land among the inputs).
// Links are resolved and folders compared as the system identifies them, so a bind mount of an
// input counts as the input; the report folder need not exist yet.
void refuseReportFolder(const std::string& baseline, const std::string& current,
                        const std::string& report);

}  // namespace duoglance
