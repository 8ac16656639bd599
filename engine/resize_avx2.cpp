// The resampling kernels with AVX2, for processors that have it (engine/kernel_target.hpp: only
// the functions marked for AVX2 are compiled for it): a pixel's four channels in one
// four-double vector, and source rows read more than once converted once (the row cache).
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "engine/kernel_target.hpp"
#include "engine/resize_kernels.hpp"
#include "engine/resize_row_cache.hpp"

namespace duoglance::resampling {

#ifdef DUOGLANCE_HAS_AVX2

namespace {

using Lanes = __m128i;  // a pixel's four channel values, 32 bits each

// Copies the four bytes through an integer, which asks no alignment of the pixel, then widens them
// without sign: channel 0 lands in lane 0 and 255 stays 255.0.
DUOGLANCE_TARGET_AVX2 inline __m256d toDoubles(const Pixel& p) noexcept {
    std::int32_t bits;
    std::memcpy(&bits, p.data(), sizeof bits);
    return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(bits)));
}

// The converter given to DoubleRows. Pixel x fills values 4x to 4x + 3, the layout on which the
// readers of converted rows base their offsets.
DUOGLANCE_TARGET_AVX2 void toDoubleRow(const Pixel* pixels, Index count, double* values) noexcept {
    for (Index x = 0; x < count; ++x) {
        _mm256_storeu_pd(values + 4 * x, toDoubles(pixels[x]));
    }
}

// The mean rounded down, equal to blendPixel with t 0.5 and d 1 on whole channel values: 10 and 15
// give 12. The lanes are 0 to 255, so the sum cannot overflow.
DUOGLANCE_TARGET_AVX2 inline Lanes meanOf(Lanes a, Lanes b) noexcept {
    return _mm_srli_epi32(_mm_add_epi32(a, b), 1);
}

// The lanes hold 0 .. 255, which the saturating packs keep as they are.
DUOGLANCE_TARGET_AVX2 inline void store(Pixel& out, Lanes v) noexcept {
    // Two packs narrow 32 bits to 16 and then to 8. Each doubles its input, so the low four bytes
    // of the result are the pixel.
    const __m128i words = _mm_packs_epi32(v, v);
    const std::int32_t bits = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
    std::memcpy(out.data(), &bits, sizeof bits);
}

// One target row of a bilinear pass reading the source bytes, or rows converted to doubles
// once (DoubleRow): the same values either way.
struct ByteRow {
    BilinearRow row;
    __m256d iy, yd;
};

// Borrows its pointers from the plan and from the row cache, so both must outlive it. r holds the
// rows in the order r00, r10, r01, r11, the first two weighted by iy and the last two by yd.
struct DoubleRow {
    const double* r[4];
    const std::int32_t* left;
    const std::int32_t* right;
    const double* columnWeights;
    __m256d iy, yd;
};

// The form is chosen at compile time, so the loop over the pixels carries no test for it.
template <bool Converted>
using PassRow = std::conditional_t<Converted, DoubleRow, ByteRow>;

template <bool Converted>
DUOGLANCE_TARGET_AVX2 PassRow<Converted> passRow(const BilinearPlan& plan, DoubleRows& cache,
                                                 Index y) {
    // Each target row has two neighbouring weights in the plan, iy and then yd; spread over all
    // lanes here, they serve the whole row.
    const __m256d iy = _mm256_set1_pd(plan.rowWeights[2 * y]);
    const __m256d yd = _mm256_set1_pd(plan.rowWeights[2 * y + 1]);
    if constexpr (Converted) {
        DoubleRow d{{}, plan.left.data(), plan.right.data(), plan.columnWeights.data(), iy, yd};
        cache.fetch(plan.rows[y].data(), 4, d.r);
        return d;
    } else {
        return {rowOf(plan, y), iy, yd};
    }
}

DUOGLANCE_TARGET_AVX2 inline __m256d weighted(__m256d p, __m256d wx, __m256d wy) noexcept {
    // The grouping (p * wx) * wy is part of the result: floating-point products round at each
    // step, and another order could change the last bit and so a truncated value.
    return _mm256_mul_pd(_mm256_mul_pd(p, wx), wy);
}

// Lane by lane the multiplications and additions of the plain kernel, in its order.
DUOGLANCE_TARGET_AVX2 inline Lanes bilinearLanes(const ByteRow& b, Index x) noexcept {
    const BilinearRow& r = b.row;
    // columnWeights holds four doubles per target column, of which this form reads the first and
    // the third: for x = 3, entries 12 and 14.
    const __m256d ix = _mm256_broadcast_sd(r.columnWeights + 4 * x);
    const __m256d xd = _mm256_broadcast_sd(r.columnWeights + 4 * x + 2);
    __m256d v = weighted(toDoubles(r.r00[r.left[x]]), ix, b.iy);
    v = _mm256_add_pd(v, weighted(toDoubles(r.r10[r.right[x]]), xd, b.iy));
    v = _mm256_add_pd(v, weighted(toDoubles(r.r01[r.left[x]]), ix, b.yd));
    v = _mm256_add_pd(v, weighted(toDoubles(r.r11[r.right[x]]), xd, b.yd));
    // The truncating conversion is required, as _mm256_cvtpd_epi32 would round by the current
    // mode: 12.7 has to become 12, not 13.
    return _mm256_cvttpd_epi32(v);
}

DUOGLANCE_TARGET_AVX2 inline Lanes bilinearLanes(const DoubleRow& d, Index x) noexcept {
    const __m256d ix = _mm256_broadcast_sd(d.columnWeights + 4 * x);
    const __m256d xd = _mm256_broadcast_sd(d.columnWeights + 4 * x + 2);
    // The plan counts columns in pixels, the converted rows in doubles: column 5 starts at double
    // 20.
    const Index l = 4 * static_cast<Index>(d.left[x]);
    const Index r = 4 * static_cast<Index>(d.right[x]);
    __m256d v = weighted(_mm256_loadu_pd(d.r[0] + l), ix, d.iy);
    v = _mm256_add_pd(v, weighted(_mm256_loadu_pd(d.r[1] + r), xd, d.iy));
    v = _mm256_add_pd(v, weighted(_mm256_loadu_pd(d.r[2] + l), ix, d.yd));
    v = _mm256_add_pd(v, weighted(_mm256_loadu_pd(d.r[3] + r), xd, d.yd));
    return _mm256_cvttpd_epi32(v);
}

template <bool Converted>
DUOGLANCE_TARGET_AVX2 void bilinearPass(Image& target, const BilinearPlan& plan) {
    const Index tw = plan.columnCount();
    // Lives for the whole pass, so that a source row converted for one target row can serve the
    // next. The byte form never fetches from it.
    DoubleRows cache(plan.pixels, plan.stride, toDoubleRow);
    for (Index y = 0; y < plan.rowCount(); ++y) {
        const PassRow<Converted> row = passRow<Converted>(plan, cache, y);
        Pixel* out = tileRow(target, plan, y);
        for (Index x = 0; x < tw; ++x) {
            store(out[x], bilinearLanes(row, x));
        }
    }
}

template <bool FirstConverted, bool SecondConverted>
DUOGLANCE_TARGET_AVX2 void trilinearPass(Image& target, const BilinearPlan& first,
                                         const BilinearPlan& second) {
    const Index tw = first.columnCount();
    // Each plan has a cache of its own, because the passes read different source rows and either
    // may be in the byte form.
    DoubleRows firstCache(first.pixels, first.stride, toDoubleRow);
    DoubleRows secondCache(second.pixels, second.stride, toDoubleRow);
    for (Index y = 0; y < first.rowCount(); ++y) {
        const PassRow<FirstConverted> a = passRow<FirstConverted>(first, firstCache, y);
        const PassRow<SecondConverted> b = passRow<SecondConverted>(second, secondCache, y);
        // The counts and the target row come from the first plan alone, so both plans must
        // describe the same tile, as trilinearWith makes them.
        Pixel* out = tileRow(target, first, y);
        for (Index x = 0; x < tw; ++x) {
            // Both passes are truncated to whole channel values before they are averaged.
            // Averaging the doubles would differ: 10.6 and 11.6 must give 10, not 11.
            store(out[x], meanOf(bilinearLanes(a, x), bilinearLanes(b, x)));
        }
    }
}

void bilinearAvx2(Image& target, const BilinearPlan& plan) {
    // Decided once per call. Both forms give the same pixels, so the choice affects speed alone.
    plan.convertRowsOnce() ? bilinearPass<true>(target, plan) : bilinearPass<false>(target, plan);
}

void trilinearAvx2(Image& target, const BilinearPlan& first, const BilinearPlan& second) {
    // The two plans decide separately, which is why all four combinations are instantiated.
    if (first.convertRowsOnce()) {
        second.convertRowsOnce() ? trilinearPass<true, true>(target, first, second)
                                 : trilinearPass<true, false>(target, first, second);
    } else {
        second.convertRowsOnce() ? trilinearPass<false, true>(target, first, second)
                                 : trilinearPass<false, false>(target, first, second);
    }
}

// The M x N taps from source column `column` on; fixed counts, so that everything unrolls.
template <int N, int M>
DUOGLANCE_TARGET_AVX2 inline __m128i cubicTaps(const double* const* rows, const __m256d* wy,
                                               const double* wx, Index column) noexcept {
    __m128i acc = _mm_setzero_si128();
    for (int m = 0; m < M; ++m) {
        const __m256d w = _mm256_broadcast_sd(wx + m);
        for (int k = 0; k < N; ++k) {
            const __m256d v = _mm256_loadu_pd(rows[k] + 4 * (column + m));
            // Every tap is truncated before it is added: two taps of 1.6 add 2, not 3. Summing in
            // double and converting once would therefore change the pixels.
            acc = _mm_add_epi32(acc, _mm256_cvttpd_epi32(weighted(v, w, wy[k])));
        }
    }
    return acc;
}

// The taps of one target pixel whose columns span `span` offsets.
template <int N>
DUOGLANCE_TARGET_AVX2 inline __m128i cubicPixel(const double* const* rows, const __m256d* wy,
                                                const double* wx, Index column, int span) noexcept {
    switch (span) {
        case 1:
            return cubicTaps<N, 1>(rows, wy, wx, column);
        case 2:
            return cubicTaps<N, 2>(rows, wy, wx, column);
        case 3:
            return cubicTaps<N, 3>(rows, wy, wx, column);
        case 4:
            return cubicTaps<N, 4>(rows, wy, wx, column);
        // No column offset is inside the source, so nothing is added and the colour is zero.
        default:
            return _mm_setzero_si128();
    }
}

// One target row whose taps cover N source rows.
template <int N>
DUOGLANCE_TARGET_AVX2 void bicubicRow(const CubicRows& r, const CubicAxis& columns,
                                      const Pixel* alpha, Pixel* out, Index tw) noexcept {
    const std::int32_t* index = columns.index.data();
    const std::int32_t* first = columns.first.data();
    const std::int32_t* last = columns.last.data();
    const std::array<double, 4>* weights = columns.weights.data();
    // An array may not have length zero, so the form for no rows keeps one unused element.
    const double* rows[std::max(N, 1)] = {};
    __m256d wy[std::max(N, 1)] = {};
    for (int k = 0; k < N; ++k) {
        rows[k] = r.rows[k];
        wy[k] = _mm256_set1_pd(r.weights[k]);
    }
    // Keeps the low eight bits, as an 8-bit accumulator would: a sum of 260 becomes 4 and -1
    // becomes 255. Without the mask the packs in store would saturate these to 255 and 0.
    const __m128i low = _mm_set1_epi32(0xFF);
    for (Index x = 0; x < tw; ++x) {
        const Index xi = index[x];
        // first and last are offsets from xi, starting at -1, and the weight of offset -1 is in
        // slot 0; hence the + 1 below. At xi = 0 offset -1 is outside, so m0 is 0: with last 2,
        // three taps read columns 0 to 2 with slots 1 to 3.
        const int m0 = first[x];
        const __m128i acc =
            cubicPixel<N>(rows, wy, weights[x].data() + m0 + 1, xi + m0, last[x] - m0 + 1);
        store(out[x], _mm_and_si128(acc, low));
        // Has to follow store, which writes all four channels; the filtered alpha is replaced by
        // that of the source pixel at the truncated position.
        out[x][3] = alpha[xi][3];
    }
}

void bicubicAvx2(const Image& source, Image& target, const CubicAxis& columns,
                 const CubicAxis& rows) {
    const Index sw = source.width;
    const Index tw = countOf(columns);
    DoubleRows cache(source.data.data(), sw, toDoubleRow);
    for (Index y = 0; y < countOf(rows); ++y) {
        const CubicRows r = cubicRows(cache, rows, y);
        // Alpha is read from the source bytes at the row's truncated position, whichever rows the
        // taps cover.
        const Pixel* alpha = source.data.data() + static_cast<Index>(rows.index[y]) * sw;
        Pixel* out = tileRow(target, columns, rows, y);
        // Turns the number of rows into a template argument, so the loops over the taps have fixed
        // counts.
        switch (r.count) {
            case 1:
                bicubicRow<1>(r, columns, alpha, out, tw);
                break;
            case 2:
                bicubicRow<2>(r, columns, alpha, out, tw);
                break;
            case 3:
                bicubicRow<3>(r, columns, alpha, out, tw);
                break;
            case 4:
                bicubicRow<4>(r, columns, alpha, out, tw);
                break;
            default:
                // No source row is covered: the colour comes out zero, but alpha is still copied.
                bicubicRow<0>(r, columns, alpha, out, tw);
                break;
        }
    }
}

}  // namespace

const ResizeKernels& avx2Kernels() noexcept {
    // The entries are positional: bilinear, trilinear, bicubic. Fetching the table runs no AVX2
    // code; calling its entries does, so the caller must have checked the processor.
    static constexpr ResizeKernels kernels{bilinearAvx2, trilinearAvx2, bicubicAvx2};
    return kernels;
}

#else

// Where the build has no AVX2 the function still exists, so kernelsFor needs no condition of its
// own.
const ResizeKernels& avx2Kernels() noexcept {
    return plainKernels();
}

#endif

}  // namespace duoglance::resampling
