// The byte difference thirty-two bytes at a time with AVX2, for processors that have it
// (engine/kernel_target.hpp: only the functions marked for AVX2 are compiled for it).
#include "engine/difference.hpp"
#include "engine/difference_kernels.hpp"
#include "engine/kernel_target.hpp"

namespace duoglance::difference {

#ifdef DUOGLANCE_HAS_AVX2

namespace {

// |a - b| per byte: one of the two saturated differences is always 0.
DUOGLANCE_TARGET_AVX2 inline __m256i absDiff32(__m256i a, __m256i b) noexcept {
    return _mm256_or_si256(_mm256_subs_epu8(a, b), _mm256_subs_epu8(b, a));
}

DUOGLANCE_TARGET_AVX2 inline __m256i load32(const std::uint8_t* p) noexcept {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The differences of bytes at .. at + 31 added in four 64-bit lanes.
DUOGLANCE_TARGET_AVX2 inline __m256i sad32(const std::uint8_t* a, const std::uint8_t* b,
                                           std::size_t at) noexcept {
    return _mm256_sad_epu8(absDiff32(load32(a + at), load32(b + at)), _mm256_setzero_si256());
}

}  // namespace

DUOGLANCE_TARGET_AVX2 void absDiffBytesAvx2(const std::uint8_t* a, const std::uint8_t* b,
                                            std::uint8_t* out, std::size_t count) noexcept {
    std::size_t k = 0;
    for (; k + 128 <= count; k += 128) {
        const __m256i d0 = absDiff32(load32(a + k), load32(b + k));
        const __m256i d1 = absDiff32(load32(a + k + 32), load32(b + k + 32));
        const __m256i d2 = absDiff32(load32(a + k + 64), load32(b + k + 64));
        const __m256i d3 = absDiff32(load32(a + k + 96), load32(b + k + 96));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), d0);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k + 32), d1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k + 64), d2);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k + 96), d3);
    }
    for (; k + 32 <= count; k += 32) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k),
                            absDiff32(load32(a + k), load32(b + k)));
    }
    detail::absDiffBytesPlain(a + k, b + k, out + k, count - k);
}

DUOGLANCE_TARGET_AVX2 std::uint64_t sumAbsDiffBytesAvx2(const std::uint8_t* a,
                                                        const std::uint8_t* b,
                                                        std::size_t count) noexcept {
    // vpsadbw adds eight byte differences into a 64-bit lane, so the lanes cannot overflow.
    const __m256i zero = _mm256_setzero_si256();
    __m256i sum0 = zero;
    __m256i sum1 = zero;
    std::size_t k = 0;
    for (; k + 128 <= count; k += 128) {
        sum0 = _mm256_add_epi64(sum0, _mm256_add_epi64(sad32(a, b, k), sad32(a, b, k + 64)));
        sum1 = _mm256_add_epi64(sum1, _mm256_add_epi64(sad32(a, b, k + 32), sad32(a, b, k + 96)));
    }
    for (; k + 32 <= count; k += 32) {
        sum0 = _mm256_add_epi64(sum0, sad32(a, b, k));
    }
    alignas(32) std::uint64_t lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), _mm256_add_epi64(sum0, sum1));
    return lanes[0] + lanes[1] + lanes[2] + lanes[3] +
           detail::sumAbsDiffBytesPlain(a + k, b + k, count - k);
}

#else

void absDiffBytesAvx2(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out,
                      std::size_t count) noexcept {
    detail::absDiffBytesPlain(a, b, out, count);
}

std::uint64_t sumAbsDiffBytesAvx2(const std::uint8_t* a, const std::uint8_t* b,
                                  std::size_t count) noexcept {
    return detail::sumAbsDiffBytesPlain(a, b, count);
}

#endif

}  // namespace duoglance::difference
