// The error types that the image files, the pixel buffers and the engine throw: the kinds of
// errors/error.hpp that images/ raises, one type each, and the messages they share.
#pragma once

#include "errors/error.hpp"

namespace duoglance {

using STBIException = ErrorOf<ErrorKind::stbi>;
using IOError = ErrorOf<ErrorKind::io>;
using IndexError = ErrorOf<ErrorKind::index>;
using OverflowError = ErrorOf<ErrorKind::overflow>;

inline constexpr const char* kEmptyContainerMessage = "index out of bounds, the container is empty";
inline constexpr const char* kOverflowMessage = "over- or underflow";

}  // namespace duoglance
