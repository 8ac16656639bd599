// The resampling kernels with SSE2: a pixel's four channels in the lanes of two-double vectors.
#include <cstring>
#include <vector>

#include "engine/kernel_target.hpp"
#include "engine/resize_kernels.hpp"
#include "engine/resize_row_cache.hpp"

namespace duoglance::resampling {

#ifdef DUOGLANCE_HAS_SSE2

namespace {

inline void toDoubles(const Pixel& p, __m128d& rg, __m128d& ba) noexcept {
    std::int32_t bits;
    std::memcpy(&bits, p.data(), sizeof bits);
    const __m128i zero = _mm_setzero_si128();
    const __m128i wide = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bits), zero), zero);
    rg = _mm_cvtepi32_pd(wide);
    ba = _mm_cvtepi32_pd(_mm_shuffle_epi32(wide, _MM_SHUFFLE(3, 2, 3, 2)));
}

// The lanes hold 0 .. 255, which the saturating packs keep as they are.
inline void storeLanes(Pixel& out, __m128i v) noexcept {
    const __m128i words = _mm_packs_epi32(v, v);
    const std::int32_t bits = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
    std::memcpy(out.data(), &bits, sizeof bits);
}

// A target pixel's four channel values as 32-bit lanes.
struct Sse2Lanes {
    using Values = __m128i;

    // The row weights in both lanes of a two-double vector.
    struct Row {
        explicit Row(const BilinearRow& r) noexcept
            : row(r), iy(_mm_set1_pd(r.iy)), yd(_mm_set1_pd(r.yd)) {}
        BilinearRow row;
        __m128d iy;
        __m128d yd;
    };

    // Lane by lane the same multiplications and additions in the same order as one channel at
    // a time; cvttpd2dq truncates exactly like the conversion it stands for.
    static Values of(const Row& r, Index x) noexcept {
        const BilinearRow& row = r.row;
        const __m128d ix = _mm_loadu_pd(row.columnWeights + 4 * x);
        const __m128d xd = _mm_loadu_pd(row.columnWeights + 4 * x + 2);
        __m128d rg00, ba00, rg10, ba10, rg01, ba01, rg11, ba11;
        toDoubles(row.r00[row.left[x]], rg00, ba00);
        toDoubles(row.r10[row.right[x]], rg10, ba10);
        toDoubles(row.r01[row.left[x]], rg01, ba01);
        toDoubles(row.r11[row.right[x]], rg11, ba11);
        const auto sum = [&](__m128d p00, __m128d p10, __m128d p01, __m128d p11) {
            __m128d v = _mm_mul_pd(_mm_mul_pd(p00, ix), r.iy);
            v = _mm_add_pd(v, _mm_mul_pd(_mm_mul_pd(p10, xd), r.iy));
            v = _mm_add_pd(v, _mm_mul_pd(_mm_mul_pd(p01, ix), r.yd));
            v = _mm_add_pd(v, _mm_mul_pd(_mm_mul_pd(p11, xd), r.yd));
            return _mm_cvttpd_epi32(v);
        };
        return _mm_unpacklo_epi64(sum(rg00, rg10, rg01, rg11), sum(ba00, ba10, ba01, ba11));
    }

    static Values meanOf(Values a, Values b) noexcept {
        return _mm_srli_epi32(_mm_add_epi32(a, b), 1);
    }

    static void store(Pixel& out, Values v) noexcept { storeLanes(out, v); }
};

// The column weights doubled, one per lane: weight k of column x at 8 x + 2 k and 8 x + 2 k + 1.
std::vector<double> lanePairs(const CubicAxis& columns) {
    const Index tw = countOf(columns);
    std::vector<double> pairs(8 * static_cast<std::size_t>(tw));
    for (Index x = 0; x < tw; ++x) {
        for (Index k = 0; k < 4; ++k) {
            pairs[8 * x + 2 * k] = pairs[8 * x + 2 * k + 1] = columns.weights[x][k];
        }
    }
    return pairs;
}

// One target row of bicubic from the rows of r.
void bicubicRow(const CubicRows& r, const CubicAxis& columns, const double* cw, const Pixel* alpha,
                Pixel* out) noexcept {
    const std::int32_t* index = columns.index.data();
    const std::int32_t* first = columns.first.data();
    const std::int32_t* last = columns.last.data();
    __m128d wy[4];
    for (int k = 0; k < 4; ++k) {
        wy[k] = _mm_set1_pd(r.weights[k]);
    }
    const __m128i low = _mm_set1_epi32(0xFF);
    const Index tw = countOf(columns);
    for (Index x = 0; x < tw; ++x) {
        const Index xi = index[x];
        __m128i rg = _mm_setzero_si128();
        __m128i ba = _mm_setzero_si128();
        for (int m = first[x]; m <= last[x]; ++m) {
            const __m128d wx = _mm_loadu_pd(cw + 8 * x + 2 * (static_cast<Index>(m) + 1));
            for (int k = 0; k < r.count; ++k) {
                const double* v = r.rows[k] + 4 * (xi + static_cast<Index>(m));
                const __m128d vrg = _mm_mul_pd(_mm_mul_pd(_mm_loadu_pd(v), wx), wy[k]);
                const __m128d vba = _mm_mul_pd(_mm_mul_pd(_mm_loadu_pd(v + 2), wx), wy[k]);
                rg = _mm_add_epi32(rg, _mm_cvttpd_epi32(vrg));
                ba = _mm_add_epi32(ba, _mm_cvttpd_epi32(vba));
            }
        }
        storeLanes(out[x], _mm_and_si128(_mm_unpacklo_epi64(rg, ba), low));
        out[x][3] = alpha[xi][3];
    }
}

void bicubicSse2(const Image& source, Image& target, const CubicAxis& columns,
                 const CubicAxis& rows) {
    const Index sw = source.width;
    const std::vector<double> pairs = lanePairs(columns);
    DoubleRows cache(source.data.data(), sw, toDoubleRowPlain);
    for (Index y = 0; y < countOf(rows); ++y) {
        const CubicRows r = cubicRows(cache, rows, y);
        const Pixel* alpha = source.data.data() + static_cast<Index>(rows.index[y]) * sw;
        bicubicRow(r, columns, pairs.data(), alpha, tileRow(target, columns, rows, y));
    }
}

}  // namespace

const ResizeKernels& sse2Kernels() noexcept {
    static constexpr ResizeKernels kernels{bilinearRows<Sse2Lanes>, trilinearRows<Sse2Lanes>,
                                           bicubicSse2};
    return kernels;
}

#else

const ResizeKernels& sse2Kernels() noexcept {
    return plainKernels();
}

#endif

}  // namespace duoglance::resampling
