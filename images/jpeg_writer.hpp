// Our baseline JPEG encoder: for four bytes per pixel in, the same bytes as stb_image_write 1.16's
// stbi_write_jpg_to_func, which the tests keep linked as the oracle. Private to images/.
//
// What stb writes, and so this: a JFIF header, the quality-scaled tables of the standard's
// annex K (one DQT and one DHT segment), Y Cb Cr at 4:4:4 above quality 90 and 4:2:0 at 90 or
// below, single precision arithmetic in stb's order (jpeg_blocks.hpp), Huffman coding with the
// annex K codes, seven fill bits at the end of which only whole bytes are kept, and EOI.
//
// The blocks of one row of MCUs are transformed on up to four threads while the Huffman coding
// stays on the calling thread in file order, so the bytes cannot depend on the threads. Blocks
// of one colour skip the transform (they are most of a difference image).
#pragma once

#include <cstdint>
#include <vector>

namespace duoglance::detail {

// Encodes width x height pixels of four bytes (red, green, blue; the fourth is never read), rows
// packed, top row first. width and height are 1 to 65535. quality 0 means 90; other values are
// clamped to 1 .. 100 after the choice of subsampling, as stb does. threads is how many threads
// transform blocks (the coding stays on the calling one); 0 lets the size of the picture and the
// processors this process may use decide. Throws std::bad_alloc.
std::vector<std::uint8_t> encodeJpeg(const std::uint8_t* rgba, int width, int height, int quality,
                                     int threads = 0);

// The same bytes as encodeJpeg of the absolute difference of first and second, byte by byte
// (both width x height pixels of four bytes), read from the two without that picture being made.
std::vector<std::uint8_t> encodeJpegOfDifference(const std::uint8_t* first,
                                                 const std::uint8_t* second, int width, int height,
                                                 int quality, int threads = 0);

// Whether encodeJpegOfDifference would spread that picture over threads (threads 0): one large
// enough whose blocks mostly vary, where the processors and the calling thread allow.
bool differenceWantsThreads(const std::uint8_t* first, const std::uint8_t* second, int width,
                            int height);

// The same bytes for a picture whose rows all equal row (width pixels), without the rest.
std::vector<std::uint8_t> encodeJpegOfRow(const std::uint8_t* row, int width, int height,
                                          int quality);

}  // namespace duoglance::detail
