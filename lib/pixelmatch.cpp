// pixelmatch 7's measure (lib/pixelmatch.hpp): the YIQ delta of Kotsarenko and Ramos on the
// pixels blended over the matcher's checkerboard, signed negative when the first is brighter;
// the anti-aliasing test of Vysniauskas on brightness alone, with siblings counted on the raw
// 32-bit pixels. Rows are shared out to threads: each pixel reads only the input images, and
// writes only its own output pixel.
#include "lib/pixelmatch.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <system_error>
#include <thread>
#include <vector>

namespace duoglance {

namespace {

constexpr double kMaxDelta = 35215.0;

// The checkerboard's channel for byte offset pos of a pixel: 48 or 207, by the parity of pos
// divided by 1, the golden ratio and its square.
struct Backdrop {
    double r, g, b;
};

Backdrop backdropAt(std::size_t pos) {
    const auto pick = [](std::size_t n) { return 48.0 + 159.0 * static_cast<double>(n % 2); };
    const double offset = static_cast<double>(pos);
    return {pick(pos), pick(static_cast<std::size_t>(offset / 1.618033988749895)),
            pick(static_cast<std::size_t>(offset / 2.618033988749895))};
}

struct Colour {
    double r, g, b;
};

// The pixel at byte offset pos, blended over the backdrop when its alpha is below 255.
Colour blendedAt(const std::uint8_t* image, std::size_t pos, std::size_t backdropPos) {
    Colour c{static_cast<double>(image[pos]), static_cast<double>(image[pos + 1]),
             static_cast<double>(image[pos + 2])};
    const std::uint8_t alpha = image[pos + 3];
    if (alpha < 255) {
        const double a = alpha / 255.0;
        const Backdrop back = backdropAt(backdropPos);
        c = {back.r + (c.r - back.r) * a, back.g + (c.g - back.g) * a, back.b + (c.b - back.b) * a};
    }
    return c;
}

bool samePixel(const std::uint8_t* a, std::size_t k, const std::uint8_t* b, std::size_t m) {
    return std::memcmp(a + k, b + m, 4) == 0;
}

// The matcher's delta of pixel k of img1 and pixel m of img2 (byte offsets); with yOnly the
// brightness difference alone.
double colourDelta(const std::uint8_t* img1, const std::uint8_t* img2, std::size_t k, std::size_t m,
                   bool yOnly) {
    if (samePixel(img1, k, img2, m)) {
        return 0.0;
    }
    const Colour c1 = blendedAt(img1, k, k);
    const Colour c2 = blendedAt(img2, m, k);
    const double dr = c1.r - c2.r;
    const double dg = c1.g - c2.g;
    const double db = c1.b - c2.b;
    const double y = dr * 0.29889531 + dg * 0.58662247 + db * 0.11448223;
    if (yOnly) {
        return y;
    }
    const double i = dr * 0.59597799 - dg * 0.27417610 - db * 0.32180189;
    const double q = dr * 0.21147017 - dg * 0.52261711 + db * 0.31114694;
    const double delta = 0.5053 * y * y + 0.299 * i * i + 0.1957 * q * q;
    return y > 0 ? -delta : delta;
}

struct Grid {
    std::int64_t width, height;
};

// True when pixel (x, y) of img has more than two neighbours equal to it, a missing side of the
// border counting as one.
bool hasManySiblings(const std::uint8_t* img, std::int64_t x, std::int64_t y, Grid grid) {
    const std::int64_t x0 = std::max<std::int64_t>(x - 1, 0);
    const std::int64_t y0 = std::max<std::int64_t>(y - 1, 0);
    const std::int64_t x2 = std::min(x + 1, grid.width - 1);
    const std::int64_t y2 = std::min(y + 1, grid.height - 1);
    const auto pos = static_cast<std::size_t>((y * grid.width + x) * 4);
    int zeroes = (x == x0 || x == x2 || y == y0 || y == y2) ? 1 : 0;
    for (std::int64_t ny = y0; ny <= y2; ++ny) {
        for (std::int64_t nx = x0; nx <= x2; ++nx) {
            if (nx == x && ny == y) {
                continue;
            }
            if (samePixel(img, pos, img, static_cast<std::size_t>((ny * grid.width + nx) * 4)) &&
                ++zeroes > 2) {
                return true;
            }
        }
    }
    return false;
}

// True when pixel (x, y) of img looks like part of an anti-aliased edge, its darkest or brightest
// neighbour having many siblings in both img and other.
bool antialiased(const std::uint8_t* img, const std::uint8_t* other, std::int64_t x, std::int64_t y,
                 Grid grid) {
    const std::int64_t x0 = std::max<std::int64_t>(x - 1, 0);
    const std::int64_t y0 = std::max<std::int64_t>(y - 1, 0);
    const std::int64_t x2 = std::min(x + 1, grid.width - 1);
    const std::int64_t y2 = std::min(y + 1, grid.height - 1);
    const auto pos = static_cast<std::size_t>((y * grid.width + x) * 4);
    int zeroes = (x == x0 || x == x2 || y == y0 || y == y2) ? 1 : 0;
    double least = 0.0;
    double most = 0.0;
    std::int64_t leastX = 0, leastY = 0, mostX = 0, mostY = 0;
    // Column by column: which of equally dark (or bright) neighbours is taken depends on it.
    for (std::int64_t nx = x0; nx <= x2; ++nx) {
        for (std::int64_t ny = y0; ny <= y2; ++ny) {
            if (nx == x && ny == y) {
                continue;
            }
            const double delta = colourDelta(
                img, img, pos, static_cast<std::size_t>((ny * grid.width + nx) * 4), true);
            if (delta == 0.0) {
                if (++zeroes > 2) {
                    return false;
                }
            } else if (delta < least) {
                least = delta;
                leastX = nx;
                leastY = ny;
            } else if (delta > most) {
                most = delta;
                mostX = nx;
                mostY = ny;
            }
        }
    }
    if (least == 0.0 || most == 0.0) {
        return false;
    }
    return (hasManySiblings(img, leastX, leastY, grid) &&
            hasManySiblings(other, leastX, leastY, grid)) ||
           (hasManySiblings(img, mostX, mostY, grid) && hasManySiblings(other, mostX, mostY, grid));
}

// A channel value as the output's typed array stores a double: cut toward zero and taken modulo
// 256 (Uint8Array, Buffer), or rounded to the nearest, halves to even, within 0 to 255
// (Uint8ClampedArray). Only an alpha outside 0 to 1 takes a value out of 0 to 255.
std::uint8_t stored(double value, bool rounds) {
    if (rounds) {
        return static_cast<std::uint8_t>(std::clamp(std::nearbyint(value), 0.0, 255.0));
    }
    if (value >= 0.0 && value < 256.0) {
        return static_cast<std::uint8_t>(value);
    }
    const double wrapped = std::fmod(std::trunc(value), 256.0);
    return static_cast<std::uint8_t>(wrapped < 0 ? wrapped + 256.0 : wrapped);
}

void draw(std::uint8_t* output, std::size_t pos, const std::uint8_t colour[3]) {
    output[pos] = colour[0];
    output[pos + 1] = colour[1];
    output[pos + 2] = colour[2];
    output[pos + 3] = 255;
}

// The products of each channel value and its brightness weight: the same doubles as computed
// one by one, looked up, since the grey of every unchanged pixel needs them.
struct BrightnessTable {
    double r[256], g[256], b[256];
    BrightnessTable() {
        for (int v = 0; v < 256; ++v) {
            r[v] = v * 0.29889531;
            g[v] = v * 0.58662247;
            b[v] = v * 0.11448223;
        }
    }
};

const BrightnessTable& brightnessTable() {
    static const BrightnessTable table;
    return table;
}

// The first image's pixel faded toward white by alpha, in grey. The last pixel's grey is kept:
// screenshots repeat a colour along a row, and the grey is all the work an unchanged pixel has.
struct GreyPainter {
    const MatchImages& images;
    const duoglance_pixelmatch_options& o;
    const BrightnessTable& table = brightnessTable();
    std::uint32_t lastPixel = 0;
    std::uint32_t lastGrey = 0;
    bool known = false;

    void draw(std::size_t pos) {
        const std::uint8_t* p = images.first + pos;
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, p, 4);
        if (!known || pixel != lastPixel) {
            const double y = table.r[p[0]] + table.g[p[1]] + table.b[p[2]];
            const double value = 255.0 + (y - 255.0) * o.alpha * p[3] / 255.0;
            const std::uint8_t grey = stored(value, o.output_rounds != 0);
            const std::uint8_t bytes[4] = {grey, grey, grey, 255};
            std::memcpy(&lastGrey, bytes, 4);
            lastPixel = pixel;
            known = true;
        }
        std::memcpy(images.output + pos, &lastGrey, 4);
    }

    // Past the pixels from x on, four at a time, that are equal in both images and (when drawn)
    // equal to the last pixel, whose grey they get: the bulk of a screenshot pair. The x to go on
    // from, where the pixel-by-pixel test takes over.
    std::int64_t skipSame(std::size_t rowPos, std::int64_t x, std::int64_t width, bool drawn) {
#if defined(__SSE2__)
        const __m128i last = _mm_set1_epi32(static_cast<int>(lastPixel));
        const __m128i greys = _mm_set1_epi32(static_cast<int>(lastGrey));
        for (; x + 4 <= width; x += 4) {
            const std::size_t pos = rowPos + static_cast<std::size_t>(x) * 4;
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(images.first + pos));
            const __m128i b =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(images.second + pos));
            __m128i same = _mm_cmpeq_epi32(a, b);
            if (drawn) {
                if (!known) {
                    break;
                }
                same = _mm_and_si128(same, _mm_cmpeq_epi32(a, last));
            }
            if (_mm_movemask_epi8(same) != 0xFFFF) {
                break;
            }
            if (drawn) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(images.output + pos), greys);
            }
        }
#endif
        static_cast<void>(rowPos);
        static_cast<void>(width);
        static_cast<void>(drawn);
        return x;
    }
};

std::uint64_t matchRows(const MatchImages& images, const duoglance_pixelmatch_options& o,
                        std::int64_t firstRow, std::int64_t endRow) {
    const Grid grid{images.width, images.height};
    const double maxDelta = kMaxDelta * o.threshold * o.threshold;
    GreyPainter grey{images, o};
    const bool drawsGrey = images.output != nullptr && o.diff_mask == 0;
    std::uint64_t changed = 0;
    for (std::int64_t y = firstRow; y < endRow; ++y) {
        const auto rowPos = static_cast<std::size_t>(y * grid.width * 4);
        for (std::int64_t x = 0; x < grid.width; ++x) {
            x = grey.skipSame(rowPos, x, grid.width, drawsGrey);
            if (x == grid.width) {
                break;
            }
            const auto pos = static_cast<std::size_t>((y * grid.width + x) * 4);
            if (samePixel(images.first, pos, images.second, pos)) {
                if (drawsGrey) {
                    grey.draw(pos);
                }
                continue;
            }
            const double delta = colourDelta(images.first, images.second, pos, pos, false);
            if (std::abs(delta) > maxDelta) {
                const bool aa =
                    o.include_aa == 0 && (antialiased(images.first, images.second, x, y, grid) ||
                                          antialiased(images.second, images.first, x, y, grid));
                if (aa) {
                    if (images.output != nullptr && o.diff_mask == 0) {
                        draw(images.output, pos, o.aa_color);
                    }
                } else {
                    if (images.output != nullptr) {
                        const bool alt = delta < 0 && o.has_diff_color_alt != 0;
                        draw(images.output, pos, alt ? o.diff_color_alt : o.diff_color);
                    }
                    ++changed;
                }
            } else if (drawsGrey) {
                grey.draw(pos);
            }
        }
    }
    return changed;
}

}  // namespace

std::uint64_t pixelmatchCount(const MatchImages& images,
                              const duoglance_pixelmatch_options& options) {
    // About a quarter of a million pixels a thread at least; threads cost more below that.
    const std::int64_t height = images.height;
    const std::int64_t rowsPerThread =
        std::max<std::int64_t>(1, (1 << 18) / std::max<std::int64_t>(1, images.width));
    const unsigned cores = std::max(1U, std::thread::hardware_concurrency());
    const auto threads = static_cast<std::int64_t>(std::min<std::int64_t>(
        std::min<std::int64_t>(cores, 16), (height + rowsPerThread - 1) / rowsPerThread));
    if (threads <= 1) {
        return matchRows(images, options, 0, height);
    }
    std::vector<std::uint64_t> counts(static_cast<std::size_t>(threads), 0);
    std::vector<std::thread> helpers;
    helpers.reserve(static_cast<std::size_t>(threads));
    const std::int64_t share = (height + threads - 1) / threads;
    const auto rows = [&](std::int64_t t) {
        counts[static_cast<std::size_t>(t)] =
            matchRows(images, options, t * share, std::min(height, (t + 1) * share));
    };
    std::int64_t started = 1;
    try {
        for (; started < threads; ++started) {
            helpers.emplace_back(rows, started);
        }
    } catch (const std::system_error&) {
        // No more threads to be had: the shares not started are done here.
    }
    for (std::int64_t t = started; t < threads; ++t) {
        rows(t);
    }
    rows(0);
    for (std::thread& helper : helpers) {
        helper.join();
    }
    std::uint64_t total = 0;
    for (const std::uint64_t count : counts) {
        total += count;
    }
    return total;
}

}  // namespace duoglance
