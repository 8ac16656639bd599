#include "images/png_filter.hpp"

#include <cstdlib>
#include <cstring>

namespace duoglance::detail {

namespace {

enum FilterType : std::uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };
constexpr int kFilterTypes = 5;

// The loops below read only the source rows, never what they write, so that each becomes one
// vector loop; the first pixel's left neighbour is 0.
void subRow(const std::uint8_t* x, std::size_t n, int bpp, std::uint8_t* out) {
    const std::size_t first = static_cast<std::size_t>(bpp);
    for (std::size_t i = 0; i < first && i < n; ++i) {
        out[i] = x[i];
    }
    for (std::size_t i = first; i < n; ++i) {
        out[i] = static_cast<std::uint8_t>(x[i] - x[i - first]);
    }
}

void upRow(const std::uint8_t* x, const std::uint8_t* b, std::size_t n, std::uint8_t* out) {
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = static_cast<std::uint8_t>(x[i] - b[i]);
    }
}

void averageRow(const std::uint8_t* x, const std::uint8_t* b, std::size_t n, int bpp,
                std::uint8_t* out) {
    const std::size_t first = static_cast<std::size_t>(bpp);
    for (std::size_t i = 0; i < first && i < n; ++i) {
        out[i] = static_cast<std::uint8_t>(x[i] - (b[i] >> 1));
    }
    for (std::size_t i = first; i < n; ++i) {
        out[i] = static_cast<std::uint8_t>(x[i] - ((x[i - first] + b[i]) >> 1));
    }
}

inline int paethOf(int a, int b, int c) {
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    return pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
}

void paethRow(const std::uint8_t* x, const std::uint8_t* b, std::size_t n, int bpp,
              std::uint8_t* out) {
    const std::size_t first = static_cast<std::size_t>(bpp);
    // With a and c 0, the predictor is b.
    for (std::size_t i = 0; i < first && i < n; ++i) {
        out[i] = static_cast<std::uint8_t>(x[i] - b[i]);
    }
    for (std::size_t i = first; i < n; ++i) {
        out[i] = static_cast<std::uint8_t>(x[i] - paethOf(x[i - first], b[i], b[i - first]));
    }
}

// The bytes' magnitudes as signed numbers: 0 and 255 (-1) count as small.
std::uint64_t costOf(const std::uint8_t* bytes, std::size_t n) {
    std::uint64_t cost = 0;
    for (std::size_t i = 0; i < n; ++i) {
        cost += static_cast<std::uint64_t>(
            std::abs(static_cast<int>(static_cast<std::int8_t>(bytes[i]))));
    }
    return cost;
}

}  // namespace

RowFilter::RowFilter(std::size_t rowBytes, int bytesPerPixel)
    : rowBytes_(rowBytes),
      bytesPerPixel_(bytesPerPixel),
      zeros_(rowBytes, 0),
      candidates_((rowBytes + 1) * kFilterTypes) {
    for (int type = 0; type < kFilterTypes; ++type) {
        candidates_[(rowBytes + 1) * static_cast<std::size_t>(type)] =
            static_cast<std::uint8_t>(type);
    }
}

const std::uint8_t* RowFilter::filter(const std::uint8_t* row, const std::uint8_t* above) {
    const std::size_t stride = rowBytes_ + 1;
    std::uint8_t* const out = candidates_.data();
    const std::uint8_t* const b = above != nullptr ? above : zeros_.data();
    if (above != nullptr && std::memcmp(row, above, rowBytes_) == 0) {
        std::memset(out + kUp * stride + 1, 0, rowBytes_);
        return out + kUp * stride;
    }
    std::memcpy(out + kNone * stride + 1, row, rowBytes_);
    subRow(row, rowBytes_, bytesPerPixel_, out + kSub * stride + 1);
    upRow(row, b, rowBytes_, out + kUp * stride + 1);
    averageRow(row, b, rowBytes_, bytesPerPixel_, out + kAverage * stride + 1);
    paethRow(row, b, rowBytes_, bytesPerPixel_, out + kPaeth * stride + 1);
    int best = kNone;
    std::uint64_t bestCost = costOf(out + 1, rowBytes_);
    for (int type = kSub; type < kFilterTypes; ++type) {
        const std::uint64_t cost =
            costOf(out + static_cast<std::size_t>(type) * stride + 1, rowBytes_);
        if (cost < bestCost) {
            best = type;
            bestCost = cost;
        }
    }
    return out + static_cast<std::size_t>(best) * stride;
}

}  // namespace duoglance::detail
