// The colour metrics a comparison may count changed pixels by, and the CIEDE2000 colour
// difference.
//
// yiq is the YIQ delta of engine/colour_delta.hpp, thresholded by maxDeltaFor (a threshold of 0
// to 1). ciede2000 is the ΔE00 of Sharma, Wu and Dalal ("The CIEDE2000 color-difference formula:
// implementation notes, supplementary test data, and mathematical observations", 2005) with
// kL = kC = kH = 1, between the CIELAB colours of the two pixels: each pixel blended over white by
// its alpha first (as the YIQ delta does), its channels read as sRGB with the standard transfer
// function, converted to XYZ by the sRGB matrix and to CIELAB against D65 white, taken as the
// matrix's own white (its row sums) so that white is exactly L 100, a 0, b 0. The threshold is in
// ΔE units: a pixel pair is changed when its ΔE00 exceeds it, 0 counts every visible difference.
// Double precision, each operation in a fixed order: the same pixels always give the same bits.
// Pure functions; nothing can fail.
#pragma once

#include <cstdint>
#include <string_view>

#include "images/image.hpp"

namespace duoglance {

enum class ColourMetric : std::uint8_t {
    yiq,        // the YIQ delta, threshold 0 to 1; the default
    ciede2000,  // ΔE00 of the CIELAB colours, threshold in ΔE units
};

// "yiq" or "ciede2000", as the command line and JSON name them.
std::string_view colourMetricName(ColourMetric metric) noexcept;

struct Lab {
    double l = 0.0;
    double a = 0.0;
    double b = 0.0;
};

// The CIELAB colour of a pixel blended over white by its alpha.
Lab labOf(const Pixel& pixel) noexcept;

// ΔE00 of two CIELAB colours, kL = kC = kH = 1. Never negative; 0 for equal colours.
double ciede2000(const Lab& first, const Lab& second) noexcept;

// ΔE00 of two pixels; 0 for equal pixels.
double deltaE00(const Pixel& p1, const Pixel& p2) noexcept;

// Whether a pixel pair differs beyond the threshold in the metric's own units: the one
// definition of "changed" every pass and test is held to, for either metric.
bool exceedsThreshold(ColourMetric metric, double threshold, const Pixel& p1,
                      const Pixel& p2) noexcept;

}  // namespace duoglance
