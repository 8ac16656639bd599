/*
 * Chooses between Sub and Up for one row and writes the type byte and the differences into a
 * buffer reused by the next call. A measuring pass over both filters comes first, and only the
 * cheaper one is then written out. The choice rests on the two rows alone, with nothing carried
 * between calls, so BandCoder can filter a row again for its dictionary and get the same bytes.
 */
#include "images/png_filter.hpp"

#include <cstdlib>
#include <cstring>

namespace duoglance::detail {

namespace {

constexpr std::uint8_t kSub = 1;
constexpr std::uint8_t kUp = 2;

// Widened to int before abs, so 0x80 (-128) gives 128; 0xFF counts as 1, not 255.
inline std::uint32_t magnitude(std::uint8_t byte) {
    return static_cast<std::uint32_t>(std::abs(static_cast<int>(static_cast<std::int8_t>(byte))));
}

struct Costs {
    std::uint64_t sub = 0;
    std::uint64_t up = 0;
};

// Sub's and Up's bytes summed as magnitudes, in one pass that writes nothing; the first pixel's
// left neighbour is 0. Rows are summed in pieces whose 32-bit sums cannot overflow, so that the
// loop stays one vector loop.
Costs costsOf(const std::uint8_t* x, const std::uint8_t* b, std::size_t n, std::size_t bpp) {
    Costs costs;
    for (std::size_t i = 0; i < bpp && i < n; ++i) {
        costs.sub += magnitude(x[i]);
        costs.up += magnitude(static_cast<std::uint8_t>(x[i] - b[i]));
    }
    constexpr std::size_t kPiece = std::size_t{1} << 20;  // 128 at most each: far below 2^32
    for (std::size_t start = bpp; start < n; start += kPiece) {
        // Compared by subtraction, so start + kPiece is formed only when it lies inside the row.
        const std::size_t end = n - start > kPiece ? start + kPiece : n;
        std::uint32_t sub = 0;
        std::uint32_t up = 0;
        for (std::size_t i = start; i < end; ++i) {
            sub += magnitude(static_cast<std::uint8_t>(x[i] - x[i - bpp]));
            up += magnitude(static_cast<std::uint8_t>(x[i] - b[i]));
        }
        costs.sub += sub;
        costs.up += up;
    }
    return costs;
}

void subRow(const std::uint8_t* x, std::size_t n, std::size_t bpp, std::uint8_t* out) {
    for (std::size_t i = 0; i < bpp && i < n; ++i) {
        out[i] = x[i];
    }
    // Starts at bpp so that i - bpp cannot wrap below zero.
    for (std::size_t i = bpp; i < n; ++i) {
        out[i] = static_cast<std::uint8_t>(x[i] - x[i - bpp]);
    }
}

void upRow(const std::uint8_t* x, const std::uint8_t* b, std::size_t n, std::uint8_t* out) {
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = static_cast<std::uint8_t>(x[i] - b[i]);
    }
}

}  // namespace

RowFilter::RowFilter(std::size_t rowBytes, int bytesPerPixel)
    : rowBytes_(rowBytes),
      bytesPerPixel_(bytesPerPixel),
      zeros_(rowBytes, 0),
      filtered_(rowBytes + 1) {}

const std::uint8_t* RowFilter::filter(const std::uint8_t* row, const std::uint8_t* above) {
    std::uint8_t* const out = filtered_.data();
    const auto bpp = static_cast<std::size_t>(bytesPerPixel_);
    // Up would cost 0 here, which Sub cannot beat, so the shortcut changes no output.
    if (above != nullptr && std::memcmp(row, above, rowBytes_) == 0) {
        out[0] = kUp;
        std::memset(out + 1, 0, rowBytes_);
        return out;
    }
    const std::uint8_t* const b = above != nullptr ? above : zeros_.data();
    const Costs costs = costsOf(row, b, rowBytes_, bpp);
    // A tie goes to Up. With bpp 3 and no row above, 10 10 10 12 12 12 costs 36 as Sub and 66 as
    // Up, so Sub writes 1, 10 10 10 2 2 2.
    if (costs.sub < costs.up) {
        out[0] = kSub;
        subRow(row, rowBytes_, bpp, out + 1);
    } else {
        out[0] = kUp;
        upRow(row, b, rowBytes_, out + 1);
    }
    return out;
}

}  // namespace duoglance::detail
