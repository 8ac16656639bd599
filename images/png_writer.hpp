// The PNG encoder of the difference files and the reports' pictures. Private to images/.
//
// In: width x height pixels of four bytes (red, green, blue, alpha; rows packed, the caller's,
// only read). Out: a PNG file of 8-bit RGB (the alpha bytes left out) or RGBA, handed in order
// to a sink in pieces of at most a band's compressed size, so that neither a filtered copy of
// the image nor the whole file is held. It decodes to exactly these pixels; its bytes are its
// own (the filters and the compressor choose them), the same for any thread count.
//
// How: each row gets the PNG filter whose bytes are smallest as signed numbers (a row that
// repeats the one above gets Up, all zeros, at once); bands of rows are deflated by zlib on
// helper threads, each band starting from the bytes before it as its dictionary and ending
// byte-aligned with an empty stored block, so that the bands laid end to end make one zlib
// stream, whose Adler-32 is combined from the bands' own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace duoglance::detail {

enum class PngChannels {
    rgb,  // colour type 2: three bytes a pixel, alpha dropped
    rgba  // colour type 6: all four bytes
};

// Takes the next count bytes of the file; false stops the encoding (the sink keeps the reason).
using PngSink = std::function<bool(const std::uint8_t* bytes, std::size_t count)>;

// Encodes the image to sink. threads 0 chooses by size and helperThreadsAllowed(); 1 keeps the
// work on the calling thread. Returns false when the sink refused a piece (nothing more is
// written then). Throws std::bad_alloc when memory runs out, and std::length_error for a side
// of 0 or over 2^31 - 1 pixels, or a row that does not fit memory.
bool encodePng(const std::uint8_t* rgba, std::int32_t width, std::int32_t height,
               PngChannels channels, const PngSink& sink, int threads = 0);

// The whole file in memory: for tests and the fuzzer.
std::vector<std::uint8_t> encodePngBytes(const std::uint8_t* rgba, std::int32_t width,
                                         std::int32_t height, PngChannels channels,
                                         int threads = 0);

}  // namespace duoglance::detail
