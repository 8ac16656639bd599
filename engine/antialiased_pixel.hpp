// The anti-aliased pixel test of engine/colour_delta.hpp (isAntialiased) as an inline template
// over how pixels are read, for the pass that asks it of millions of pixels
// (engine/antialiasing.cpp): pixels compared as 32-bit words, and an interior pixel's eight
// neighbours read at fixed offsets without a bounds test. Internal to engine/.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "engine/channel_deltas.hpp"
#include "engine/colour_delta.hpp"
#include "images/image.hpp"

namespace duoglance::antialiased_pixel {

struct Grid {
    std::int32_t width;
    std::int32_t height;
};

// An image's own pixels.
struct PlainReader {
    const Pixel* pixels;

    const Pixel& pixel(std::size_t k) const noexcept { return pixels[k]; }
    std::uint32_t word(std::size_t k) const noexcept { return channel_deltas::wordOf(pixels[k]); }
};

// A PixelSource: an image's pixels with some of them substituted.
struct SourceReader {
    const PixelSource& source;

    const Pixel& pixel(std::size_t k) const noexcept { return source.at(k); }
    std::uint32_t word(std::size_t k) const noexcept {
        return channel_deltas::wordOf(source.at(k));
    }
};

struct Step {
    std::int32_t dx;
    std::int32_t dy;
};

// The eight neighbours, columns outside and rows inside: the first of equally dark (or bright)
// neighbours in this order is the one whose siblings decide.
inline constexpr Step kAround[8] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1},
                                    {0, 1},   {1, -1}, {1, 0},  {1, 1}};

inline bool isInterior(std::int32_t x, std::int32_t y, Grid grid) noexcept {
    return x > 0 && y > 0 && x + 1 < grid.width && y + 1 < grid.height;
}

inline bool isInside(std::int32_t x, std::int32_t y, Grid grid) noexcept {
    return x >= 0 && y >= 0 && x < grid.width && y < grid.height;
}

// Three or more of the pixel's neighbours equal to it (a border pixel counts its missing side as
// one): a pixel of a flat area, not of an edge. The count's order does not matter.
template <typename Reader>
bool hasManySiblings(const Reader& img, std::int32_t x, std::int32_t y, Grid grid) noexcept {
    const auto w = static_cast<std::ptrdiff_t>(grid.width);
    const std::ptrdiff_t k = y * w + x;
    const std::uint32_t centre = img.word(static_cast<std::size_t>(k));
    int equal = 0;
    if (isInterior(x, y, grid)) {
        for (const Step s : kAround) {
            equal += img.word(static_cast<std::size_t>(k + s.dy * w + s.dx)) == centre ? 1 : 0;
        }
        return equal > 2;
    }
    equal = 1;
    for (const Step s : kAround) {
        if (isInside(x + s.dx, y + s.dy, grid)) {
            equal += img.word(static_cast<std::size_t>(k + s.dy * w + s.dx)) == centre ? 1 : 0;
        }
    }
    return equal > 2;
}

// The test itself; clipped says whether (x, y) lies on the border, where neighbours outside are
// skipped and the missing side counts as one equal neighbour.
template <bool clipped, typename Reader, typename OtherReader>
bool slopeWithin(const Reader& img, const OtherReader& other, std::int32_t x, std::int32_t y,
                 Grid grid) noexcept {
    const auto w = static_cast<std::ptrdiff_t>(grid.width);
    const std::ptrdiff_t k = y * w + x;
    const Pixel& centre = img.pixel(static_cast<std::size_t>(k));
    const std::uint32_t centreWord = channel_deltas::wordOf(centre);
    int zeroes = clipped ? 1 : 0;
    double darkest = 0.0;
    double brightest = 0.0;
    Step darkestAt{0, 0};
    Step brightestAt{0, 0};
    for (const Step s : kAround) {
        if (clipped && !isInside(x + s.dx, y + s.dy, grid)) {
            continue;
        }
        const Pixel& around = img.pixel(static_cast<std::size_t>(k + s.dy * w + s.dx));
        // Brightness 0 without equal pixels is rare but counts as equal, as the delta does.
        const double delta = channel_deltas::wordOf(around) == centreWord
                                 ? 0.0
                                 : channel_deltas::brightnessOf(channel_deltas::of(centre, around));
        if (delta == 0.0) {
            if (++zeroes > 2) {
                return false;  // a flat area: no edge runs through this pixel
            }
        } else if (delta < darkest) {
            darkest = delta;
            darkestAt = s;
        } else if (delta > brightest) {
            brightest = delta;
            brightestAt = s;
        }
    }
    // An edge's slope needs a darker and a brighter side.
    if (darkest == 0.0 || brightest == 0.0) {
        return false;
    }
    const std::int32_t minX = x + darkestAt.dx;
    const std::int32_t minY = y + darkestAt.dy;
    const std::int32_t maxX = x + brightestAt.dx;
    const std::int32_t maxY = y + brightestAt.dy;
    return (hasManySiblings(img, minX, minY, grid) && hasManySiblings(other, minX, minY, grid)) ||
           (hasManySiblings(img, maxX, maxY, grid) && hasManySiblings(other, maxX, maxY, grid));
}

// The verdict on the first of the eight neighbours (in kAround's order) that isDarkest picks, and
// on the first that isBrightest picks: anti-aliased when either has many siblings in both images.
template <typename Reader, typename OtherReader, typename Darkest, typename Brightest>
bool siblingsAtExtremes(const Reader& img, const OtherReader& other, std::int32_t x, std::int32_t y,
                        Grid grid, Darkest isDarkest, Brightest isBrightest) noexcept {
    unsigned darkestOnes = 0;
    unsigned brightestOnes = 0;
    for (int i = 0; i < 8; ++i) {
        darkestOnes |= (isDarkest(i) ? 1U : 0U) << i;
        brightestOnes |= (isBrightest(i) ? 1U : 0U) << i;
    }
    const Step dark = kAround[std::countr_zero(darkestOnes)];
    const Step bright = kAround[std::countr_zero(brightestOnes)];
    return (hasManySiblings(img, x + dark.dx, y + dark.dy, grid) &&
            hasManySiblings(other, x + dark.dx, y + dark.dy, grid)) ||
           (hasManySiblings(img, x + bright.dx, y + bright.dy, grid) &&
            hasManySiblings(other, x + bright.dx, y + bright.dy, grid));
}

// The test for a pixel with all eight neighbours inside, without a branch on the pixels' values
// until the siblings: in noise, where every neighbour differs, the darker and brighter
// comparisons of the loop above go either way at random. Equal pixels give a brightness
// difference of exactly 0, so the loop's shortcut for them changes no value here. The darkest is
// the least of the negative differences and the first in kAround of those equal to it, as the
// loop's strict comparison keeps it; the brightest likewise.
template <typename Reader, typename OtherReader>
bool slopeInside(const Reader& img, const OtherReader& other, std::int32_t x, std::int32_t y,
                 Grid grid) noexcept {
    const auto w = static_cast<std::ptrdiff_t>(grid.width);
    const std::ptrdiff_t k = y * w + x;
    const Pixel& centre = img.pixel(static_cast<std::size_t>(k));
    double delta[8];
    for (int i = 0; i < 8; ++i) {
        const Pixel& around =
            img.pixel(static_cast<std::size_t>(k + kAround[i].dy * w + kAround[i].dx));
        delta[i] = channel_deltas::brightnessOf(channel_deltas::of(centre, around));
    }
    int zeroes = 0;
    double darkest = 0.0;
    double brightest = 0.0;
    for (const double d : delta) {
        zeroes += d == 0.0 ? 1 : 0;
        darkest = d < darkest ? d : darkest;
        brightest = d > brightest ? d : brightest;
    }
    if (zeroes > 2 || darkest == 0.0 || brightest == 0.0) {
        return false;
    }
    return siblingsAtExtremes(
        img, other, x, y, grid, [&](int i) { return delta[i] == darkest; },
        [&](int i) { return delta[i] == brightest; });
}

// The brightness key of an opaque pixel, 29889531 R + 58662247 G + 11448223 B: the brightness
// weights times 10^8, so that the key of the centre less a neighbour's orders the neighbours as
// their brightness differences do. No difference of two colours other than 0 has the key 0 (a
// search over every colour difference, -255 to 255 a channel, finds none), so equal keys mean
// equal colours; distinct keys give differences at least 10^-8 apart, and the double arithmetic
// rounds by less than 10^-12: the zeroes, the order and the ties are the same as the doubles'.
// Not opaque: kNotOpaque, for the pixels whose blended differences are not linear in them.
inline constexpr std::int64_t kNotOpaque = -1;

inline std::int64_t brightnessKey(const Pixel& p) noexcept {
    return p[3] == 255 ? 29889531 * std::int64_t{p[0]} + 58662247 * std::int64_t{p[1]} +
                             11448223 * std::int64_t{p[2]}
                       : kNotOpaque;
}

// The keys of pixels from to to - 1 of row y, into keys[0 ..].
template <typename Reader>
void fillKeys(const Reader& img, Grid grid, std::int32_t y, std::int32_t from, std::int32_t to,
              std::int64_t* keys) noexcept {
    const std::size_t rowStart = static_cast<std::size_t>(y) * static_cast<std::size_t>(grid.width);
    for (std::int32_t x = from; x < to; ++x) {
        *keys++ = brightnessKey(img.pixel(rowStart + static_cast<std::size_t>(x)));
    }
}

// slopeInside from the keys of the rows above, of and below the pixel, each pointing at its
// column: the same verdict in whole numbers, when the nine pixels are opaque.
template <typename Reader, typename OtherReader>
bool slopeByKeys(const std::int64_t* above, const std::int64_t* at, const std::int64_t* below,
                 const Reader& img, const OtherReader& other, std::int32_t x, std::int32_t y,
                 Grid grid) noexcept {
    const std::int64_t centre = at[0];
    const std::int64_t around[8] = {above[-1], at[-1],   below[-1], above[0],
                                    below[0],  above[1], at[1],     below[1]};
    std::int64_t least = centre;
    std::int64_t most = centre;
    int zeroes = 0;
    for (const std::int64_t key : around) {
        least = std::min(least, key);
        most = std::max(most, key);
        zeroes += key == centre ? 1 : 0;
    }
    if (least == kNotOpaque || centre == kNotOpaque) {
        return slopeInside(img, other, x, y, grid);
    }
    // A brighter neighbour makes the difference negative: the darkest difference is the
    // brightest neighbour's.
    if (zeroes > 2 || most == centre || least == centre) {
        return false;
    }
    return siblingsAtExtremes(
        img, other, x, y, grid, [&](int i) { return around[i] == most; },
        [&](int i) { return around[i] == least; });
}

template <typename Reader, typename OtherReader>
bool slopeAt(const Reader& img, const OtherReader& other, std::int32_t x, std::int32_t y,
             Grid grid) noexcept {
    return isInterior(x, y, grid) ? slopeInside(img, other, x, y, grid)
                                  : slopeWithin<true>(img, other, x, y, grid);
}

}  // namespace duoglance::antialiased_pixel
