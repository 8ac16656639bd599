// The cores this process may run on, on Windows: the machine's logical processors.
#include <algorithm>
#include <thread>

#include "images/helper_threads.hpp"

namespace duoglance {

int usableCores() noexcept {
    return static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u));
}

}  // namespace duoglance
