#include "engine/colour_delta.hpp"

namespace duoglance {

namespace {

struct ChannelDeltas {
    double r;
    double g;
    double b;
};

// p1 - p2 per colour channel, both pixels blended over white when either is not opaque. Blending
// c over white by alpha a gives (c a + 255 (255 - a)) / 255, so the difference of two blended
// channels is (c1 a1 - c2 a2 - 255 (a1 - a2)) / 255: a whole number over 255, rounded once.
ChannelDeltas channelDeltas(const Pixel& p1, const Pixel& p2) noexcept {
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

double brightnessOf(const ChannelDeltas& d) noexcept {
    return d.r * 0.29889531 + d.g * 0.58662247 + d.b * 0.11448223;
}

bool equalPixels(const Pixel& p1, const Pixel& p2) noexcept {
    return p1 == p2;
}

// Three or more of the pixel's neighbours equal to it (a border pixel counts its missing side as
// one): a pixel of a flat area, not of an edge.
bool hasManySiblings(const PixelSource& img, std::int32_t x1, std::int32_t y1, std::int32_t width,
                     std::int32_t height) noexcept {
    const std::int32_t x0 = x1 > 0 ? x1 - 1 : 0;
    const std::int32_t y0 = y1 > 0 ? y1 - 1 : 0;
    const std::int32_t x2 = x1 + 1 < width ? x1 + 1 : width - 1;
    const std::int32_t y2 = y1 + 1 < height ? y1 + 1 : height - 1;
    const auto w = static_cast<std::size_t>(width);
    const Pixel& centre = img.at(static_cast<std::size_t>(y1) * w + static_cast<std::size_t>(x1));
    int zeroes = (x1 == x0 || x1 == x2 || y1 == y0 || y1 == y2) ? 1 : 0;
    for (std::int32_t x = x0; x <= x2; ++x) {
        for (std::int32_t y = y0; y <= y2; ++y) {
            if (x == x1 && y == y1) {
                continue;
            }
            if (equalPixels(centre, img.at(static_cast<std::size_t>(y) * w +
                                           static_cast<std::size_t>(x)))) {
                ++zeroes;
            }
            if (zeroes > 2) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

double yiqDelta(const Pixel& p1, const Pixel& p2) noexcept {
    if (equalPixels(p1, p2)) {
        return 0.0;
    }
    const ChannelDeltas d = channelDeltas(p1, p2);
    const double y = brightnessOf(d);
    const double i = d.r * 0.59597799 - d.g * 0.27417610 - d.b * 0.32180189;
    const double q = d.r * 0.21147017 - d.g * 0.52261711 + d.b * 0.31114694;
    return 0.5053 * y * y + 0.299 * i * i + 0.1957 * q * q;
}

double brightnessDelta(const Pixel& p1, const Pixel& p2) noexcept {
    if (equalPixels(p1, p2)) {
        return 0.0;
    }
    return brightnessOf(channelDeltas(p1, p2));
}

bool isAntialiased(const PixelSource& img, const PixelSource& other, std::int32_t x1,
                   std::int32_t y1, std::int32_t width, std::int32_t height) noexcept {
    const std::int32_t x0 = x1 > 0 ? x1 - 1 : 0;
    const std::int32_t y0 = y1 > 0 ? y1 - 1 : 0;
    const std::int32_t x2 = x1 + 1 < width ? x1 + 1 : width - 1;
    const std::int32_t y2 = y1 + 1 < height ? y1 + 1 : height - 1;
    const auto w = static_cast<std::size_t>(width);
    const Pixel& centre = img.at(static_cast<std::size_t>(y1) * w + static_cast<std::size_t>(x1));
    int zeroes = (x1 == x0 || x1 == x2 || y1 == y0 || y1 == y2) ? 1 : 0;
    double darkest = 0.0;
    double brightest = 0.0;
    std::int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
    // Columns outside, rows inside: the first of equally dark (or bright) neighbours in this
    // order is the one whose siblings decide.
    for (std::int32_t x = x0; x <= x2; ++x) {
        for (std::int32_t y = y0; y <= y2; ++y) {
            if (x == x1 && y == y1) {
                continue;
            }
            const double delta = brightnessDelta(
                centre, img.at(static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)));
            if (delta == 0.0) {
                ++zeroes;
                if (zeroes > 2) {
                    return false;  // a flat area: no edge runs through this pixel
                }
            } else if (delta < darkest) {
                darkest = delta;
                minX = x;
                minY = y;
            } else if (delta > brightest) {
                brightest = delta;
                maxX = x;
                maxY = y;
            }
        }
    }
    // An edge's slope needs a darker and a brighter side.
    if (darkest == 0.0 || brightest == 0.0) {
        return false;
    }
    return (hasManySiblings(img, minX, minY, width, height) &&
            hasManySiblings(other, minX, minY, width, height)) ||
           (hasManySiblings(img, maxX, maxY, width, height) &&
            hasManySiblings(other, maxX, maxY, width, height));
}

}  // namespace duoglance
