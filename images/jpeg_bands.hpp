// stb's JPEG decode to four channels with its last step, the rows' resampling and colour
// conversion, in bands on several threads (stb_jpeg_bands.h). That step is where the two
// decodes of a pair take turns (decode_turns.hpp), so the second waits for less. The pixels,
// failures and failure texts are those of stbi_load_from_file(file, ..., 4). Private to images/.
#pragma once

#include <cstdio>
#include <optional>

#include "images/stb_guards.hpp"

namespace duoglance::detail {

struct JpegPixels {
    DecodedPixels pixels{nullptr, nullptr};  // width * height * 4 bytes; null when it failed
    int width = 0;
    int height = 0;
    int channelsInFile = 0;
};

// nullopt (the file where it was) when stb would not take the file for a JPEG; otherwise its
// pixels, or none when stb fails on it, with stb's failure text set on the calling thread, as
// stbi_load_from_file leaves it. helpers is how many threads may convert rows besides the
// calling one (0: none); a band has at least rowsPerBand rows (but the one band of a shorter
// picture).
std::optional<JpegPixels> decodeJpegInBands(std::FILE* file, int helpers, int rowsPerBand = 64);

}  // namespace duoglance::detail
