// Files that Explorer's "Open with" hands out one to a process, gathered into one window.
//
// For a verb with "%1" (the installer's, packaging/duoglance.nsi) Explorer starts the program
// once for each selected file, all within a moment. A start with one file therefore waits a
// moment (kGatheringMilliseconds) for others: the first start of the moment keeps the window,
// the others hand it their files and end, so selecting two images and choosing Duoglance
// compares them, the first started file first. A file alone still opens in the one-file state.
// Windows only: the gathering is a named mutex and a named shared block of the user's session
// (the "Local\" namespace), which only programs of the same user in the same session reach.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace duoglance {

// How long the first start waits for the others of the same "Open with".
inline constexpr unsigned kGatheringMilliseconds = 600;

// For a start with one file: the files this process opens (its own first, then those that
// joined it, as full paths), or nullopt when another process of the moment took the file, and
// this one ends. When the gathering cannot be set up, the file alone: the start goes on as
// without one.
std::optional<std::vector<std::string>> gatherOpenedFiles(const std::string& file);

}  // namespace duoglance
