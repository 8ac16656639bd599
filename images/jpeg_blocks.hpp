// The arithmetic of the JPEG encoder for one block at a time: colour conversion, the forward DCT
// and quantisation, in single precision and in the order of operations of stb_image_write 1.16,
// whose bytes the encoder reproduces. Private to images/.
//
// Every float operation is the one stb performs, in its order, so the quantised coefficients are
// the same to the bit: colour conversion per pixel, the scaled AAN DCT over rows and then
// columns, one multiplication by the divisor and rounding half away from zero. The SIMD code
// runs that sequence on four rows or columns at once. A block whose 64 values are equal skips
// the transform: its DCT is exactly 64 times the value at DC and zero elsewhere (sums of equal
// values and their doublings are exact in floating point), and that is what the full transform
// would give.
#pragma once

#include <array>
#include <cstdint>

namespace duoglance::detail::jpeg {

// The zig-zag sequence of the standard (its figure A.6): entry k is the natural (row by row)
// index of the k-th coefficient sent. Odd anti-diagonals run down to the left, even ones up.
constexpr std::array<std::uint8_t, 64> makeNaturalOfZigzag() {
    std::array<std::uint8_t, 64> order{};
    int k = 0;
    for (int sum = 0; sum < 15; ++sum) {
        const int first = sum < 8 ? 0 : sum - 7;
        const int last = sum < 8 ? sum : 7;
        for (int i = 0; i <= last - first; ++i) {
            const int row = sum % 2 == 1 ? first + i : last - i;
            order[k++] = static_cast<std::uint8_t>(row * 8 + sum - row);
        }
    }
    return order;
}

inline constexpr std::array<std::uint8_t, 64> kNaturalOfZigzag = makeNaturalOfZigzag();

// The quantised coefficients of one 8 x 8 block in zig-zag order. Only the entries nonzero names
// are meaningful besides zigzag[0] (DC): bit k is set when zigzag[k] != 0, for k = 1 to 63.
struct Coefficients {
    alignas(16) std::array<std::int16_t, 64> zigzag;
    std::uint64_t nonzero = 0;
};

// What each coefficient is multiplied by before rounding, in natural (row by row) order:
// 1 / (quantiser * aan[row] * aan[column]), as single precision.
struct Divisors {
    alignas(16) std::array<float, 64> luma;
    alignas(16) std::array<float, 64> chroma;
};

// Where the encoder reads: width x height pixels of four bytes, rows packed. Blocks reaching past
// the right or bottom edge repeat the last column or row.
struct Picture {
    const std::uint8_t* rgba = nullptr;
    int width = 0;
    int height = 0;
    // Every row is the first, as in a picture of one colour, which then needs one row only.
    bool rowsAlike = false;
    // When set, pixels laid out as rgba's, and the picture is their absolute difference from
    // rgba's, byte by byte: the difference image, read without being made.
    const std::uint8_t* minus = nullptr;
};

// Whether the 8 x 8 pixels from (x, y) have one colour (the fourth byte aside).
bool oneColour(const Picture& picture, int x, int y);

// The block whose top-left pixel is (x, y), without subsampling: Y, Cb, Cr in out[0..2].
void transformBlock444(const Picture& picture, int x, int y, const Divisors& divisors,
                       Coefficients out[3]);

// The 16 x 16 pixels from (x, y) with the colour halved both ways: the four luma blocks in the
// order left-top, right-top, left-bottom, right-bottom, then Cb and Cr, in out[0..5].
void transformMcu420(const Picture& picture, int x, int y, const Divisors& divisors,
                     Coefficients out[6]);

}  // namespace duoglance::detail::jpeg
