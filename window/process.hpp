// The one part of the process's set-up that differs per system: process_posix.cpp,
// process_win32.cpp.
#pragma once

namespace duoglance {

// Past a file-size limit a write fails with an error the program reports instead of ending the
// process (POSIX's SIGXFSZ; Windows has no such signal and nothing to do).
void ignoreFileSizeSignal() noexcept;

}  // namespace duoglance
