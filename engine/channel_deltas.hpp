// The arithmetic of the colour delta (engine/colour_delta.hpp) inline, for the passes that take
// it per pixel: the same operations in the same order, so the same bits. Internal to engine/.
#pragma once

#include <cstdint>
#include <cstring>

#include "images/image.hpp"

namespace duoglance::channel_deltas {

// The pixel's four bytes as one word, in memory order: equal words are equal pixels. One load;
// comparing the arrays instead costs a library call per pixel in some builds.
inline std::uint32_t wordOf(const Pixel& p) noexcept {
    std::uint32_t word;
    std::memcpy(&word, p.data(), sizeof word);
    return word;
}

struct ChannelDeltas {
    double r;
    double g;
    double b;
};

// p1 - p2 per colour channel, both pixels blended over white when either is not opaque. Blending
// c over white by alpha a gives (c a + 255 (255 - a)) / 255, so the difference of two blended
// channels is (c1 a1 - c2 a2 - 255 (a1 - a2)) / 255: a whole number over 255, rounded once.
inline ChannelDeltas of(const Pixel& p1, const Pixel& p2) noexcept {
    const int a1 = p1[3];
    const int a2 = p2[3];
    if (a1 == 255 && a2 == 255) {
        return {static_cast<double>(p1[0] - p2[0]), static_cast<double>(p1[1] - p2[1]),
                static_cast<double>(p1[2] - p2[2])};
    }
    const int da = a1 - a2;
    auto blended = [&](int c1, int c2) {
        return static_cast<double>(c1 * a1 - c2 * a2 - 255 * da) / 255.0;
    };
    return {blended(p1[0], p2[0]), blended(p1[1], p2[1]), blended(p1[2], p2[2])};
}

inline double brightnessOf(const ChannelDeltas& d) noexcept {
    return d.r * 0.29889531 + d.g * 0.58662247 + d.b * 0.11448223;
}

}  // namespace duoglance::channel_deltas
