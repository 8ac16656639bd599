// Decodes any bytes that start as TIFF (libtiff), classic and BigTIFF, in either byte order; see
// format_fuzzing.hpp.
#include "fuzz/format_fuzzing.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static duoglance::fuzz::MemoryFile file("tiff_fuzzer");
    if (!duoglance::fuzz::startsWithAny(
            data, size,
            {std::string_view("II*\0", 4), std::string_view("MM\0*", 4),
             std::string_view("II+\0", 4), std::string_view("MM\0+", 4)})) {
        return -1;
    }
    return duoglance::fuzz::decodeAsFile(file, data, size);
}
