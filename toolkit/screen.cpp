/*
 * Forwards the screen size query to the platform's operations and caches nothing.
 */
#include "toolkit/screen.hpp"

#include "toolkit/platform.hpp"

namespace duoglance::toolkit {

Size primaryScreenSize() {
    return platform::operations().primaryScreenSize();
}

}  // namespace duoglance::toolkit
