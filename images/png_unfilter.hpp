// Undoing the five PNG filters of 8-bit RGB or RGBA rows into RGBA pixels, with SSE2, for the
// fast PNG path. Private to images/.
//
// The row above the first is zero, as the PNG standard has it and stb's first-row filters are.
// RGB pixels come out with alpha 255.
#pragma once

#include <cstdint>

namespace duoglance::detail {

// height rows of 1 + width * channels bytes at raw, each a filter type (0 to 4) and the filtered
// bytes, into height rows of width * 4 bytes at out. channels is 3 or 4. raw may lie inside the
// block of out, provided every raw row starts at or after the end of its own output row, and
// up to 16 bytes after the last raw row may be read. False on a filter type above 4, as stb
// refuses the file ("invalid filter"); out then holds anything.
bool unfilterToRgba(const std::uint8_t* raw, std::uint8_t* out, int width, int height,
                    int channels);

}  // namespace duoglance::detail
