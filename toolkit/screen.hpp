// The primary screen's size in pixels, read anew on every call; 0 x 0 when there is no screen.
#pragma once

#include "toolkit/geometry.hpp"

namespace duoglance::toolkit {

Size primaryScreenSize();

}  // namespace duoglance::toolkit
