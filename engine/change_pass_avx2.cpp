// The change pass eight pixels at a time with AVX2, for processors that have it
// (engine/kernel_target.hpp: only the functions marked for AVX2 are compiled for it).
// The 256-bit forms work within each 128-bit half as SSE2's do, and every figure is made per
// pixel or summed, so the pixels come out in their order without crossing the halves.
#include "engine/change_pass_kernels.hpp"
#include "engine/kernel_target.hpp"

namespace duoglance::pass {

#ifdef DUOGLANCE_HAS_AVX2

namespace {

DUOGLANCE_TARGET_AVX2 inline __m256i load32(const Pixel* p) noexcept {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The sums of one segment, held where the compiler can keep them in registers. Zeroed by the AVX2
// code that makes them: a default initialiser would be compiled without AVX2.
struct Sums {
    __m256i squares;  // up to four squares per lane and group
    __m256i sad;      // byte differences, in 64-bit lanes
    __m256i rowMax;   // the largest byte difference per lane
    int groups;
};

class WideSegment {
public:
    DUOGLANCE_TARGET_AVX2 explicit WideSegment(PassState& s) : s_(s) {
        const SquareBounds bounds = squareBounds(s.maxDelta);
        low_ = bounds.low;
        high_ = bounds.high;
        small_ = bounds.small;
    }

    DUOGLANCE_TARGET_AVX2 void take(std::size_t rowStart, std::int32_t x0, std::int32_t x1) {
        std::int32_t x = x0;
        const Pixel* a = s_.a + rowStart;
        const Pixel* b = s_.b + rowStart;
        Sums sums{_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(), 0};
        // Thirty-two pixels at a time while they are equal.
        while (x + 32 <= x1) {
            const __m256i a0 = load32(a + x), b0 = load32(b + x);
            const __m256i a1 = load32(a + x + 8), b1 = load32(b + x + 8);
            const __m256i a2 = load32(a + x + 16), b2 = load32(b + x + 16);
            const __m256i a3 = load32(a + x + 24), b3 = load32(b + x + 24);
            const __m256i all = _mm256_and_si256(
                _mm256_and_si256(_mm256_cmpeq_epi8(a0, b0), _mm256_cmpeq_epi8(a1, b1)),
                _mm256_and_si256(_mm256_cmpeq_epi8(a2, b2), _mm256_cmpeq_epi8(a3, b3)));
            if (_mm256_movemask_epi8(all) != -1) {
                group(sums, rowStart, x, a0, b0);
                group(sums, rowStart, x + 8, a1, b1);
                group(sums, rowStart, x + 16, a2, b2);
                group(sums, rowStart, x + 24, a3, b3);
            }
            x += 32;
        }
        for (; x + 8 <= x1; x += 8) {
            group(sums, rowStart, x, load32(a + x), load32(b + x));
        }
        takeSquares(sums);
        alignas(32) std::uint8_t lanes[32];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), sums.rowMax);
        int best = 0;
        for (const std::uint8_t lane : lanes) {
            best = std::max(best, int{lane});
        }
        locateMaximum(s_, rowStart, x0, x, best);
        takeSegmentPlain(s_, rowStart, x, x1);
    }

private:
    DUOGLANCE_TARGET_AVX2 void group(Sums& sums, std::size_t rowStart, std::int32_t x, __m256i va,
                                     __m256i vb) {
        const __m256i zero = _mm256_setzero_si256();
        const __m256i ad = _mm256_or_si256(_mm256_subs_epu8(va, vb), _mm256_subs_epu8(vb, va));
        sums.sad = _mm256_add_epi64(sums.sad, _mm256_sad_epu8(ad, zero));
        sums.rowMax = _mm256_max_epu8(sums.rowMax, ad);

        const __m256i colourMask = _mm256_set1_epi32(0x00FFFFFF);
        const __m256i adColour = _mm256_and_si256(ad, colourMask);
        const __m256i lo = _mm256_unpacklo_epi8(adColour, zero);
        const __m256i hi = _mm256_unpackhi_epi8(adColour, zero);
        const __m256i pairsLo = _mm256_madd_epi16(lo, lo);
        const __m256i pairsHi = _mm256_madd_epi16(hi, hi);
        sums.squares = _mm256_add_epi32(sums.squares, _mm256_add_epi32(pairsLo, pairsHi));
        if (++sums.groups == kFlushGroups) {
            takeSquares(sums);
        }

        // Both pixels of every pair opaque and every colour difference small: none changed.
        const __m256i notOpaque =
            _mm256_andnot_si256(_mm256_and_si256(va, vb), _mm256_set1_epi32(-0x1000000));
        const __m256i large = _mm256_or_si256(
            _mm256_subs_epu8(adColour, _mm256_set1_epi8(static_cast<char>(small_))), notOpaque);
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(large, zero)) == -1) {
            return;
        }

        // Per pixel dR^2 + dG^2 + dB^2. Within each half the low unpack holds its first two
        // pixels and the high one its last two, so the even and odd pairs come out in order.
        const __m256 even = _mm256_shuffle_ps(
            _mm256_castsi256_ps(pairsLo), _mm256_castsi256_ps(pairsHi), _MM_SHUFFLE(2, 0, 2, 0));
        const __m256 odd = _mm256_shuffle_ps(_mm256_castsi256_ps(pairsLo),
                                             _mm256_castsi256_ps(pairsHi), _MM_SHUFFLE(3, 1, 3, 1));
        const __m256i sq = _mm256_add_epi32(_mm256_castps_si256(even), _mm256_castps_si256(odd));
        const __m256i equal = _mm256_cmpeq_epi32(va, vb);
        const __m256i opaque = _mm256_cmpeq_epi32(
            _mm256_or_si256(_mm256_and_si256(va, vb), colourMask), _mm256_set1_epi32(-1));
        const __m256i below = _mm256_cmpgt_epi32(_mm256_set1_epi32(low_ + 1), sq);
        const __m256i above = _mm256_cmpgt_epi32(sq, _mm256_set1_epi32(high_));
        const int unchanged = _mm256_movemask_ps(
            _mm256_castsi256_ps(_mm256_or_si256(equal, _mm256_and_si256(opaque, below))));
        const int changed =
            _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_and_si256(opaque, above)));
        settle(s_, rowStart + static_cast<std::size_t>(x), x, unchanged, changed, 8);
    }

    DUOGLANCE_TARGET_AVX2 void takeSquares(Sums& sums) {
        alignas(32) std::uint32_t lanes[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), sums.squares);
        for (const std::uint32_t lane : lanes) {
            s_.totals.squaredColourSum += lane;
        }
        alignas(32) std::uint64_t parts[4];
        _mm256_store_si256(reinterpret_cast<__m256i*>(parts), sums.sad);
        s_.totals.differenceSum += parts[0] + parts[1] + parts[2] + parts[3];
        sums.squares = _mm256_setzero_si256();
        sums.sad = _mm256_setzero_si256();
        sums.groups = 0;
    }

    // A lane adds up to four squares of at most 255^2 per group (red and green, or blue, of two
    // pixels), so 8192 groups stay below 2^31; they would wrap 32 bits after 16513.
    static constexpr int kFlushGroups = 8192;

    PassState& s_;
    std::int32_t low_ = 0;
    std::int32_t high_ = 0;
    int small_ = 0;
};

}  // namespace

void runAvx2(PassState& s, const Image& a, const IgnoreMask& mask) {
    WideSegment segment(s);
    forEachSegment(a, mask, s.runs, [&](std::size_t rowStart, std::int32_t x0, std::int32_t x1) {
        segment.take(rowStart, x0, x1);
    });
}

#else

void runAvx2(PassState& s, const Image& a, const IgnoreMask& mask) {
    runPlain(s, a, mask);
}

#endif

}  // namespace duoglance::pass
