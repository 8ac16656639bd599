// The resampling kernels one channel at a time: the definition the vector kernels are held to.
#include <array>

#include "engine/resize_kernels.hpp"

namespace duoglance::resampling {

namespace {

// A target pixel's four channel values before the 8-bit store.
struct PlainLanes {
    using Values = std::array<std::int32_t, 4>;

    struct Row {
        explicit Row(const BilinearRow& r) noexcept : row(r) {}
        BilinearRow row;
    };

    static Values of(const Row& r, Index x) noexcept {
        const BilinearRow& row = r.row;
        const double ix = row.columnWeights[4 * x];
        const double xd = row.columnWeights[4 * x + 2];
        const Pixel& p00 = row.r00[row.left[x]];
        const Pixel& p10 = row.r10[row.right[x]];
        const Pixel& p01 = row.r01[row.left[x]];
        const Pixel& p11 = row.r11[row.right[x]];
        Values v;
        for (int c = 0; c < 4; ++c) {
            v[c] = static_cast<std::int32_t>(p00[c] * ix * row.iy + p10[c] * xd * row.iy +
                                             p01[c] * ix * row.yd + p11[c] * xd * row.yd);
        }
        return v;
    }

    static Values meanOf(Values a, const Values& b) noexcept {
        for (int c = 0; c < 4; ++c) {
            a[c] = (a[c] + b[c]) >> 1;
        }
        return a;
    }

    static void store(Pixel& out, const Values& v) noexcept {
        for (int c = 0; c < 4; ++c) {
            out[c] = static_cast<std::uint8_t>(v[c]);
        }
    }
};

// Addition modulo 256 ignores order, so taps may be summed in any order and in 32 bits, keeping
// the low byte at the end. tap(v) is a 32-bit value whose low byte is that of trunc(v).
template <typename Tap>
void bicubicTaps(const Image& source, Image& target, const CubicAxis& columns,
                 const CubicAxis& rows, Tap tap) {
    const Index sw = source.width;
    const Index tw = countOf(columns);
    for (Index y = 0; y < countOf(rows); ++y) {
        const Index yi = rows.index[y];
        const int n0 = rows.first[y];
        const int n1 = rows.last[y];
        const auto& wy = rows.weights[y];
        Pixel* out = tileRow(target, columns, rows, y);
        for (Index x = 0; x < tw; ++x) {
            const Index xi = columns.index[x];
            const auto& wx = columns.weights[x];
            std::uint32_t acc[3] = {0, 0, 0};
            for (int m = columns.first[x]; m <= columns.last[x]; ++m) {
                for (int n = n0; n <= n1; ++n) {
                    const Pixel& p = source.data[(yi + n) * sw + xi + m];
                    for (int ch = 0; ch < 3; ++ch) {
                        acc[ch] += tap(wx[m + 1] * p[ch] * wy[n + 1]);
                    }
                }
            }
            out[x] = {static_cast<std::uint8_t>(acc[0]), static_cast<std::uint8_t>(acc[1]),
                      static_cast<std::uint8_t>(acc[2]), source.data[yi * sw + xi][3]};
        }
    }
}

// Within kFastTapLimit a plain cast truncates as std::trunc does, and its low byte is the tap's.
void bicubicPlain(const Image& source, Image& target, const CubicAxis& columns,
                  const CubicAxis& rows) {
    bicubicTaps(source, target, columns, rows,
                [](double v) { return static_cast<std::uint32_t>(static_cast<std::int32_t>(v)); });
}

}  // namespace

void bicubicExact(const Image& source, Image& target, const CubicAxis& columns,
                  const CubicAxis& rows) {
    bicubicTaps(source, target, columns, rows, [](double v) { return wrapped(std::trunc(v)); });
}

const ResizeKernels& plainKernels() noexcept {
    static constexpr ResizeKernels kernels{bilinearRows<PlainLanes>, trilinearRows<PlainLanes>,
                                           bicubicPlain};
    return kernels;
}

}  // namespace duoglance::resampling
