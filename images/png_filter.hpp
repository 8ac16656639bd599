// The PNG row filters of the encoder (png_writer.hpp): each row gets Sub or Up, whichever
// gives the bytes that, read as signed numbers, add up to less in magnitude. Of the five
// filters and the usual estimate over all of them, these two alone made the smaller files on
// difference pictures and cost one pass over the row (docs/PERFORMANCE.md). A row equal to the
// one above gets Up at once (all zeros), so that uniform images and repeated rows cost a
// comparison. Private to images/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace duoglance::detail {

class RowFilter {
public:
    // Rows of rowBytes bytes, bytesPerPixel (3 or 4) a pixel.
    RowFilter(std::size_t rowBytes, int bytesPerPixel);

    // The filter type byte then rowBytes filtered bytes of row, above being the row before it
    // (null for the first row, which PNG filters against zeros). Valid until the next call.
    const std::uint8_t* filter(const std::uint8_t* row, const std::uint8_t* above);

    std::size_t filteredBytes() const { return rowBytes_ + 1; }

private:
    std::size_t rowBytes_;
    int bytesPerPixel_;
    std::vector<std::uint8_t> zeros_;     // the row above the first
    std::vector<std::uint8_t> filtered_;  // the type byte, then the row's filtered bytes
};

}  // namespace duoglance::detail
