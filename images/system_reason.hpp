// Why a call to the system failed, in the words the user reads after a failed write.
//
// A reason is kept as the code the failed call left (cheap, and without allocating, so that the
// noexcept steps of a write can keep it) and turned into words once the failure is shown. The
// common reasons of a failed write read the same on every system, in the C library's words as
// Linux has them ("No such file or directory", "Permission denied", "No space left on device",
// "File too large", "Is a directory"); any other reason as the system words it (strerror on
// POSIX, FormatMessage on Windows). Private to images/.
#pragma once

#include <string>

namespace duoglance::detail {

struct SystemReason {
    enum class From {
        nothing,   // no reason known
        cLibrary,  // an errno value, from the C library's file functions (fwrite, fclose)
        system,    // the system's own code: errno on POSIX, GetLastError() on Windows
    };
    From from = From::nothing;
    unsigned long code = 0;
};

// errno's value as a reason (the C library's, on both systems).
SystemReason cLibraryReason(int code) noexcept;
SystemReason lastCLibraryReason() noexcept;

// The code the system's last failed call left: errno on POSIX, GetLastError() on Windows.
SystemReason lastSystemReason() noexcept;

// The reason in words; empty for From::nothing.
std::string reasonText(SystemReason reason);

// The words of errno's code: the common reasons as above, any other as strerror says it.
std::string cLibraryWords(int code);

// The words of the system's own code, defined per system (system_reason_posix.cpp,
// system_reason_win32.cpp).
std::string systemWords(unsigned long code);

}  // namespace duoglance::detail
