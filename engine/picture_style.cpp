#include "engine/picture_style.hpp"

#include <array>
#include <cmath>
#include <string>

#include "images/error.hpp"

namespace duoglance {

namespace {

using GreyTable = std::array<std::uint8_t, 256>;

// The faded grey of every luma, so that a pixel costs a lookup and no floating point.
GreyTable greyTable(double fade) noexcept {
    // Out of range would wrap the bytes; the callers check, this keeps the picture sane anyway.
    fade = fade > 0.0 ? (fade < 1.0 ? fade : 1.0) : 0.0;
    GreyTable table{};
    for (int y = 0; y < 256; ++y) {
        // With fade in 0 to 1 the value lies between y and 255, so the cast loses nothing. At fade
        // 0.1 luma 0 becomes 25.5, stored as 26, and 255 stays 255.
        table[static_cast<std::size_t>(y)] =
            static_cast<std::uint8_t>(std::lround(y + (255 - y) * fade));
    }
    return table;
}

// The luma of p blended over white by its alpha, 0 to 255.
unsigned lumaOverWhite(const Pixel& p) noexcept {
    unsigned r = p[0];
    unsigned g = p[1];
    unsigned b = p[2];
    const unsigned a = p[3];
    if (a != 255) {
        // White's share of the blend, scaled by 255 like r * a; the 127 added below makes the
        // division round to nearest. Black at alpha 128 gives (0 + 32385 + 127) / 255 = 127.
        const unsigned white = 255 * (255 - a);
        r = (r * a + white + 127) / 255;
        g = (g * a + white + 127) / 255;
        b = (b * a + white + 127) / 255;
    }
    // The 500 rounds to nearest. White gives 255500 / 1000 = 255, so the result fits a 256-entry
    // table.
    return (299 * r + 587 * g + 114 * b + 500) / 1000;
}

void checkClasses(const std::vector<PixelClass>& classes, std::int32_t width, std::int32_t height) {
    // Each side is widened before the product, which could pass 32 bits; a negative side counts as
    // 0.
    const std::size_t count = static_cast<std::size_t>(width < 0 ? 0 : width) *
                              static_cast<std::size_t>(height < 0 ? 0 : height);
    // Extra classes are accepted; only too few would let a loop read past the end.
    if (classes.size() < count) {
        throw IndexError("the picture has " + std::to_string(count) + " pixels but " +
                         std::to_string(classes.size()) + " classes");
    }
}

int hexDigit(char c) noexcept {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    // No digit yields a negative value, so the caller can test the sign alone.
    return -1;
}

}  // namespace

std::uint8_t fadedGrey(const Pixel& p, double fade) noexcept {
    return greyTable(fade)[lumaOverWhite(p)];
}

Image highlightPicture(const Image& first, const std::vector<PixelClass>& classes,
                       const StyleOptions& style) {
    checkClasses(classes, first.width, first.height);
    static_assert(static_cast<int>(PixelClass::shifted) == 4, "the classes index the table");
    // What every class draws for every luma: a pixel costs its luma and one lookup, and the
    // classes, scattered over a photo, cost no branch.
    const GreyTable grey = greyTable(style.fade);
    // Eight rows, the classes' five and three unused, so that a class is masked into range.
    std::array<std::array<Pixel, 256>, 8> drawn{};
    for (std::size_t y = 0; y < 256; ++y) {
        const std::uint8_t g = grey[y];
        const auto half = static_cast<std::uint8_t>((g + 1) / 2);
        drawn[static_cast<std::size_t>(PixelClass::same)][y] = Pixel{g, g, g, 255};
        drawn[static_cast<std::size_t>(PixelClass::changed)][y] = style.diffColour;
        drawn[static_cast<std::size_t>(PixelClass::antialiased)][y] = kAntialiasedColour;
        drawn[static_cast<std::size_t>(PixelClass::ignored)][y] =
            Pixel{half, half, static_cast<std::uint8_t>((g + 256) / 2), 255};
        drawn[static_cast<std::size_t>(PixelClass::shifted)][y] = kShiftedColour;
    }
    Image picture = initImage(first.width, first.height);
    const std::size_t count = picture.data.size();
    const Pixel* in = first.data.data();
    const PixelClass* kind = classes.data();
    Pixel* out = picture.data.data();
    for (std::size_t k = 0; k < count; ++k) {
        out[k] = drawn[static_cast<std::size_t>(kind[k]) & 7][lumaOverWhite(in[k])];
    }
    return picture;
}

Image maskPicture(std::int32_t width, std::int32_t height, const std::vector<PixelClass>& classes,
                  const StyleOptions& style, bool transparent) {
    checkClasses(classes, width, height);
    Image picture = initImage(width, height);
    const Pixel background{0, 0, 0, static_cast<std::uint8_t>(transparent ? 0 : 255)};
    const std::size_t count = picture.data.size();
    Pixel* out = picture.data.data();
    for (std::size_t k = 0; k < count; ++k) {
        out[k] = classes[k] == PixelClass::changed ? style.diffColour : background;
    }
    return picture;
}

std::optional<Pixel> parseHexColour(std::string_view text) noexcept {
    // The length is tested first: it keeps text[0] here and text[6], the last digit of blue,
    // within the text.
    if (text.size() != 7 || text[0] != '#') {
        return std::nullopt;
    }
    Pixel colour{0, 0, 0, 255};
    for (std::size_t channel = 0; channel < 3; ++channel) {
        const int high = hexDigit(text[1 + 2 * channel]);
        const int low = hexDigit(text[2 + 2 * channel]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        // The first digit is the high one: "1a" gives 1 * 16 + 10 = 26.
        colour[channel] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return colour;
}

}  // namespace duoglance
