// The PNG row filters of the encoder (png_writer.hpp): each row gets the filter whose bytes,
// read as signed numbers, add up to the least in magnitude, the usual estimate of what deflates
// smallest. A row equal to the one above gets Up at once (all zeros), so that uniform images and
// repeated rows cost a comparison. Private to images/.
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
    std::vector<std::uint8_t> zeros_;       // the row above the first
    std::vector<std::uint8_t> candidates_;  // one filtered row per filter type, type byte first
};

}  // namespace duoglance::detail
