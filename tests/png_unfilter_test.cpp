// The five PNG filters undone into RGBA, against the standard's definition: pictures are filtered
// here byte by byte, row by row with the filter types of a table, and unfiltering them must give
// the picture back, with the rows in a buffer of their own and inside the output as the fast PNG
// path lays them out. The values come from the full range and from a few close to each other and
// to the ends, where Paeth's ties and the byte arithmetic's wrap-around are frequent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "images/png_unfilter.hpp"

namespace duoglance {
namespace {

using Bytes = std::vector<std::uint8_t>;

int paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// width * height pixels of channels bytes, drawn from values (all 256 when empty).
Bytes picture(int width, int height, int channels, const Bytes& values, std::uint32_t seed) {
    std::mt19937 random(seed);
    Bytes plain(static_cast<std::size_t>(width) * height * channels);
    for (std::uint8_t& byte : plain) {
        byte =
            values.empty() ? static_cast<std::uint8_t>(random()) : values[random() % values.size()];
    }
    return plain;
}

// The rows of plain as inflated PNG data, row y filtered with filters[y % size].
Bytes filtered(const Bytes& plain, int width, int height, int channels,
               const std::vector<int>& filters) {
    const std::size_t stride = static_cast<std::size_t>(width) * channels;
    Bytes rows;
    for (int y = 0; y < height; ++y) {
        const int filter = filters[static_cast<std::size_t>(y) % filters.size()];
        rows.push_back(static_cast<std::uint8_t>(filter));
        for (std::size_t i = 0; i < stride; ++i) {
            const std::size_t at = y * stride + i;
            const bool left = i >= static_cast<std::size_t>(channels);
            const int a = left ? plain[at - channels] : 0;
            const int b = y > 0 ? plain[at - stride] : 0;
            const int c = y > 0 && left ? plain[at - stride - channels] : 0;
            const int predicted = filter == 1   ? a
                                  : filter == 2 ? b
                                  : filter == 3 ? (a + b) / 2
                                  : filter == 4 ? paeth(a, b, c)
                                                : 0;
            rows.push_back(static_cast<std::uint8_t>(plain[at] - predicted));
        }
    }
    return rows;
}

Bytes rgbaOf(const Bytes& plain, int channels) {
    Bytes rgba;
    for (std::size_t k = 0; k < plain.size(); k += channels) {
        rgba.insert(rgba.end(), plain.begin() + static_cast<std::ptrdiff_t>(k),
                    plain.begin() + static_cast<std::ptrdiff_t>(k) + channels);
        if (channels == 3) {
            rgba.push_back(255);
        }
    }
    return rgba;
}

enum class Layout {
    ownBuffer,     // the rows in a block of their own
    insideOutput,  // at the end of the output's block, as the fast PNG path puts them
    tightest,      // inside the output as early as allowed: a row starts where its output ends
};

// Unfilters rows of width x height into RGBA; false as unfilterToRgba refuses.
bool unfilter(const Bytes& rows, int width, int height, int channels, Layout layout, Bytes& rgba) {
    const std::size_t imageBytes = static_cast<std::size_t>(width) * height * 4;
    if (layout == Layout::ownBuffer) {
        Bytes raw = rows;
        raw.resize(rows.size() + 16);
        rgba.assign(imageBytes, 0);
        return detail::unfilterToRgba(raw.data(), rgba.data(), width, height, channels);
    }
    // Each row starts at or after the end of its own output row. RGBA rows are longer than
    // their output, so the first row decides how early they may start, RGB rows the last. The
    // fast path puts RGBA rows two output rows later than that.
    const std::size_t rowBytes = rows.size() / static_cast<std::size_t>(height);
    const std::size_t outRow = 4 * static_cast<std::size_t>(width);
    const std::size_t start =
        layout == Layout::insideOutput
            ? imageBytes + outRow + (channels == 4 ? height + 2 * outRow : 0) - rows.size()
        : channels == 4 ? outRow
                        : imageBytes - (static_cast<std::size_t>(height) - 1) * rowBytes;
    Bytes block(std::max(imageBytes, start + rows.size()) + 16, 0);
    std::uint8_t* raw = block.data() + start;
    std::copy(rows.begin(), rows.end(), raw);
    const bool done = detail::unfilterToRgba(raw, block.data(), width, height, channels);
    rgba.assign(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(imageBytes));
    return done;
}

TEST(png_unfilter, gives_back_the_picture_for_every_filter_sequence_and_width) {
    const std::vector<std::vector<int>> sequences = {
        {4},                             // Paeth everywhere, the first row against zeros
        {4, 4, 1},                       // pairs of Paeth rows and a row after them
        {0, 4, 2, 4, 4, 4, 3, 1, 4, 4},  // every type, Paeth alone, in a pair, in three
        {1},
        {2},
        {3},
        {0}};
    const std::vector<Bytes> valueSets = {{}, {0, 1, 2, 3, 254, 255}, {128, 129}};
    for (const int channels : {3, 4}) {
        for (const int width : {1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 17, 31, 64}) {
            for (std::size_t s = 0; s < sequences.size(); ++s) {
                for (std::size_t v = 0; v < valueSets.size(); ++v) {
                    for (const Layout layout :
                         {Layout::ownBuffer, Layout::insideOutput, Layout::tightest}) {
                        SCOPED_TRACE("channels " + std::to_string(channels) + ", width " +
                                     std::to_string(width) + ", sequence " + std::to_string(s) +
                                     ", values " + std::to_string(v) + ", layout " +
                                     std::to_string(static_cast<int>(layout)));
                        const int height = 11;
                        const Bytes plain = picture(width, height, channels, valueSets[v],
                                                    static_cast<std::uint32_t>(width) * 131 +
                                                        static_cast<std::uint32_t>(s));
                        Bytes rgba;
                        ASSERT_TRUE(unfilter(filtered(plain, width, height, channels, sequences[s]),
                                             width, height, channels, layout, rgba));
                        ASSERT_EQ(rgba, rgbaOf(plain, channels));
                    }
                }
            }
        }
    }
}

TEST(png_unfilter, refuses_a_filter_type_above_four_wherever_it_stands) {
    // The bad type after a Paeth row, inside a run of them, and as the row that would pair up.
    for (const std::vector<int>& sequence :
         {std::vector<int>{4, 5}, {4, 4, 5, 4}, {2, 4, 4, 4, 255}, {5, 4, 4}}) {
        for (const int channels : {3, 4}) {
            SCOPED_TRACE("sequence of " + std::to_string(sequence.size()) + ", channels " +
                         std::to_string(channels));
            const int width = 9;
            const auto height = static_cast<int>(sequence.size());
            const Bytes plain = picture(width, height, channels, {}, 7);
            for (const Layout layout :
                 {Layout::ownBuffer, Layout::insideOutput, Layout::tightest}) {
                Bytes rgba;
                EXPECT_FALSE(unfilter(filtered(plain, width, height, channels, sequence), width,
                                      height, channels, layout, rgba));
            }
        }
    }
}

}  // namespace
}  // namespace duoglance
