#include <cerrno>

#include "images/system_reason.hpp"

namespace duoglance::detail {

SystemReason lastSystemReason() noexcept {
    return {SystemReason::From::system, static_cast<unsigned long>(errno)};
}

// The system's own code is errno's.
std::string systemWords(unsigned long code) {
    return cLibraryWords(static_cast<int>(code));
}

}  // namespace duoglance::detail
