// A colour of text or background: red, green and blue, 0 to 255 each, always opaque.
#pragma once

#include <cstdint>

namespace duoglance::toolkit {

struct Colour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    friend bool operator==(const Colour&, const Colour&) = default;
};

}  // namespace duoglance::toolkit
