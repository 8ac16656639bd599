// Reads the header facts (bits per channel, EXIF orientation, colour profile) of any bytes. The
// parser promises never to read past the bytes it is given and to give facts in their ranges;
// a sanitizer report, a fact out of range, a crash or a hang is a finding. The bytes are copied
// to a block of exactly their size, so that AddressSanitizer sees a read one past the end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "images/image_facts.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[size == 0 ? 1 : size]);
    if (size > 0) {
        std::memcpy(exact.get(), data, size);
    }
    const duoglance::ImageFacts facts = duoglance::readImageFacts(exact.get(), size);
    if (facts.bitsPerChannel < 1 || facts.bitsPerChannel > 16 ||
        (facts.orientation && (*facts.orientation < 1 || *facts.orientation > 8))) {
        std::abort();
    }
    return 0;
}
