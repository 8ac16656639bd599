#include "images/png_unfilter.hpp"

#include <emmintrin.h>

#include <cstring>
#include <vector>

namespace duoglance::detail {

namespace {

// Pixels are handled as four bytes in a 32-bit lane: RGBA as they are, RGB with a zero fourth
// byte that every filter carries along and the store replaces by 255.
template <int Channels>
struct Layout {
    static __m128i opaque() {
        return Channels == 3 ? _mm_set1_epi32(static_cast<int>(0xFF000000u)) : _mm_setzero_si128();
    }

    // One pixel in the low lane; reads four bytes.
    static __m128i pixel(const std::uint8_t* p) {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        if (Channels == 3) {
            v &= 0x00FFFFFFu;
        }
        return _mm_cvtsi32_si128(static_cast<int>(v));
    }

    // Four pixels, one a lane; reads 16 bytes.
    static __m128i four(const std::uint8_t* p) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if (Channels == 4) {
            return v;
        }
        const __m128i first = _mm_set_epi32(0, 0, 0, 0x00FFFFFF);
        const __m128i second = _mm_set_epi32(0, 0, 0x00FFFFFF, 0);
        const __m128i third = _mm_set_epi32(0, 0x00FFFFFF, 0, 0);
        const __m128i fourth = _mm_set_epi32(0x00FFFFFF, 0, 0, 0);
        return _mm_or_si128(
            _mm_or_si128(_mm_and_si128(v, first), _mm_and_si128(_mm_slli_si128(v, 1), second)),
            _mm_or_si128(_mm_and_si128(_mm_slli_si128(v, 2), third),
                         _mm_and_si128(_mm_slli_si128(v, 3), fourth)));
    }

    static void storePixel(std::uint8_t* p, __m128i v) {
        const auto value = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_or_si128(v, opaque())));
        std::memcpy(p, &value, 4);
    }
    static void storeFour(std::uint8_t* p, __m128i v) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_or_si128(v, opaque()));
    }
};

// The filters of one row: raw holds width pixels of Channels bytes, prior the output row above.
template <int Channels>
class Row {
    using L = Layout<Channels>;

public:
    Row(const std::uint8_t* raw, const std::uint8_t* prior, std::uint8_t* out, int width)
        : raw_(raw), prior_(prior), out_(out), width_(width) {}

    void none() {
        int i = 0;
        for (; i + 4 <= width_; i += 4) {
            L::storeFour(out(i), L::four(raw(i)));
        }
        for (; i < width_; ++i) {
            L::storePixel(out(i), L::pixel(raw(i)));
        }
    }

    void up() {
        int i = 0;
        for (; i + 4 <= width_; i += 4) {
            L::storeFour(out(i), _mm_add_epi8(L::four(raw(i)), loadFour(prior(i))));
        }
        for (; i < width_; ++i) {
            L::storePixel(out(i), _mm_add_epi8(L::pixel(raw(i)), loadPixel(prior(i))));
        }
    }

    // Each pixel adds the one to its left: a running sum, four pixels at a time.
    void sub() {
        __m128i left = _mm_setzero_si128();
        int i = 0;
        for (; i + 4 <= width_; i += 4) {
            __m128i v = L::four(raw(i));
            v = _mm_add_epi8(v, _mm_slli_si128(v, 4));
            v = _mm_add_epi8(v, _mm_slli_si128(v, 8));
            v = _mm_add_epi8(v, left);
            L::storeFour(out(i), v);
            left = _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 3));
        }
        for (; i < width_; ++i) {
            left = _mm_add_epi8(L::pixel(raw(i)), left);
            L::storePixel(out(i), left);
        }
    }

    // The left and upper pixels' mean, rounded down: the rounded-up mean less the bit it added.
    void average() {
        __m128i left = _mm_setzero_si128();
        const __m128i one = _mm_set1_epi8(1);
        for (int i = 0; i < width_; ++i) {
            const __m128i above = loadPixel(prior(i));
            const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(left, above),
                                              _mm_and_si128(_mm_xor_si128(left, above), one));
            left = _mm_add_epi8(L::pixel(raw(i)), mean);
            L::storePixel(out(i), left);
        }
    }

    // Paeth's filter on the pixels [from, width_) of the row, continuing from the left (a) and
    // upper-left (c) pixels in 16-bit lanes; a and c come out as the row's last ones.
    void paeth(int from, __m128i& a, __m128i& c) {
        const __m128i zero = _mm_setzero_si128();
        for (int i = from; i < width_; ++i) {
            const __m128i b = widen(loadPixel(prior(i)));
            const __m128i value = paethStep(widen(L::pixel(raw(i))), a, b, c);
            L::storePixel(out(i), _mm_packus_epi16(value, zero));
            a = value;
            c = b;
        }
    }

    void paeth() {
        __m128i a = _mm_setzero_si128();
        __m128i c = _mm_setzero_si128();
        paeth(0, a, c);
    }

    // This row and the next, both Paeth rows, at once: the next in the upper 64 bits, lagging
    // kPaethLag pixels so that the pixels above it are stored well before they are loaded. One
    // chain of dependent steps serves two pixels; a row alone waits on its chain at every pixel.
    // The caller checks pairFits() first.
    void paethWithNext(const Row& next) {
        const __m128i zero = _mm_setzero_si128();
        __m128i a = zero;
        __m128i c = zero;
        int i = 0;
        for (; i < kPaethLag; ++i) {
            const __m128i b = widen(loadPixel(prior(i)));
            const __m128i value = paethStep(widen(L::pixel(raw(i))), a, b, c);
            L::storePixel(out(i), _mm_packus_epi16(value, zero));
            a = value;
            c = b;
        }
        a = _mm_unpacklo_epi64(a, zero);  // the next row starts against zeros on its left
        c = _mm_unpacklo_epi64(c, zero);
        for (; i < width_; ++i) {
            const int j = i - kPaethLag;
            const __m128i b =
                _mm_unpacklo_epi64(widen(loadPixel(prior(i))), widen(loadPixel(next.prior(j))));
            const __m128i filtered =
                _mm_unpacklo_epi64(widen(L::pixel(raw(i))), widen(L::pixel(next.raw(j))));
            const __m128i value = paethStep(filtered, a, b, c);
            const __m128i both = _mm_packus_epi16(value, zero);
            L::storePixel(out(i), both);
            L::storePixel(next.out(j), _mm_srli_si128(both, 4));
            a = value;
            c = b;
        }
        a = _mm_unpackhi_epi64(a, zero);
        c = _mm_unpackhi_epi64(c, zero);
        Row(next).paeth(width_ - kPaethLag, a, c);
    }

    // Whether paethWithNext may run: the next row's output, written behind its lag, must not
    // reach bytes of this row's input still to be read, which it could when raw lies inside out.
    // Either this row's input ends before the next row's output starts, or every pixel j of the
    // next row ends at or before this row's pixel j + kPaethLag begins.
    bool pairFits(const Row& next) const {
        if (width_ <= kPaethLag) {
            return false;
        }
        const auto at = [](const std::uint8_t* p) { return reinterpret_cast<std::uintptr_t>(p); };
        const std::uintptr_t rawEnd = at(raw_) + static_cast<std::size_t>(width_) * Channels;
        const int last = width_ - 1 - kPaethLag;  // the furthest pixel of next written in a pair
        return rawEnd <= at(next.out_) || at(next.out(last)) + 4 <= at(raw(last + kPaethLag));
    }

private:
    static constexpr int kPaethLag = 2;

    static __m128i widen(__m128i v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }

    // One Paeth pixel per 64 bits, channels in 16-bit lanes: the left (a), upper (b) or
    // upper-left (c) value nearest to a + b - c, ties going to a, then b, added to the filtered
    // bytes modulo 256. The result is the next pixel's a, so the steps from a form a chain along
    // the row: the sums with b and c are made beside it, and the choice picks among sums.
    static __m128i paethStep(__m128i filtered, __m128i a, __m128i b, __m128i c) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i low = _mm_set1_epi16(0xFF);
        const auto magnitude = [&](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(zero, v)); };
        const __m128i withB = _mm_and_si128(_mm_add_epi16(filtered, b), low);
        const __m128i withC = _mm_and_si128(_mm_add_epi16(filtered, c), low);
        const __m128i bc = _mm_sub_epi16(b, c);
        const __m128i pa = magnitude(bc);
        const __m128i withA = _mm_and_si128(_mm_add_epi16(filtered, a), low);
        const __m128i ac = _mm_sub_epi16(a, c);
        const __m128i pb = magnitude(ac);
        const __m128i pc = magnitude(_mm_add_epi16(bc, ac));
        const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
        const __m128i notB = _mm_cmpgt_epi16(pb, pc);
        const __m128i withBOrC =
            _mm_xor_si128(withB, _mm_and_si128(_mm_xor_si128(withB, withC), notB));
        return _mm_or_si128(_mm_and_si128(notA, withBOrC), _mm_andnot_si128(notA, withA));
    }

    static __m128i loadPixel(const std::uint8_t* p) {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return _mm_cvtsi32_si128(static_cast<int>(v));
    }
    static __m128i loadFour(const std::uint8_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
    const std::uint8_t* raw(int i) const { return raw_ + static_cast<std::size_t>(i) * Channels; }
    const std::uint8_t* prior(int i) const { return prior_ + static_cast<std::size_t>(i) * 4; }
    std::uint8_t* out(int i) const { return out_ + static_cast<std::size_t>(i) * 4; }

    const std::uint8_t* raw_;
    const std::uint8_t* prior_;
    std::uint8_t* out_;
    int width_;
};

template <int Channels>
bool unfilter(const std::uint8_t* raw, std::uint8_t* out, int width, int height) {
    const std::size_t rawStride = 1 + static_cast<std::size_t>(width) * Channels;
    const std::size_t outStride = static_cast<std::size_t>(width) * 4;
    // The row above the first. Its alpha does not matter: alpha comes out as 255 for RGB, and
    // RGBA's fourth byte is filtered like the others, against zero.
    const std::vector<std::uint8_t> zeros(outStride + 16, 0);
    const std::uint8_t* prior = zeros.data();
    for (int y = 0; y < height; ++y, raw += rawStride, out += outStride) {
        Row<Channels> row(raw + 1, prior, out, width);
        if (raw[0] == 4 && y + 1 < height && raw[rawStride] == 4) {
            const Row<Channels> next(raw + rawStride + 1, out, out + outStride, width);
            if (row.pairFits(next)) {
                row.paethWithNext(next);
                ++y;
                raw += rawStride;
                out += outStride;
                prior = out;
                continue;
            }
        }
        switch (raw[0]) {
            case 0:
                row.none();
                break;
            case 1:
                row.sub();
                break;
            case 2:
                row.up();
                break;
            case 3:
                row.average();
                break;
            case 4:
                row.paeth();
                break;
            default:
                return false;
        }
        prior = out;
    }
    return true;
}

}  // namespace

bool unfilterToRgba(const std::uint8_t* raw, std::uint8_t* out, int width, int height,
                    int channels) {
    return channels == 3 ? unfilter<3>(raw, out, width, height)
                         : unfilter<4>(raw, out, width, height);
}

}  // namespace duoglance::detail
