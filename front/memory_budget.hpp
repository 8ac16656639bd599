// Whether a pair fits the memory this process may use, known before either file is decoded.
//
// A small file can declare a huge image: a JPEG of a few hundred bytes may decode to 2 GiB. That
// is what the formats allow, and such pairs are compared where the memory is there. Where it is
// not (an address-space limit, a container's memory limit, which the kernel enforces by killing
// the process), the pair is refused before decoding, with the decoder's own "outofmem".
//
// What a pair needs, from the files' headers: decoding a file takes its image (4 bytes a pixel)
// and the decoder's working copy (a byte a pixel for each channel of the file, twice that for 16
// bits per channel); both files decode at once; the run then holds both images, the second
// resampled to the first one's size when the sizes differ, and the encoded difference file.
#pragma once

#include <cstdint>
#include <optional>

#include "images/image_file.hpp"

namespace duoglance {

// The bytes this process may still take: the least room left under its address-space and data
// limits, under the memory limit of its control group and that group's parents (cgroup v2
// memory.max, or v1 memory.limit_in_bytes), and physical memory plus swap.
std::uint64_t usableMemory();

// The address space a thread takes before it does any work: its stack and, with glibc, a malloc
// arena of its own. Only an address-space limit counts it; 0 where there is none.
std::uint64_t threadAddressSpace();

enum class PairDecoding {
    together,       // both at once, on two threads
    oneAfterOther,  // the first, then the second: only one decoder's working copy at a time
    refuseFirst,    // the first file alone does not fit
    refuseSecond,   // the first fits, the pair does not
};

// How to decode a pair whose headers are given (empty for a file whose header cannot be read:
// it needs nothing, since decoding it fails at once) within usable bytes.
PairDecoding planPairDecoding(const std::optional<ImageHeader>& first,
                              const std::optional<ImageHeader>& second, std::uint64_t usable);

// The most a pair whose headers are given takes at once, decoded together and compared: what a
// caller running several pairs side by side keeps free for it before it starts.
std::uint64_t pairMemoryNeed(const std::optional<ImageHeader>& first,
                             const std::optional<ImageHeader>& second);

// The text of the refusal: the decoder's own for memory it cannot get.
inline constexpr const char* kOutOfMemoryMessage = "outofmem";

}  // namespace duoglance
