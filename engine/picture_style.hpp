// Difference pictures for people: the changed pixels drawn over a faded copy of the first image
// (highlight), or alone on black (mask), in place of the per-channel difference (abs).
//
// Both read the per-pixel classes that classifyPixels (engine/figures.hpp) makes from a
// comparison's figures, one per pixel, row by row. Pure functions: inputs are read-only, a new
// image comes out. The classes must hold width * height entries; fewer throw IndexError. The
// pictures cost one pass and no allocation beyond the result.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/figures.hpp"
#include "images/image.hpp"

namespace duoglance {

enum class PictureStyle {
    abs,        // |a - b| per channel: the difference image itself
    highlight,  // changed pixels over the first image as faded greyscale
    mask,       // changed pixels on black
};

struct StyleOptions {
    // 0 to 1: how far the first image's grey level is blended towards white. A pixel of luma Y
    // (0 to 255) is drawn as the grey round(Y + (255 - Y) * fade): 0 keeps the luma, 1 is all
    // white. (pixelmatch's alpha is the image's share, that is 1 - fade.) Values outside 0 to 1
    // are taken as the nearer end, NaN as 0.
    double fade = 0.1;
    Pixel diffColour{255, 0, 0, 255};  // changed pixels, written as given, alpha included
};

// What highlightPicture draws for the classes that are not changed.
inline constexpr Pixel kAntialiasedColour{255, 255, 0, 255};  // yellow
inline constexpr Pixel kIgnoredTint{0, 0, 255, 255};          // ignored grey is halfway to it
inline constexpr Pixel kShiftedColour{0, 192, 0, 255};        // green: moved, not changed

// The first image as faded greyscale, changed pixels in diffColour, anti-aliased pixels (left
// out as such) yellow, ignored pixels tinted blue, shifted pixels (a shift tolerance's) green.
// classes from classifyPixels, one per pixel of
// first.
//
// The grey of a pixel, exactly: the pixel is first blended over white by its alpha, per channel
// c' = (c * a + 255 * (255 - a) + 127) / 255 (integer division, so opaque pixels stay as they
// are and transparent ones are white, as the figures see them); its luma is
// Y = (299 R' + 587 G' + 114 B' + 500) / 1000, a whole number 0 to 255; the grey g is
// Y + (255 - Y) * fade rounded to nearest, halves away from zero (std::lround in double). An
// ignored pixel is (g', g', (g + 256) / 2) with g' = (g + 1) / 2: halfway between the grey and
// pure blue, halves rounded up. Every pixel of the result is opaque except a changed one, which
// takes diffColour's alpha.
Image highlightPicture(const Image& first, const std::vector<PixelClass>& classes,
                       const StyleOptions& style);

// Changed pixels in diffColour on black; with transparent, every other pixel has alpha 0 (for
// PNG output), else alpha 255. Anti-aliased, shifted and ignored pixels are not changed: black.
Image maskPicture(std::int32_t width, std::int32_t height, const std::vector<PixelClass>& classes,
                  const StyleOptions& style, bool transparent);

// The grey level highlightPicture draws for a pixel that is not changed, anti-aliased or
// ignored, for a given fade (slow: it builds the table a picture builds once).
std::uint8_t fadedGrey(const Pixel& p, double fade) noexcept;

// "#RRGGBB" (six hexadecimal digits, either case, after one '#') as an opaque pixel; none for
// anything else.
std::optional<Pixel> parseHexColour(std::string_view text) noexcept;

}  // namespace duoglance
