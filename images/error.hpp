// The error types that the image files, the pixel buffers and the engine throw: the kinds of
// errors/error.hpp that images/ raises, one type each, and the messages they share.
#pragma once

#include <string>
#include <utility>

#include "errors/error.hpp"

namespace duoglance {

using STBIException = ErrorOf<ErrorKind::stbi>;
using IOError = ErrorOf<ErrorKind::io>;
using IndexError = ErrorOf<ErrorKind::index>;
using OverflowError = ErrorOf<ErrorKind::overflow>;

// A write that failed, with the system's reason in words ("No space left on device"; empty when
// none is known). The message is the IOError's alone, as the window shows it; the command line
// adds the reason (cli/trouble.hpp's describeFailure).
class WriteError : public IOError {
public:
    WriteError(const std::string& message, std::string reason)
        : IOError(message), reason_(std::move(reason)) {}
    const std::string& reason() const noexcept { return reason_; }

private:
    std::string reason_;
};

inline constexpr const char* kEmptyContainerMessage = "index out of bounds, the container is empty";
inline constexpr const char* kOverflowMessage = "over- or underflow";

}  // namespace duoglance
