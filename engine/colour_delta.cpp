/*
 * Computes two pixel differences from the shared inline channel arithmetic, after an early exit
 * for byte-equal pixels, and hands the anti-aliasing test on to slopeAt through a reader for each
 * image.
 */
#include "engine/colour_delta.hpp"

#include "engine/antialiased_pixel.hpp"
#include "engine/channel_deltas.hpp"

namespace duoglance {

namespace {

bool equalPixels(const Pixel& p1, const Pixel& p2) noexcept {
    return channel_deltas::wordOf(p1) == channel_deltas::wordOf(p2);
}

}  // namespace

double yiqDelta(const Pixel& p1, const Pixel& p2) noexcept {
    if (equalPixels(p1, p2)) {
        return 0.0;
    }
    const channel_deltas::ChannelDeltas d = channel_deltas::of(p1, p2);
    const double y = channel_deltas::brightnessOf(d);
    const double i = d.r * 0.59597799 - d.g * 0.27417610 - d.b * 0.32180189;
    const double q = d.r * 0.21147017 - d.g * 0.52261711 + d.b * 0.31114694;
    return 0.5053 * y * y + 0.299 * i * i + 0.1957 * q * q;
}

double brightnessDelta(const Pixel& p1, const Pixel& p2) noexcept {
    if (equalPixels(p1, p2)) {
        return 0.0;
    }
    // Signed, unlike yiqDelta: black against white gives about -255, and swapping the pixels flips
    // the sign.
    return channel_deltas::brightnessOf(channel_deltas::of(p1, p2));
}

bool isAntialiased(const PixelSource& img, const PixelSource& other, std::int32_t x, std::int32_t y,
                   std::int32_t width, std::int32_t height) noexcept {
    const antialiased_pixel::SourceReader first{img};
    const antialiased_pixel::SourceReader second{other};
    return antialiased_pixel::slopeAt(first, second, x, y, {width, height});
}

}  // namespace duoglance
