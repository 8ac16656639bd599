// Guards around stb 2.27: files it cannot decode safely are refused before it reads them, and
// the one conversion it gets wrong is done here instead. Private to images/.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

namespace duoglance::detail {

// Decoded pixels, released by whoever allocated them (stb's allocator, or malloc here).
using DecodedPixels = std::unique_ptr<std::uint8_t, void (*)(void*)>;

// True for a 16-bit PGM or PPM, which stb 2.27 must decode to its own channel count (see
// convertChannels). Leaves the file at its start.
bool isWidePnm(std::FILE* file);

// width * height pixels of channels (1 grey, 3 RGB) converted to wanted channels with stb's own
// rules, luma weights included. Throws STBIException "outofmem" as stb would fail.
DecodedPixels convertChannels(const std::uint8_t* from, int width, int height, int channels,
                              int wanted);

// Throws STBIException with the text a later stb gives ("bad DHT header", "integer parse
// overflow", "corrupt") for a file stb 2.27 would corrupt memory on or never finish, or with
// stb's own ("no IDAT") for a PNG it would reach that failure on only through undefined
// behaviour. Reads the file from its start and leaves it there for stb.
void refuseWhatStbCannotDecode(std::FILE* file, int desiredChannels);

}  // namespace duoglance::detail
