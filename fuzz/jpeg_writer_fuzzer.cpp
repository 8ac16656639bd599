// Our JPEG encoder against stb_image_write's on fuzzed pictures (input layout in
// differential.hpp): the bytes must be the same, on one thread and on several. A difference
// aborts the run with a description; so does any sanitizer report.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "fuzz/differential.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto picture = duoglance::fuzz::jpegInputOf({data, size});
    if (!picture) {
        return -1;
    }
    if (const auto difference = duoglance::fuzz::jpegDifference(*picture)) {
        std::fprintf(stderr, "jpeg_writer_fuzzer: %s\n", difference->c_str());
        std::abort();
    }
    return 0;
}
