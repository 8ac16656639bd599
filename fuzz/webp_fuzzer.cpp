// Decodes any bytes that start as WebP (libwebp): RIFF files, whatever their form type, so that
// libwebp sees damaged headers too; see format_fuzzing.hpp.
#include "fuzz/format_fuzzing.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static duoglance::fuzz::MemoryFile file("webp_fuzzer");
    if (!duoglance::fuzz::startsWithAny(data, size, {"RIFF"})) {
        return -1;
    }
    return duoglance::fuzz::decodeAsFile(file, data, size);
}
