// The one pass over two images that finds the changed pixels and the sums the figures need.
//
// A pixel pair is changed when its YIQ delta (engine/colour_delta.hpp) exceeds
// maxDeltaFor(threshold); equal pixels never are. Beside the changed pixels, as runs along the
// rows, the pass adds up the byte differences of all four channels (the ratio's numerator), the
// squared differences of the colour channels (for PSNR) and finds the largest byte difference.
// Ignored pixels (a non-empty mask of the images' size) take no part: they count as equal.
// a and b have one width and height; nothing is allocated but the runs, nothing can fail.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ignore_mask.hpp"
#include "engine/kernel.hpp"
#include "images/image.hpp"

namespace duoglance {

// Pixels x to x + length - 1 of row y.
struct PixelRun {
    std::int32_t y = 0;
    std::int32_t x = 0;
    std::int32_t length = 0;

    friend bool operator==(const PixelRun&, const PixelRun&) = default;
};

// The pixels runs cover.
inline std::uint64_t pixelsIn(const std::vector<PixelRun>& runs) {
    std::uint64_t count = 0;
    for (const PixelRun& run : runs) {
        count += static_cast<std::uint64_t>(run.length);
    }
    return count;
}

struct PassTotals {
    std::uint64_t differenceSum = 0;     // |a - b| over all four channels of every pixel
    std::uint64_t squaredColourSum = 0;  // (a - b)^2 over red, green and blue
    int maxValue = 0;                    // the largest |a - b| of any channel, 0 to 255
    int maxChannel = -1;                 // its channel, 0 red to 3 alpha; -1 when maxValue is 0
    std::int64_t maxIndex = -1;          // the first pixel (storage order) that has it; -1 alike
    std::vector<PixelRun> changed;       // in storage order, none touching another in its row

    friend bool operator==(const PassTotals&, const PassTotals&) = default;
};

// The widest vector form the processor has, one pixel at a time where it has none.
PassTotals runChangePass(const Image& a, const Image& b, double threshold, const IgnoreMask& mask);

namespace detail {

// One pixel at a time: the definition the vector forms are held to.
PassTotals runChangePassPlain(const Image& a, const Image& b, double threshold,
                              const IgnoreMask& mask);

// The pass the given way (SSE2 four pixels at a time, AVX2 eight) (the plain way where the
// processor lacks it): for tests and benchmarks.
PassTotals runChangePassWith(Kernel kernel, const Image& a, const Image& b, double threshold,
                             const IgnoreMask& mask);

// Bounds of delta / (dR^2 + dG^2 + dB^2) for opaque pixels: the least and the largest
// eigenvalue of the delta's quadratic form (0.0448154 and 0.2560781), moved outwards by far more
// than any rounding. They let the pass decide most pixels from whole numbers alone.
inline constexpr double kLeastDeltaPerSquare = 0.0448;
inline constexpr double kLargestDeltaPerSquare = 0.2561;

}  // namespace detail
}  // namespace duoglance
