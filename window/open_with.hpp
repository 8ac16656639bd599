// Files that Explorer's "Open with" hands out one to a process, gathered into one window.
//
// For a verb with "%1" (the installer's, packaging/duoglance.nsi) Explorer starts the program
// once for each selected file, one right after the other. A start with one file opens a
// gathering for kGatheringMilliseconds; the next start with one file in that time hands its
// file to the first one's window as a drop (toolkit/win32/handed_files.hpp) and ends, so
// selecting two images and choosing Duoglance compares them in one window, the first started
// file first, as the window's one-file state pairs a single dropped file with the waiting one.
// One file alone opens in that state; a third start goes its own way. The gathering is a named
// mutex and a named shared block of the user's session (the "Local\" namespace). Windows only.
#pragma once

#include <string>

namespace duoglance {

// How long a start with one file takes the file of the next start.
inline constexpr unsigned kGatheringMilliseconds = 5000;

// For a start with one file: true when the window of an earlier start of the gathering took
// the file, and this start ends; false when this start opens the file itself (it opened the
// gathering, or none could be joined or set up).
bool handedToGatheringWindow(const std::string& file);

}  // namespace duoglance
