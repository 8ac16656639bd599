#include "engine/difference.hpp"

#include <charconv>
#include <string>
#include <utility>

#include "engine/difference_kernels.hpp"
#include "images/error.hpp"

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

void absDiffBytesWith(Kernel kernel, const std::uint8_t* a, const std::uint8_t* b,
                      std::uint8_t* out, std::size_t count) noexcept {
    switch (usableKernel(kernel)) {
        case Kernel::avx2:
            return difference::absDiffBytesAvx2(a, b, out, count);
        case Kernel::sse2:
            return difference::absDiffBytesSse2(a, b, out, count);
        case Kernel::plain:
            break;
    }
    absDiffBytesPlain(a, b, out, count);
}

std::uint64_t sumAbsDiffBytesWith(Kernel kernel, const std::uint8_t* a, const std::uint8_t* b,
                                  std::size_t count) noexcept {
    switch (usableKernel(kernel)) {
        case Kernel::avx2:
            return difference::sumAbsDiffBytesAvx2(a, b, count);
        case Kernel::sse2:
            return difference::sumAbsDiffBytesSse2(a, b, count);
        case Kernel::plain:
            break;
    }
    return sumAbsDiffBytesPlain(a, b, count);
}

void absDiffBytes(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out,
                  std::size_t count) noexcept {
    absDiffBytesWith(widestKernel(), a, b, out, count);
}

std::uint64_t sumAbsDiffBytes(const std::uint8_t* a, const std::uint8_t* b,
                              std::size_t count) noexcept {
    return sumAbsDiffBytesWith(widestKernel(), a, b, count);
}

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
