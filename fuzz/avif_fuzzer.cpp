// Decodes any bytes that start as AVIF (libavif and dav1d): files whose first box is smaller than
// 16 MiB, as an ftyp box is; see format_fuzzing.hpp.
#include "fuzz/format_fuzzing.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static duoglance::fuzz::MemoryFile file("avif_fuzzer");
    if (!duoglance::fuzz::startsWithAny(data, size, {std::string_view("\0\0\0", 3)})) {
        return -1;
    }
    return duoglance::fuzz::decodeAsFile(file, data, size);
}
