#include "front/local_time.hpp"

namespace duoglance {

std::tm localTimeOf(std::time_t moment) {
    std::tm local{};
    (void)localtime_s(&local, &moment);  // as on POSIX, fails only past the calendar
    return local;
}

}  // namespace duoglance
