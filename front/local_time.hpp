// The local time of a moment, as the C library's thread-safe conversion gives it (localtime_r on
// POSIX, localtime_s on Windows). Pure but for the time zone the system is set to.
#pragma once

#include <ctime>

namespace duoglance {

std::tm localTimeOf(std::time_t moment);

}  // namespace duoglance
