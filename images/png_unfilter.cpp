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

private:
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

// Consecutive Paeth rows, up to four at once: row r of the run in the r-th 32-bit lane, kLag
// pixels behind the row above it, so that the pixels it needs from that row are stored well
// before they are loaded. A Paeth row is one chain of dependent steps from each pixel to the
// next; the rows of a run share one chain, which is what bounds the time of a row alone.
template <int Channels>
class PaethRows {
    using L = Layout<Channels>;

public:
    static constexpr int kMostRows = 4;

    explicit PaethRows(int width) : width_(width) {}

    // Row count() of the run: its filtered bytes (after the type), the row above, the output.
    void add(const std::uint8_t* raw, const std::uint8_t* prior, std::uint8_t* out) {
        raw_[count_] = raw;
        prior_[count_] = prior;
        out_[count_] = out;
        ++count_;
    }
    int count() const { return count_; }

    // Drops rows from the end until the output a row writes behind its lag cannot reach input
    // of a row above still to be read, as it could where raw lies inside out. The output pixel
    // j of row r is written while row q < r still reads its pixels from j + (r - q) * kLag on;
    // the output grows by 4 bytes a pixel and the input by Channels <= 4, so the last such j is
    // the closest. One row always fits.
    void fit() {
        const auto at = [](const std::uint8_t* p) { return reinterpret_cast<std::uintptr_t>(p); };
        for (int r = 1; r < count_; ++r) {
            for (int q = 0; q < r; ++q) {
                const int ahead = (r - q) * kLag;
                const int last = width_ - 1 - ahead;
                const std::uintptr_t rawEnd = at(raw_[q]) + std::size_t{Channels} * width_;
                if (last >= 0 && rawEnd > at(out_[r]) &&
                    at(out_[r]) + 4 * static_cast<std::size_t>(last) + 4 >
                        at(raw_[q]) + std::size_t{Channels} * (last + ahead)) {
                    count_ = r;
                    return;
                }
            }
        }
    }

    void run() {
        switch (count_) {
            case 1:
                runAll<1>();
                break;
            case 2:
                runAll<2>();
                break;
            case 3:
                runAll<3>();
                break;
            default:
                runAll<4>();
                break;
        }
    }

private:
    static constexpr int kLag = 2;

    // Step i takes pixel i - r * kLag of row r. Rows not yet started see zeros, which keep
    // their left and upper-left pixels zero until they start, as the standard has them.
    template <int Count>
    void runAll() {
        constexpr int span = (Count - 1) * kLag;
        __m128i a = _mm_setzero_si128();
        __m128i c = _mm_setzero_si128();
        for (int i = 0; i < width_ + span; ++i) {
            const bool allRows = i >= span && i < width_;
            const __m128i b = allRows ? gather<Count>(prior_, i, 4) : gatherSome(prior_, i, 4);
            __m128i filtered =
                allRows ? gather<Count>(raw_, i, Channels) : gatherSome(raw_, i, Channels);
            if (Channels == 3) {
                filtered = _mm_and_si128(filtered, _mm_set1_epi32(0x00FFFFFF));
            }
            const __m128i value = paethBytes(filtered, a, b, c);
            const __m128i shown = _mm_or_si128(value, L::opaque());
            if (allRows) {
                scatter<Count>(shown, i);
            } else {
                scatterSome(shown, i);
            }
            a = value;
            c = b;
        }
    }

    static __m128i load32(const std::uint8_t* p) {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return _mm_cvtsi32_si128(static_cast<int>(v));
    }
    static void store32(std::uint8_t* p, __m128i v) {
        const auto value = static_cast<std::uint32_t>(_mm_cvtsi128_si32(v));
        std::memcpy(p, &value, 4);
    }

    // Four bytes at pixel i - r * kLag of rows[r], each row in its lane; the other lanes zero.
    template <int Count, class Pointer>
    __m128i gather(const Pointer (&rows)[kMostRows], int i, int bytes) const {
        const auto of = [&](int r) {
            return rows[r] + static_cast<std::size_t>(i - r * kLag) * bytes;
        };
        __m128i v = load32(of(0));
        if constexpr (Count > 1) {
            v = _mm_unpacklo_epi32(v, load32(of(1)));
        }
        if constexpr (Count > 2) {
            __m128i high = load32(of(2));
            if constexpr (Count > 3) {
                high = _mm_unpacklo_epi32(high, load32(of(3)));
            }
            v = _mm_unpacklo_epi64(v, high);
        }
        return v;
    }
    template <class Pointer>
    __m128i gatherSome(const Pointer (&rows)[kMostRows], int i, int bytes) const {
        std::uint32_t lanes[kMostRows] = {};
        for (int r = 0; r < count_; ++r) {
            const int j = i - r * kLag;
            if (j >= 0 && j < width_) {
                std::memcpy(&lanes[r], rows[r] + static_cast<std::size_t>(j) * bytes, 4);
            }
        }
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes));
    }
    template <int Count>
    void scatter(__m128i v, int i) const {
        const auto of = [&](int r) { return out_[r] + static_cast<std::size_t>(i - r * kLag) * 4; };
        store32(of(0), v);
        if constexpr (Count > 1) {
            store32(of(1), _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 1, 1, 1)));
        }
        if constexpr (Count > 2) {
            store32(of(2), _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 2, 2)));
        }
        if constexpr (Count > 3) {
            store32(of(3), _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 3)));
        }
    }
    void scatterSome(__m128i v, int i) const {
        std::uint32_t lanes[kMostRows];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), v);
        for (int r = 0; r < count_; ++r) {
            const int j = i - r * kLag;
            if (j >= 0 && j < width_) {
                std::memcpy(out_[r] + static_cast<std::size_t>(j) * 4, &lanes[r], 4);
            }
        }
    }

    // Paeth's predictor on bytes: the left (a), upper (b) or upper-left (c) value nearest to
    // a + b - c, ties going to a, then b, added to the filtered bytes modulo 256. The distances
    // are |b - c|, |a - c| and |(a - c) + (b - c)|, the last the sum of the other two when the
    // differences have one sign, their difference otherwise; a sum past 255 saturates, which
    // changes no comparison, as both of the others are at most 255 then. The result is the
    // next pixel's a: the sums with b and c are made beside that chain, and the choice picks
    // among sums.
    static __m128i paethBytes(__m128i filtered, __m128i a, __m128i b, __m128i c) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i withB = _mm_add_epi8(filtered, b);
        const __m128i withC = _mm_add_epi8(filtered, c);
        const __m128i bOverC = _mm_subs_epu8(b, c);
        const __m128i cOverB = _mm_subs_epu8(c, b);
        const __m128i pa = _mm_or_si128(bOverC, cOverB);
        const __m128i withA = _mm_add_epi8(filtered, a);
        const __m128i aOverC = _mm_subs_epu8(a, c);
        const __m128i cOverA = _mm_subs_epu8(c, a);
        const __m128i pb = _mm_or_si128(aOverC, cOverA);
        const __m128i up = _mm_adds_epu8(aOverC, bOverC);
        const __m128i down = _mm_adds_epu8(cOverA, cOverB);
        const __m128i pc = _mm_or_si128(_mm_subs_epu8(up, down), _mm_subs_epu8(down, up));
        const __m128i isA = _mm_cmpeq_epi8(_mm_subs_epu8(pa, _mm_min_epu8(pb, pc)), zero);
        const __m128i isB = _mm_cmpeq_epi8(_mm_subs_epu8(pb, pc), zero);
        const __m128i withBOrC =
            _mm_xor_si128(withC, _mm_and_si128(_mm_xor_si128(withB, withC), isB));
        return _mm_or_si128(_mm_and_si128(isA, withA), _mm_andnot_si128(isA, withBOrC));
    }

    int width_;
    int count_ = 0;
    const std::uint8_t* raw_[kMostRows] = {};
    const std::uint8_t* prior_[kMostRows] = {};
    std::uint8_t* out_[kMostRows] = {};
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
        if (raw[0] == 4) {
            PaethRows<Channels> run(width);
            run.add(raw + 1, prior, out);
            while (run.count() < PaethRows<Channels>::kMostRows && y + run.count() < height &&
                   raw[run.count() * rawStride] == 4) {
                const auto r = static_cast<std::size_t>(run.count());
                run.add(raw + r * rawStride + 1, out + (r - 1) * outStride, out + r * outStride);
            }
            run.fit();
            run.run();
            const auto rows = static_cast<std::size_t>(run.count());
            y += run.count() - 1;
            raw += (rows - 1) * rawStride;
            out += (rows - 1) * outStride;
            prior = out;
            continue;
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
