// The Windows build's dav1d is built without logging (scripts/build-windows-codecs): nothing to
// keep quiet here.
#include "images/dav1d_quiet.hpp"

namespace duoglance::detail {

void keepDav1dQuiet() noexcept {}

}  // namespace duoglance::detail
