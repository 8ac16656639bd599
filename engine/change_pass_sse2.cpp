// The change pass four pixels at a time with SSE2, which every x86-64 processor has.
#include "engine/change_pass_kernels.hpp"
#include "engine/kernel_target.hpp"

namespace duoglance::pass {

#ifdef DUOGLANCE_HAS_SSE2

namespace {

inline __m128i load16(const Pixel* p) noexcept {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The vector pass over pixels x0 to x1 - 1 of one row, four pixels at a time, with the squares
// held in 32-bit lanes for at most kFlushGroups groups between flushes into 64 bits.
// The sums of one segment, held where the compiler can keep them in registers.
struct Sums {
    __m128i squares = _mm_setzero_si128();  // up to four squares per lane and group
    __m128i sad = _mm_setzero_si128();      // byte differences, in 64-bit lanes
    __m128i rowMax = _mm_setzero_si128();   // the largest byte difference per lane
    int groups = 0;
};

class VectorSegment {
public:
    explicit VectorSegment(PassState& s) : s_(s) {
        const SquareBounds bounds = squareBounds(s.maxDelta);
        low_ = bounds.low;
        high_ = bounds.high;
        smallStep_ = _mm_set1_epi8(static_cast<char>(bounds.small));
    }

    void take(std::size_t rowStart, std::int32_t x0, std::int32_t x1) {
        std::int32_t x = x0;
        const Pixel* a = s_.a + rowStart;
        const Pixel* b = s_.b + rowStart;
        Sums sums;
        // Sixteen pixels at a time while they are equal: flat and unchanged areas cost a compare.
        while (x + 16 <= x1) {
            const __m128i a0 = load16(a + x), b0 = load16(b + x);
            const __m128i a1 = load16(a + x + 4), b1 = load16(b + x + 4);
            const __m128i a2 = load16(a + x + 8), b2 = load16(b + x + 8);
            const __m128i a3 = load16(a + x + 12), b3 = load16(b + x + 12);
            const __m128i all =
                _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(a0, b0), _mm_cmpeq_epi8(a1, b1)),
                              _mm_and_si128(_mm_cmpeq_epi8(a2, b2), _mm_cmpeq_epi8(a3, b3)));
            if (_mm_movemask_epi8(all) != 0xFFFF) {
                group(sums, rowStart, x, a0, b0);
                group(sums, rowStart, x + 4, a1, b1);
                group(sums, rowStart, x + 8, a2, b2);
                group(sums, rowStart, x + 12, a3, b3);
            }
            x += 16;
        }
        for (; x + 4 <= x1; x += 4) {
            group(sums, rowStart, x, load16(a + x), load16(b + x));
        }
        takeSquares(sums);
        locateMaximum(sums, rowStart, x0, x);
        takeSegmentPlain(s_, rowStart, x, x1);
    }

    VectorSegment(const VectorSegment&) = delete;
    VectorSegment& operator=(const VectorSegment&) = delete;

private:
    void group(Sums& sums, std::size_t rowStart, std::int32_t x, __m128i va, __m128i vb) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i ad = _mm_or_si128(_mm_subs_epu8(va, vb), _mm_subs_epu8(vb, va));
        sums.sad = _mm_add_epi64(sums.sad, _mm_sad_epu8(ad, zero));
        sums.rowMax = _mm_max_epu8(sums.rowMax, ad);

        // The squares of the colour differences, in pairs of channels: the alpha bytes masked
        // off and widened to 16 bits.
        const __m128i colourMask = _mm_set1_epi32(0x00FFFFFF);
        const __m128i adColour = _mm_and_si128(ad, colourMask);
        const __m128i lo = _mm_unpacklo_epi8(adColour, zero);
        const __m128i hi = _mm_unpackhi_epi8(adColour, zero);
        const __m128i pairsLo = _mm_madd_epi16(lo, lo);
        const __m128i pairsHi = _mm_madd_epi16(hi, hi);
        sums.squares = _mm_add_epi32(sums.squares, _mm_add_epi32(pairsLo, pairsHi));
        if (++sums.groups == kFlushGroups) {
            takeSquares(sums);
        }

        // Both pixels of every pair opaque and every colour difference small: none changed.
        // (Equal pixels have no difference at all.)
        const __m128i notOpaque =
            _mm_andnot_si128(_mm_and_si128(va, vb), _mm_set1_epi32(-0x1000000));
        const __m128i large = _mm_or_si128(_mm_subs_epu8(adColour, smallStep_), notOpaque);
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(large, zero)) == 0xFFFF) {
            return;
        }

        // Per pixel dR^2 + dG^2 + dB^2: the pairs of each pixel added.
        const __m128 even = _mm_shuffle_ps(_mm_castsi128_ps(pairsLo), _mm_castsi128_ps(pairsHi),
                                           _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 odd = _mm_shuffle_ps(_mm_castsi128_ps(pairsLo), _mm_castsi128_ps(pairsHi),
                                          _MM_SHUFFLE(3, 1, 3, 1));
        const __m128i sq = _mm_add_epi32(_mm_castps_si128(even), _mm_castps_si128(odd));
        const __m128i equal = _mm_cmpeq_epi32(va, vb);
        const __m128i opaque =
            _mm_cmpeq_epi32(_mm_or_si128(_mm_and_si128(va, vb), colourMask), _mm_set1_epi32(-1));
        const __m128i below = _mm_cmplt_epi32(sq, _mm_set1_epi32(low_ + 1));
        const __m128i above = _mm_cmpgt_epi32(sq, _mm_set1_epi32(high_));
        const int unchanged =
            _mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(equal, _mm_and_si128(opaque, below))));
        const int changed = _mm_movemask_ps(_mm_castsi128_ps(_mm_and_si128(opaque, above)));
        settle(s_, rowStart + static_cast<std::size_t>(x), x, unchanged, changed, 4);
    }

    void locateMaximum(const Sums& sums, std::size_t rowStart, std::int32_t x0, std::int32_t x1) {
        alignas(16) std::uint8_t lanes[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sums.rowMax);
        int best = 0;
        for (const std::uint8_t lane : lanes) {
            best = std::max(best, int{lane});
        }
        pass::locateMaximum(s_, rowStart, x0, x1, best);
    }

    void takeSquares(Sums& sums) {
        alignas(16) std::uint32_t lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sums.squares);
        s_.totals.squaredColourSum +=
            std::uint64_t{lanes[0]} + lanes[1] + std::uint64_t{lanes[2]} + lanes[3];
        sums.squares = _mm_setzero_si128();
        sums.groups = 0;
        alignas(16) std::uint64_t parts[2];
        _mm_store_si128(reinterpret_cast<__m128i*>(parts), sums.sad);
        s_.totals.differenceSum += parts[0] + parts[1];
        sums.sad = _mm_setzero_si128();
    }

    // A lane adds up to four squares of at most 255^2 per group (red and green, or blue, of two
    // pixels), so 8192 groups stay below 2^31; they would wrap 32 bits after 16513.
    static constexpr int kFlushGroups = 8192;

    PassState& s_;
    std::int32_t low_ = 0;
    std::int32_t high_ = 0;
    __m128i smallStep_ = _mm_setzero_si128();
};

}  // namespace

void runSse2(PassState& s, const Image& a, const IgnoreMask& mask) {
    VectorSegment segment(s);
    forEachSegment(a, mask, s.runs, [&](std::size_t rowStart, std::int32_t x0, std::int32_t x1) {
        segment.take(rowStart, x0, x1);
    });
}

#else

void runSse2(PassState& s, const Image& a, const IgnoreMask& mask) {
    runPlain(s, a, mask);
}

#endif

}  // namespace duoglance::pass
