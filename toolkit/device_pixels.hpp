// Toolkit pixels (96 dots per inch, see geometry.hpp) and a monitor's device pixels, for a
// backend whose system works in device pixels (the Win32 one). Inline: the backends are linked
// after the toolkit's neutral part.
//
// At 96 dots per inch every conversion is the identity. Above it a size in toolkit pixels goes to
// device pixels and back unchanged (the rounding error, under half a device pixel, is under half
// a toolkit pixel), so that what the window code sets is what it reads back.
#pragma once

#include <cmath>

namespace duoglance::toolkit {

inline constexpr int kToolkitDotsPerInch = 96;

// Half a pixel goes away from zero.
inline int toDevicePixels(int pixels, int dotsPerInch) {
    return static_cast<int>(
        std::lround(static_cast<double>(pixels) * dotsPerInch / kToolkitDotsPerInch));
}

inline int toToolkitPixels(int devicePixels, int dotsPerInch) {
    return static_cast<int>(
        std::lround(static_cast<double>(devicePixels) * kToolkitDotsPerInch / dotsPerInch));
}

// A point of an event, as the toolkit reports it: the toolkit pixel it lies in.
inline int toolkitPixelAt(int devicePixel, int dotsPerInch) {
    return static_cast<int>(
        std::floor(static_cast<double>(devicePixel) * kToolkitDotsPerInch / dotsPerInch));
}

// The fewest device pixels, a whole number of toolkit pixels, that hold devicePixels: a text
// fitted to it is never cut, and the size reads back as the same toolkit pixels.
inline int devicePixelsHolding(int devicePixels, int dotsPerInch) {
    const double exact = static_cast<double>(devicePixels) * kToolkitDotsPerInch / dotsPerInch;
    int pixels = static_cast<int>(std::ceil(exact - 1e-9));
    while (toDevicePixels(pixels, dotsPerInch) < devicePixels) {
        ++pixels;
    }
    return toDevicePixels(pixels, dotsPerInch);
}

}  // namespace duoglance::toolkit
