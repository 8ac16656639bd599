#include <csignal>

#include "window/process.hpp"

namespace duoglance {

void ignoreFileSizeSignal() noexcept {
    // Should it fail, a write past the limit still ends the process: nothing to add then.
    (void)std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace duoglance
