// Decodes that stb runs at the same time take turns at their largest step. Private to images/.
//
// stb's JPEG decoder allocates its RGBA output once the planes are decoded, and frees the planes
// only when the output is full: planes and output together are its peak, 1.4 to 1.8 times the
// image. Two decodes of a pair reach that step at about the same moment. Here the second to
// reach it waits until the first decode has ended, holding its planes meanwhile, so the run's
// peak is the two images and one set of planes, not two; the wait is the first decode's colour
// conversion, a small part of it.
#pragma once

#include <cstddef>
#include <cstdio>

namespace duoglance::detail {

// While one lives on a thread, the first block of at least outputBytes (0: none) that stb
// allocates on that thread waits until no other thread holds a turn, and then holds it until
// the OutputTurn ends. A thread holds at most one turn, so no two can wait for each other.
class OutputTurn {
public:
    explicit OutputTurn(std::size_t outputBytes) noexcept;
    ~OutputTurn();
    OutputTurn(const OutputTurn&) = delete;
    OutputTurn& operator=(const OutputTurn&) = delete;
};

// The bytes of the RGBA output of file when stb decodes it as a JPEG to desiredChannels (the
// file's own when 0); 0 for any other file. Leaves the file where it was.
std::size_t jpegOutputBytes(std::FILE* file, int desiredChannels);

}  // namespace duoglance::detail
