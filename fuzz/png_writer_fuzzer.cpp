// The PNG writer's round trip on fuzzed pictures (input layout in png_writer_input.hpp): stb
// must decode each file to the picture's pixels, on one thread and on several. A fault aborts
// the run with a description; so does any sanitizer report.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "fuzz/png_writer_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto picture = duoglance::fuzz::pngWriterInputOf({data, size});
    if (!picture) {
        return -1;
    }
    if (const auto fault = duoglance::fuzz::pngWriterFault(*picture)) {
        std::fprintf(stderr, "png_writer_fuzzer: %s\n", fault->c_str());
        std::abort();
    }
    return 0;
}
