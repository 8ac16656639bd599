#include "engine/difference.hpp"

#include <charconv>
#include <string>
#include <utility>

#include "images/error.hpp"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define DUOGLANCE_SSE2 1
#endif

namespace duoglance {

namespace {

// b must hold a's pixels; the message names the first index that b does not have.
void requireSecondCovers(const Image& a, const Image& b) {
    const std::size_t have = b.data.size();
    if (have >= a.data.size()) {
        return;
    }
    if (have == 0) {
        throw IndexError(kEmptyContainerMessage);
    }
    throw IndexError("index " + std::to_string(have) + " not in 0 .. " + std::to_string(have - 1));
}

}  // namespace

namespace detail {

void absDiffBytesPlain(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out,
                       std::size_t count) noexcept {
    for (std::size_t k = 0; k < count; ++k) {
        out[k] = static_cast<std::uint8_t>(a[k] > b[k] ? a[k] - b[k] : b[k] - a[k]);
    }
}

std::uint64_t sumAbsDiffBytesPlain(const std::uint8_t* a, const std::uint8_t* b,
                                   std::size_t count) noexcept {
    std::uint64_t sum = 0;
    for (std::size_t k = 0; k < count; ++k) {
        sum += static_cast<std::uint64_t>(a[k] > b[k] ? a[k] - b[k] : b[k] - a[k]);
    }
    return sum;
}

#ifdef DUOGLANCE_SSE2

namespace {

// |a - b| per byte: one of the two saturated differences is always 0.
inline __m128i absDiff16(__m128i a, __m128i b) noexcept {
    return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a));
}

inline __m128i load16(const std::uint8_t* p) noexcept {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

}  // namespace

void absDiffBytes(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out,
                  std::size_t count) noexcept {
    std::size_t k = 0;
    for (; k + 64 <= count; k += 64) {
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
    absDiffBytesPlain(a + k, b + k, out + k, count - k);
}

std::uint64_t sumAbsDiffBytes(const std::uint8_t* a, const std::uint8_t* b,
                              std::size_t count) noexcept {
    // psadbw adds eight byte differences into a 64-bit lane, so the lanes cannot overflow.
    const __m128i zero = _mm_setzero_si128();
    __m128i sum0 = zero;
    __m128i sum1 = zero;
    std::size_t k = 0;
    for (; k + 64 <= count; k += 64) {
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
    alignas(16) std::uint64_t lanes[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sum);
    return lanes[0] + lanes[1] + sumAbsDiffBytesPlain(a + k, b + k, count - k);
}

#else

void absDiffBytes(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out,
                  std::size_t count) noexcept {
    absDiffBytesPlain(a, b, out, count);
}

std::uint64_t sumAbsDiffBytes(const std::uint8_t* a, const std::uint8_t* b,
                              std::size_t count) noexcept {
    return sumAbsDiffBytesPlain(a, b, count);
}

#endif

}  // namespace detail

Image diffImage(const Image& a, const Image& b) {
    requireSecondCovers(a, b);
    Image result = initImage(a.width, a.height);
    detail::absDiffBytes(a.bytes(), b.bytes(), result.bytes(), a.byteCount());
    return result;
}

Image diffImage(const Image& a, Image&& b) {
    requireSecondCovers(a, b);
    // Given itself, the move below would empty a too: the copying form gives the black image.
    if (&a == &b || b.data.size() != a.data.size()) {
        return diffImage(a, static_cast<const Image&>(b));
    }
    // Byte k of the result depends on byte k of each input only, so writing over b is safe.
    Image result = std::move(b);
    detail::absDiffBytes(a.bytes(), result.bytes(), result.bytes(), a.byteCount());
    result.width = a.width;
    result.height = a.height;
    return result;
}

double diffRatio(const Image& a, const Image& b) {
    requireSecondCovers(a, b);
    if (a.data.empty()) {
        return 0.0;
    }
    return ratioOfSum(detail::sumAbsDiffBytes(a.bytes(), b.bytes(), a.byteCount()), a.data.size());
}

double ratioOfSum(std::uint64_t sum, std::uint64_t pixels) noexcept {
    if (pixels == 0) {
        return 0.0;
    }
    // The sum is a whole number below 2^53 for any image that fits, so it converts exactly.
    const double divisor = 255.0 * static_cast<double>(pixels) * 4.0;
    return static_cast<double>(sum) / divisor;
}

std::string similarityText(double ratio) {
    // Adding 0.0 turns a negative zero into a positive one, so the text never carries a sign.
    const double similarity = (100.0 - ratio * 100.0) + 0.0;
    char text[64];
    // to_chars ignores the locale: the separator is always a full stop.
    const auto [end, ec] =
        std::to_chars(text, text + sizeof text, similarity, std::chars_format::fixed, 3);
    return ec == std::errc{} ? std::string(text, end) : std::string("0.000");
}

}  // namespace duoglance
