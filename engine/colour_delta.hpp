// The perceived colour difference of two pixels and the anti-aliased pixel test.
//
// The colour difference is the YIQ distance of Kotsarenko and Ramos ("Measuring perceived color
// difference using YIQ NTSC transmission color space in mobile applications", 2010): with
// d = p1 - p2 per channel, Y = 0.29889531 dR + 0.58662247 dG + 0.11448223 dB, I and Q alike,
// delta = 0.5053 Y^2 + 0.299 I^2 + 0.1957 Q^2, at most kMaxYiqDelta. A pixel whose alpha is
// below 255 is first blended over white by its alpha. Everything is double precision, each
// operation in a fixed order, so that the same pixels always give the same bits: thresholds are
// compared against these exact values.
//
// The anti-aliasing test is the intensity slope detector of Vysniauskas ("Anti-aliased pixel and
// intensity slope detector", 2009) in the form screenshot comparisons commonly use. Pure
// functions; the images are read-only and of equal size, the pixel inside them.
#pragma once

#include <cstdint>

#include "images/image.hpp"

namespace duoglance {

// The largest delta any two pixels can have, rounded up; a threshold t (0 to 1) admits deltas
// up to kMaxYiqDelta * t * t.
inline constexpr double kMaxYiqDelta = 35215.0;

// The largest delta that still counts as equal at threshold t, computed as the peers compute it.
inline double maxDeltaFor(double threshold) noexcept {
    return kMaxYiqDelta * threshold * threshold;
}

// The YIQ delta of two pixels; 0 for equal pixels. Never negative.
double yiqDelta(const Pixel& p1, const Pixel& p2) noexcept;

// The brightness (Y) of p1 minus that of p2, both blended over white when not opaque; exactly 0
// for equal pixels.
double brightnessDelta(const Pixel& p1, const Pixel& p2) noexcept;

// Reads pixels of an image that may have some of them replaced by another image's (ignored
// pixels count as equal: the second image shows the first one's pixel there).
struct PixelSource {
    const Image* image = nullptr;
    const Image* substitute = nullptr;          // where substituted, this image's pixel is read
    const std::uint8_t* substituted = nullptr;  // one byte per pixel, non-zero to substitute

    const Pixel& at(std::size_t k) const noexcept {
        return substituted != nullptr && substituted[k] != 0 ? substitute->data[k] : image->data[k];
    }
};

// True when pixel (x, y) of img looks like part of an anti-aliased edge: it has at most two
// neighbours equal to it (a pixel on the border counts its missing side as one), it has both a
// darker and a brighter neighbour, and the darkest or the brightest of them has three or more
// neighbours equal to itself in both img and other. Neighbours are the eight around it, clipped
// to the image.
bool isAntialiased(const PixelSource& img, const PixelSource& other, std::int32_t x, std::int32_t y,
                   std::int32_t width, std::int32_t height) noexcept;

}  // namespace duoglance
