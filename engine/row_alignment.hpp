// The rows of two images matched to each other, for screenshots of a page in which
// a band was inserted or removed: the content below it is then compared with its moved
// counterpart instead of with whatever came to lie at its old place.
//
// alignRows matches rows as a longest common subsequence, by Myers' O((n + m) * d) algorithm
// ("An O(ND) difference algorithm and its variations", 1986), in two stages: first rows whose
// bytes are equal (each row hashed once; a hash match is checked byte for byte), then, between
// two runs of equal rows, rows whose every pixel is within the YIQ threshold. What is still
// unmatched between two matched runs is paired from the top, row for row (a changed band of
// equal height stays compared as it is), and the rows over are inserted (only in the second
// image) or removed (only in the first). Rows are matched by the columns both images have (the
// narrower width), so that images of different widths align by their common part. Pure
// functions; the images are read-only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/colour_metric.hpp"
#include "images/image.hpp"

namespace duoglance {

// The most rows the first stage may insert and remove together (Myers' d); more is refused. Its
// memory grows with the square of d: about 16 MB at this bound.
inline constexpr std::size_t kMaxAlignedRowDifference = 2000;

enum class RowStep : std::uint8_t {
    matched,   // firstY and secondY hold the same content, height rows down
    removed,   // rows of the first image that the second has not got (secondY: where they were)
    inserted,  // rows of the second image that the first has not got (firstY: where they came)
};

struct RowBand {
    RowStep step = RowStep::matched;
    std::int32_t firstY = 0;
    std::int32_t secondY = 0;
    std::int32_t height = 0;

    friend bool operator==(const RowBand&, const RowBand&) = default;
};

struct RowAlignment {
    // Top to bottom in both images: every row of the first image lies in one matched or removed
    // band, every row of the second in one matched or inserted band. Consecutive matched rows
    // with one offset (secondY - firstY) form one band.
    std::vector<RowBand> bands;
    std::int64_t insertedRows = 0;
    std::int64_t removedRows = 0;

    // The rows of the aligned frame: matched, removed and inserted rows, each once.
    std::int64_t alignedHeight() const noexcept;
    friend bool operator==(const RowAlignment&, const RowAlignment&) = default;
};

// The alignment of a's rows with b's at a threshold of metric (as the figures take it: YIQ 0 to
// 1, ΔE00 0 or more); none when the first stage needs more than maxDifference inserted and
// removed rows.
std::optional<RowAlignment> alignRows(const Image& a, const Image& b, double threshold,
                                      std::size_t maxDifference = kMaxAlignedRowDifference,
                                      ColourMetric metric = ColourMetric::yiq);

// One image of the aligned frame, of its own width: row k of the result is the image's row in the
// k-th row of the bands, transparent black where the image has none (inserted rows in the first,
// removed ones in the second).
Image alignedImage(const Image& image, const RowAlignment& alignment, bool first);

}  // namespace duoglance
