// The toolkit's own error kinds.
#pragma once

#include "errors/error.hpp"

namespace duoglance::toolkit {

using wIconError = ErrorOf<ErrorKind::wIcon>;
using wFontError = ErrorOf<ErrorKind::wFont>;
using wWindowError = ErrorOf<ErrorKind::wWindow>;
using wBitmapError = ErrorOf<ErrorKind::wBitmap>;

}  // namespace duoglance::toolkit
