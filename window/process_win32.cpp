/*
 * Satisfies the shared declaration with an empty body, so callers need no platform check.
 */
#include "window/process.hpp"

namespace duoglance {

void ignoreFileSizeSignal() noexcept {}

}  // namespace duoglance
