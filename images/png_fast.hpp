// The fast path for the commonest PNG files: 8-bit RGB or RGBA, not interlaced, without a tRNS
// chunk, decoded to RGBA without stb. Private to images/.
//
// It takes a file only where it gives exactly what stb_image 2.27 gives for it; everything else
// (other layouts, and any file it finds malformed or reads differently from stb) it leaves to
// stb, which then decodes the file or refuses it with its own text. So it accepts what stb
// accepts among those files, with the same pixels: chunks as stb walks them (CRCs unread,
// ancillary chunks skipped, a palette checked and ignored, IDAT chunks wherever they are, nothing
// read after IEND), stb's inflation (inflate.hpp) and the standard's filters (png_unfilter.hpp).
//
// The inflated rows go to the end of the block that becomes the image, and are unfiltered
// forward into it, so the picture exists once: the block, the compressed bytes, and one row.
#pragma once

#include <cstdio>
#include <optional>

#include "images/stb_guards.hpp"

namespace duoglance::detail {

struct PngPixels {
    DecodedPixels pixels{nullptr, nullptr};  // width * height * 4 bytes
    int width = 0;
    int height = 0;
    int channelsInFile = 0;  // 3 or 4
};

// The file decoded when it is such a PNG and reads as stb reads it; nothing otherwise, also when
// memory runs out (stb then tries, and says so its own way). Reads the file from its start and
// leaves it there.
std::optional<PngPixels> decodeCommonPng(std::FILE* file);

// True when decodeCommonPng would decode the file, told without making its pixels: the same
// walk of its chunks and inflation, the rows passed through a small window with only their
// filter types read (the one thing unfiltering checks). False when it would leave the file to
// stb. Reads the file from its start and leaves it there.
bool commonPngDecodes(std::FILE* file);

}  // namespace duoglance::detail
