// The byte difference sixteen bytes at a time with SSE2.
#include "engine/difference.hpp"
#include "engine/difference_kernels.hpp"
#include "engine/kernel_target.hpp"

namespace duoglance::difference {

#ifdef DUOGLANCE_HAS_SSE2

namespace {

// |a - b| per byte: one of the two saturated differences is always 0.
inline __m128i absDiff16(__m128i a, __m128i b) noexcept {
    // For bytes 10 and 200 the first subtraction stops at 0, the second gives 190, and the or
    // passes 190 on.
    return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a));
}

inline __m128i load16(const std::uint8_t* p) noexcept {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

}  // namespace

// Whole blocks of 64 bytes go first, then steps of 16, then the plain form: a count of 100 takes
// one block, two steps and 4 single bytes. No pointer needs any alignment, and a count below 16 is
// left wholly to the plain form.
void absDiffBytesSse2(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out,
                      std::size_t count) noexcept {
    std::size_t k = 0;
    for (; k + 64 <= count; k += 64) {
        // All four differences are made before the first store, so out may be the same buffer as a
        // or b: no byte is overwritten before it is read.
        const __m128i d0 = absDiff16(load16(a + k), load16(b + k));
        const __m128i d1 = absDiff16(load16(a + k + 16), load16(b + k + 16));
        const __m128i d2 = absDiff16(load16(a + k + 32), load16(b + k + 32));
        const __m128i d3 = absDiff16(load16(a + k + 48), load16(b + k + 48));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), d0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k + 16), d1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k + 32), d2);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k + 48), d3);
    }
    for (; k + 16 <= count; k += 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k),
                         absDiff16(load16(a + k), load16(b + k)));
    }
    // Here k is at most count, so the subtraction cannot wrap; 0 to 15 bytes are left.
    detail::absDiffBytesPlain(a + k, b + k, out + k, count - k);
}

std::uint64_t sumAbsDiffBytesSse2(const std::uint8_t* a, const std::uint8_t* b,
                                  std::size_t count) noexcept {
    // psadbw adds eight byte differences into a 64-bit lane, so the lanes cannot overflow.
    const __m128i zero = _mm_setzero_si128();
    // Two running sums form two independent chains of additions. Whole-number addition is exact,
    // so splitting the work does not change the total.
    __m128i sum0 = zero;
    __m128i sum1 = zero;
    std::size_t k = 0;
    for (; k + 64 <= count; k += 64) {
        // Taken against zero, the sum of absolute differences just adds up the bytes: the first
        // eight into one lane, the last eight into the other, at most 8 * 255 = 2040 per lane and
        // step.
        sum0 = _mm_add_epi64(sum0, _mm_sad_epu8(absDiff16(load16(a + k), load16(b + k)), zero));
        sum1 = _mm_add_epi64(sum1,
                             _mm_sad_epu8(absDiff16(load16(a + k + 16), load16(b + k + 16)), zero));
        sum0 = _mm_add_epi64(sum0,
                             _mm_sad_epu8(absDiff16(load16(a + k + 32), load16(b + k + 32)), zero));
        sum1 = _mm_add_epi64(sum1,
                             _mm_sad_epu8(absDiff16(load16(a + k + 48), load16(b + k + 48)), zero));
    }
    for (; k + 16 <= count; k += 16) {
        sum0 = _mm_add_epi64(sum0, _mm_sad_epu8(absDiff16(load16(a + k), load16(b + k)), zero));
    }
    const __m128i sum = _mm_add_epi64(sum0, sum1);
    // The aligned store below requires an address divisible by 16, hence the alignas.
    alignas(16) std::uint64_t lanes[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sum);
    return lanes[0] + lanes[1] + detail::sumAbsDiffBytesPlain(a + k, b + k, count - k);
}

#else

// Keeps the symbol defined in a build without SSE2, so that callers link there too.
void absDiffBytesSse2(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out,
                      std::size_t count) noexcept {
    detail::absDiffBytesPlain(a, b, out, count);
}

std::uint64_t sumAbsDiffBytesSse2(const std::uint8_t* a, const std::uint8_t* b,
                                  std::size_t count) noexcept {
    return detail::sumAbsDiffBytesPlain(a, b, count);
}

#endif

}  // namespace duoglance::difference
