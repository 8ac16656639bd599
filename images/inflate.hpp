// A zlib inflater that reads the format exactly as stb_image 2.27 does, for the fast PNG path.
// Private to images/.
//
// It either gives the bytes stb's inflater would give, or gives up, and then stb decodes the file
// itself and reports what it finds. stb reads some streams its own way, and this does the same:
// length symbols 286 and 287 copy nothing, distance symbols 30 and 31 are a distance of 0 (zero
// bytes), incomplete Huffman codes are accepted until an unassigned code turns up, the Adler-32
// checksum is never read, and bytes after the final block are ignored. It gives up wherever stb
// would fail or might read past the end of the data: the stream must end at least 16 bits before
// the data does (a complete zlib stream's checksum is 32), since stb refuses to start a Huffman
// code with fewer than 16 bits left.
#pragma once

#include <cstddef>
#include <cstdint>

namespace duoglance::detail {

// Told now and then, as the input is read, that no byte before `before` will be read again.
struct ReadInput {
    void (*upTo)(void* context, const std::uint8_t* before) = nullptr;
    void* context = nullptr;
};

// Inflates the zlib stream in[0, inSize) into out[0, outSize). True when stb would inflate the
// stream without error and its first outSize bytes are the ones written, the stream ending
// exactly there; false otherwise (out then holds anything). Never reads past in + inSize or writes
// past out + outSize.
bool inflateAsStb(const std::uint8_t* in, std::size_t inSize, std::uint8_t* out,
                  std::size_t outSize, ReadInput read = {});

// Handed the output in order, a piece at a time, each byte once.
struct PassOutput {
    void (*bytes)(void* context, const std::uint8_t* piece, std::size_t size) = nullptr;
    void* context = nullptr;
};

// The window of inflateThroughAsStb: the 32 KiB a match may reach back, and room to fill
// between slides.
inline constexpr std::size_t kInflateWindow = std::size_t{1} << 18;

// The same reading of the stream as inflateAsStb, and the same answer for an output of outSize
// bytes, without holding that output: it is made in a window of kInflateWindow bytes and handed
// to pass as it is made (the pieces passed before a false answer may be anything).
bool inflateThroughAsStb(const std::uint8_t* in, std::size_t inSize, std::size_t outSize,
                         PassOutput pass, ReadInput read = {});

}  // namespace duoglance::detail
