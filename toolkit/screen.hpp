// The primary screen's size in pixels, read anew on every call.
#pragma once

#include <QSize>

namespace duoglance::toolkit {

QSize primaryScreenSize();

}  // namespace duoglance::toolkit
