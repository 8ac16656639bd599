/*
 * Wraps the icon the platform loads in an Icon.
 */
#include "toolkit/icon.hpp"

#include "toolkit/platform.hpp"

namespace duoglance::toolkit {

Icon loadProgramIcon() {
    return Icon(platform::operations().loadProgramIcon());
}

}  // namespace duoglance::toolkit
