#include "images/jpeg_blocks.hpp"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

namespace duoglance::detail::jpeg {

namespace {

// stb's colour conversion, per pixel, in its order:
//   Y  = ((0.299 r + 0.587 g) + 0.114 b) - 128
//   Cb = ((-0.16874 r) - 0.33126 g) + 0.5 b
//   Cr = (0.5 r - 0.41869 g) - 0.08131 b
struct Ycc {
    float y, cb, cr;
};

// The scalar twin of convert, for blocks of one colour. Both must do the same operations in the
// same order, or a flat block would differ from what the full path gives. Red is the lowest byte,
// as the pixel bytes were copied into a little-endian word.
Ycc toYcc(std::uint32_t pixel) {
    const auto r = static_cast<float>(pixel & 0xFF);
    const auto g = static_cast<float>((pixel >> 8) & 0xFF);
    const auto b = static_cast<float>((pixel >> 16) & 0xFF);
    return {0.29900f * r + 0.58700f * g + 0.11400f * b - 128.0f,
            -0.16874f * r - 0.33126f * g + 0.50000f * b,
            0.50000f * r - 0.41869f * g - 0.08131f * b};
}

// Rounds half away from zero as stb does, (int)(v < 0 ? v - 0.5f : v + 0.5f).
std::int16_t roundQuantised(float v) {
    // The cast truncates towards zero, so the half is added away from zero first: -2.5 becomes
    // -3.0 and then -3, while 2.4 becomes 2.9 and then 2.
    return static_cast<std::int16_t>(v < 0 ? v - 0.5f : v + 0.5f);
}

// Must agree with the scalar version, since flat blocks use that one and the others this one. The
// sign bit of each lane is moved onto 0.5; for -0.0 that adds -0.5, which still truncates to 0.
__m128i roundQuantised(__m128 v) {
    const __m128 sign = _mm_and_ps(v, _mm_set1_ps(-0.0f));
    // v + (-0.5) is v - 0.5 to the bit; truncation is the C conversion.
    return _mm_cvttps_epi32(_mm_add_ps(v, _mm_or_ps(_mm_set1_ps(0.5f), sign)));
}

// A block whose values are all v: 64 v at DC, the rest zero.
void uniformBlock(float value, float divisor, Coefficients& out) {
    // Value 100 with a DC quantiser of 16 has a divisor of about 1/128, so DC is 6400 / 128 = 50.
    // The other 63 entries are not written and may hold anything; nonzero = 0 is what keeps
    // codeBlock from reading them.
    out.zigzag[0] = roundQuantised(64.0f * value * divisor);
    out.nonzero = 0;
}

// stb's one-dimensional scaled AAN DCT over eight values, on four lanes at once.
[[gnu::always_inline]] inline void dct8(__m128& d0, __m128& d1, __m128& d2, __m128& d3, __m128& d4,
                                        __m128& d5, __m128& d6, __m128& d7) {
    // Mirrored inputs are paired: the sums lead to the even outputs d0, d2, d4 and d6, the
    // differences to the odd ones. All eight inputs are read here before the first output is
    // written, which lets the transform work in place.
    const __m128 tmp0 = _mm_add_ps(d0, d7);
    const __m128 tmp7 = _mm_sub_ps(d0, d7);
    const __m128 tmp1 = _mm_add_ps(d1, d6);
    const __m128 tmp6 = _mm_sub_ps(d1, d6);
    const __m128 tmp2 = _mm_add_ps(d2, d5);
    const __m128 tmp5 = _mm_sub_ps(d2, d5);
    const __m128 tmp3 = _mm_add_ps(d3, d4);
    const __m128 tmp4 = _mm_sub_ps(d3, d4);

    // even part
    const __m128 even10 = _mm_add_ps(tmp0, tmp3);
    const __m128 even13 = _mm_sub_ps(tmp0, tmp3);
    const __m128 even11 = _mm_add_ps(tmp1, tmp2);
    const __m128 even12 = _mm_sub_ps(tmp1, tmp2);
    d0 = _mm_add_ps(even10, even11);
    d4 = _mm_sub_ps(even10, even11);
    // Outputs are left scaled by the AAN factors. No multiplication here undoes that; the divisors
    // do it together with the quantiser.
    const __m128 z1 = _mm_mul_ps(_mm_add_ps(even12, even13), _mm_set1_ps(0.707106781f));
    d2 = _mm_add_ps(even13, z1);
    d6 = _mm_sub_ps(even13, z1);

    // odd part
    const __m128 odd10 = _mm_add_ps(tmp4, tmp5);
    const __m128 odd11 = _mm_add_ps(tmp5, tmp6);
    const __m128 odd12 = _mm_add_ps(tmp6, tmp7);
    // z5 is shared by z2 and z4, so this rotation takes three multiplications instead of four.
    // Regrouping it would change the last bits of the result.
    const __m128 z5 = _mm_mul_ps(_mm_sub_ps(odd10, odd12), _mm_set1_ps(0.382683433f));
    const __m128 z2 = _mm_add_ps(_mm_mul_ps(odd10, _mm_set1_ps(0.541196100f)), z5);
    const __m128 z4 = _mm_add_ps(_mm_mul_ps(odd12, _mm_set1_ps(1.306562965f)), z5);
    const __m128 z3 = _mm_mul_ps(odd11, _mm_set1_ps(0.707106781f));
    const __m128 z11 = _mm_add_ps(tmp7, z3);
    const __m128 z13 = _mm_sub_ps(tmp7, z3);
    d5 = _mm_add_ps(z13, z2);
    d3 = _mm_sub_ps(z13, z2);
    d1 = _mm_add_ps(z11, z4);
    d7 = _mm_sub_ps(z11, z4);
}

// An 8 x 8 matrix as rows of two halves: left[r] holds columns 0-3 of row r, right[r] 4-7.
struct Matrix {
    __m128 left[8];
    __m128 right[8];
};

// Transposes four rows of four in place. The unpacks interleave, so ab0 is a0 b0 a1 b1 and cd0 is
// c0 d0 c1 d1; joining their low halves gives a0 b0 c0 d0, and their high halves a1 b1 c1 d1.
[[gnu::always_inline]] inline void transposeQuarter(__m128& a, __m128& b, __m128& c, __m128& d) {
    const __m128 ab0 = _mm_unpacklo_ps(a, b);
    const __m128 ab1 = _mm_unpackhi_ps(a, b);
    const __m128 cd0 = _mm_unpacklo_ps(c, d);
    const __m128 cd1 = _mm_unpackhi_ps(c, d);
    a = _mm_movelh_ps(ab0, cd0);
    b = _mm_movehl_ps(cd0, ab0);
    c = _mm_movelh_ps(ab1, cd1);
    d = _mm_movehl_ps(cd1, ab1);
}

// Transposes m; the quarters above and below the diagonal trade places.
[[gnu::always_inline]] inline void transpose(Matrix& m) {
    // The value at row 1, column 6 starts in right[1], lane 2. Its quarter's transpose moves it to
    // right[2], lane 1, and the swap below to left[6], lane 1, which is row 6, column 1.
    transposeQuarter(m.left[0], m.left[1], m.left[2], m.left[3]);
    transposeQuarter(m.right[4], m.right[5], m.right[6], m.right[7]);
    transposeQuarter(m.right[0], m.right[1], m.right[2], m.right[3]);
    transposeQuarter(m.left[4], m.left[5], m.left[6], m.left[7]);
    for (int k = 0; k < 4; ++k) {
        std::swap(m.right[k], m.left[k + 4]);
    }
}

// One vector holds the same row of four neighbouring columns, so a single dct8 call transforms
// those four columns.
[[gnu::always_inline]] inline void dctColumns(__m128 (&v)[8]) {
    dct8(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
}

// The quantised transform of 64 values read row by row with the given stride (in floats).
void transformValues(const float* values, std::ptrdiff_t stride, const float* divisors,
                     Coefficients& out) {
    Matrix m;
    for (std::ptrdiff_t r = 0; r < 8; ++r) {
        // These are aligned loads: values must be 16-byte aligned and stride a multiple of four.
        // The stride is 8 for a plane of its own and 16 for a quarter of a 16 x 16 luma plane.
        m.left[r] = _mm_load_ps(values + r * stride);
        m.right[r] = _mm_load_ps(values + r * stride + 4);
    }
    // Rows first, as stb: transposed, each row's eight values lie in one lane of eight vectors.
    transpose(m);
    dctColumns(m.left);
    dctColumns(m.right);
    // Back to the natural layout, so that the second pass runs over columns and the results line
    // up with the divisors, which are stored row by row.
    transpose(m);
    dctColumns(m.left);
    dctColumns(m.right);

    alignas(16) std::int16_t natural[64];
    for (std::ptrdiff_t r = 0; r < 8; ++r) {
        const __m128i left = roundQuantised(_mm_mul_ps(m.left[r], _mm_load_ps(divisors + 8 * r)));
        const __m128i right =
            roundQuantised(_mm_mul_ps(m.right[r], _mm_load_ps(divisors + 8 * r + 4)));
        // The pack narrows to 16 bits with saturation, but quantised coefficients of 8-bit samples
        // stay far inside that range. Columns 0-3 come first, so natural is in row order.
        _mm_store_si128(reinterpret_cast<__m128i*>(natural + 8 * r), _mm_packs_epi32(left, right));
    }
    // Reorders into sending order: zigzag[1] takes natural[1] and zigzag[2] takes natural[8], the
    // first value of the second row.
    for (int k = 0; k < 64; ++k) {
        out.zigzag[k] = natural[kNaturalOfZigzag[k]];
    }
    // Collects one bit per zero coefficient, sixteen at a time: the comparisons give all-ones
    // words, the pack makes them bytes, and the mask takes one bit from each.
    std::uint64_t zero = 0;
    const __m128i nothing = _mm_setzero_si128();
    for (int k = 0; k < 64; k += 16) {
        const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(&out.zigzag[k]));
        const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(&out.zigzag[k + 8]));
        const __m128i zeros =
            _mm_packs_epi16(_mm_cmpeq_epi16(a, nothing), _mm_cmpeq_epi16(b, nothing));
        zero |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(zeros)))
                << k;
    }
    // Bit 0 is cleared because DC is coded apart from the runs. If only zigzag[0] and zigzag[3]
    // are nonzero, ~zero is binary 1001 and nonzero becomes 1000.
    out.nonzero = ~zero & ~std::uint64_t{1};
}

// The comparison is by float value, so 0.0 and -0.0 count as equal; that does no harm, as both
// quantise to 0. The loads need the same alignment as in transformValues.
bool allEqual(const float* values, std::ptrdiff_t stride) {
    const __m128 first = _mm_set1_ps(values[0]);
    __m128 same = _mm_cmpeq_ps(first, first);
    for (std::ptrdiff_t r = 0; r < 8; ++r) {
        same = _mm_and_ps(same, _mm_cmpeq_ps(_mm_load_ps(values + r * stride), first));
        same = _mm_and_ps(same, _mm_cmpeq_ps(_mm_load_ps(values + r * stride + 4), first));
    }
    return _mm_movemask_ps(same) == 0xF;
}

// Tests the plane rather than the pixels: in a 16 x 16 square of several colours, one luma quarter
// or a whole colour plane can still be flat.
void transformOrSkip(const float* values, std::ptrdiff_t stride, const float* divisors,
                     Coefficients& out) {
    if (allEqual(values, stride)) {
        uniformBlock(values[0], divisors[0], out);
    } else {
        transformValues(values, stride, divisors, out);
    }
}

// side x side pixels of rgba (laid out as picture's) from (x, y) into pixels, row by row; past
// the picture's edges the last column and row repeat.
void gatherFrom(const Picture& picture, const std::uint8_t* rgba, int x, int y, int side,
                std::uint32_t* pixels) {
    const auto rowAt = [&](int row) {
        return picture.rowsAlike
                   ? rgba
                   : rgba + static_cast<std::size_t>(std::min(row, picture.height - 1)) *
                                static_cast<std::size_t>(picture.width) * 4;
    };
    const auto stride = static_cast<std::size_t>(side);
    if (x + side <= picture.width) {
        for (int r = 0; r < side; ++r) {
            std::memcpy(pixels + static_cast<std::size_t>(r) * stride,
                        rowAt(y + r) + static_cast<std::size_t>(x) * 4, stride * 4);
        }
        return;
    }
    for (int r = 0; r < side; ++r) {
        const std::uint8_t* row = rowAt(y + r);
        for (int c = 0; c < side; ++c) {
            std::memcpy(pixels + static_cast<std::size_t>(r) * stride + static_cast<std::size_t>(c),
                        row + static_cast<std::size_t>(std::min(x + c, picture.width - 1)) * 4, 4);
        }
    }
}

// The picture's side x side pixels from (x, y), as gatherFrom; side is 8 or 16.
void gather(const Picture& picture, int x, int y, int side, std::uint32_t* pixels) {
    gatherFrom(picture, picture.rgba, x, y, side, pixels);
    if (picture.minus == nullptr) {
        return;
    }
    alignas(16) std::uint32_t minus[256];
    gatherFrom(picture, picture.minus, x, y, side, minus);
    // |a - b| of unsigned bytes: one of the two saturated differences is 0, the other is it.
    for (int k = 0; k < side * side; k += 4) {
        const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(pixels + k));
        const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(minus + k));
        _mm_store_si128(reinterpret_cast<__m128i*>(pixels + k),
                        _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a)));
    }
}

// Whether count pixels (a multiple of four) have one colour, the fourth byte aside.
bool oneColour(const std::uint32_t* pixels, int count) {
    // Masks off the top byte of each word, which is the pixel's fourth byte in memory. Differences
    // from the first pixel are gathered with OR, so one differing pixel leaves a bit set to the
    // end.
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    const __m128i first = _mm_set1_epi32(static_cast<int>(pixels[0] & 0x00FFFFFF));
    __m128i differ = _mm_setzero_si128();
    for (int k = 0; k < count; k += 4) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + k));
        differ = _mm_or_si128(differ, _mm_xor_si128(_mm_and_si128(four, colour), first));
    }
    return _mm_movemask_epi8(_mm_cmpeq_epi32(differ, _mm_setzero_si128())) == 0xFFFF;
}

// toYcc on count pixels (a multiple of four), four at a time.
void convert(const std::uint32_t* pixels, int count, float* y, float* cb, float* cr) {
    // Pixels may be unaligned, but y, cb and cr are written with aligned stores. The nesting of
    // the additions and subtractions below follows the scalar expressions in toYcc and must stay
    // in step with them.
    const __m128i low = _mm_set1_epi32(0xFF);
    for (int k = 0; k < count; k += 4) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + k));
        const __m128 r = _mm_cvtepi32_ps(_mm_and_si128(four, low));
        const __m128 g = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(four, 8), low));
        const __m128 b = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(four, 16), low));
        const __m128 luma = _mm_add_ps(
            _mm_add_ps(_mm_mul_ps(_mm_set1_ps(0.29900f), r), _mm_mul_ps(_mm_set1_ps(0.58700f), g)),
            _mm_mul_ps(_mm_set1_ps(0.11400f), b));
        _mm_store_ps(y + k, _mm_sub_ps(luma, _mm_set1_ps(128.0f)));
        _mm_store_ps(cb + k, _mm_add_ps(_mm_sub_ps(_mm_mul_ps(_mm_set1_ps(-0.16874f), r),
                                                   _mm_mul_ps(_mm_set1_ps(0.33126f), g)),
                                        _mm_mul_ps(_mm_set1_ps(0.50000f), b)));
        _mm_store_ps(cr + k, _mm_sub_ps(_mm_sub_ps(_mm_mul_ps(_mm_set1_ps(0.50000f), r),
                                                   _mm_mul_ps(_mm_set1_ps(0.41869f), g)),
                                        _mm_mul_ps(_mm_set1_ps(0.08131f), b)));
    }
}

// stb's halving of a 16 x 16 plane: ((a + b) + c) + d times 0.25, where a and b are a pair in
// one row and c and d the pair below.
void halve(const float* plane, float* half) {
    const __m128 quarter = _mm_set1_ps(0.25f);
    for (std::ptrdiff_t row = 0; row < 8; ++row) {
        // One output row uses two input rows of 16 floats, hence the step of 32.
        const float* top = plane + row * 32;
        const float* bottom = top + 16;
        for (std::ptrdiff_t col = 0; col < 16; col += 8) {
            const __m128 t0 = _mm_load_ps(top + col);
            const __m128 t1 = _mm_load_ps(top + col + 4);
            const __m128 b0 = _mm_load_ps(bottom + col);
            const __m128 b1 = _mm_load_ps(bottom + col + 4);
            // The shuffles split eight neighbours into columns 0, 2, 4, 6 and 1, 3, 5, 7, so one
            // lane adds up one 2 x 2 square. For row 3 and col 8, input rows 6 and 7 from column 8
            // on become half[28] to half[31].
            const __m128 topEven = _mm_shuffle_ps(t0, t1, _MM_SHUFFLE(2, 0, 2, 0));
            const __m128 topOdd = _mm_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 1, 3, 1));
            const __m128 bottomEven = _mm_shuffle_ps(b0, b1, _MM_SHUFFLE(2, 0, 2, 0));
            const __m128 bottomOdd = _mm_shuffle_ps(b0, b1, _MM_SHUFFLE(3, 1, 3, 1));
            const __m128 sum =
                _mm_add_ps(_mm_add_ps(_mm_add_ps(topEven, topOdd), bottomEven), bottomOdd);
            _mm_store_ps(half + row * 8 + col / 2, _mm_mul_ps(sum, quarter));
        }
    }
}

}  // namespace

// The pixels are gathered first, so a block over the edge is judged with its repeated pixels, just
// as transformBlock444 sees it.
bool oneColour(const Picture& picture, int x, int y) {
    alignas(16) std::uint32_t pixels[64];
    gather(picture, x, y, 8, pixels);
    return oneColour(pixels, 64);
}

void transformBlock444(const Picture& picture, int x, int y, const Divisors& divisors,
                       Coefficients out[3]) {
    alignas(16) std::uint32_t pixels[64];
    gather(picture, x, y, 8, pixels);
    // One colour gives three flat planes, so a single conversion yields all three DC values
    // without any transform.
    if (oneColour(pixels, 64)) {
        const Ycc colour = toYcc(pixels[0]);
        uniformBlock(colour.y, divisors.luma[0], out[0]);
        uniformBlock(colour.cb, divisors.chroma[0], out[1]);
        uniformBlock(colour.cr, divisors.chroma[0], out[2]);
        return;
    }
    alignas(16) float luma[64];
    alignas(16) float cb[64];
    alignas(16) float cr[64];
    convert(pixels, 64, luma, cb, cr);
    transformValues(luma, 8, divisors.luma.data(), out[0]);
    transformValues(cb, 8, divisors.chroma.data(), out[1]);
    transformValues(cr, 8, divisors.chroma.data(), out[2]);
}

void transformMcu420(const Picture& picture, int x, int y, const Divisors& divisors,
                     Coefficients out[6]) {
    alignas(16) std::uint32_t pixels[256];
    gather(picture, x, y, 16, pixels);
    alignas(16) float luma[256];
    alignas(16) float cb[256];
    alignas(16) float cr[256];
    convert(pixels, 256, luma, cb, cr);
    // Where the four luma blocks start in the 16-wide plane: the lower two begin 8 rows down, at 8
    // * 16 = 128. The order is the one codeMcu sends them in.
    const int corners[4] = {0, 8, 128, 136};
    for (int k = 0; k < 4; ++k) {
        transformOrSkip(luma + corners[k], 16, divisors.luma.data(), out[k]);
    }
    // Serves Cb and then Cr; the Cb block is finished before the second halve overwrites it.
    alignas(16) float half[64];
    halve(cb, half);
    transformOrSkip(half, 8, divisors.chroma.data(), out[4]);
    halve(cr, half);
    transformOrSkip(half, 8, divisors.chroma.data(), out[5]);
}

}  // namespace duoglance::detail::jpeg
