#include "front/local_time.hpp"

namespace duoglance {

std::tm localTimeOf(std::time_t moment) {
    std::tm local{};
    localtime_s(&local, &moment);
    return local;
}

}  // namespace duoglance
