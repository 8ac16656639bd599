// Files one start of the program hands to the window of another, as if dropped there.
//
// The sender finds the frames (kFrameClass) of the given process and offers the files to their
// controls, one after another, as WM_COPYDATA tagged kHandedFilesTag: UTF-8 paths, each ended by
// a zero byte. The first control with a drop target takes them (answering kHandedFilesTaken) as
// a drop of its own (posted,
// as every drop is: drop_target.hpp), so they go through the same intake and run. Only
// processes of the same desktop at the same or a higher integrity level can send them, as for
// a drag and drop.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "toolkit/win32/control.hpp"

namespace duoglance::toolkit::win32 {

inline constexpr ULONG_PTR kHandedFilesTag = 0x44756F46;  // "DuoF"
// What a control that took them answers: controls of the system's classes may answer any
// WM_COPYDATA with TRUE.
inline constexpr LRESULT kHandedFilesTaken = 0x4F4B4475;  // "uDKO"
inline constexpr DWORD kMostHandedBytes = 1024 * 1024;

// True when a window of processId took the files; false when it has none that takes drops
// yet, or is gone or hung (each control gets 5 s).
bool handFilesTo(DWORD processId, const std::vector<std::string>& files) noexcept;

// For a control's window procedure on WM_COPYDATA: true when the message carried handed files
// and the control, which has a drop target, took them.
bool takeHandedFiles(Control& control, const COPYDATASTRUCT& data) noexcept;

}  // namespace duoglance::toolkit::win32
