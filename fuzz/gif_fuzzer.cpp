// Decodes any bytes that start as GIF (stb); see format_fuzzing.hpp.
#include "fuzz/format_fuzzing.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static duoglance::fuzz::MemoryFile file("gif_fuzzer");
    if (!duoglance::fuzz::startsWithAny(data, size, {"GIF8"})) {
        return -1;
    }
    return duoglance::fuzz::decodeAsFile(file, data, size);
}
