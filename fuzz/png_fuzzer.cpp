// loadImage against stb_image on PNG files (input layout in png_input.hpp): whatever either
// decodes or refuses, the other must decode to the same pixels or refuse with the same text.
// The fast PNG path takes the files of its layouts and stb the rest, so this is the fast path
// against stb. A difference aborts the run with a description; so does any sanitizer report.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "fuzz/differential.hpp"
#include "fuzz/memory_file.hpp"
#include "fuzz/png_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static duoglance::fuzz::MemoryFile file("png_fuzzer");
    const std::vector<std::uint8_t> png = duoglance::fuzz::pngFileOf({data, size});
    if (!duoglance::fuzz::worthDecoding(png)) {
        return -1;
    }
    if (const auto difference = duoglance::fuzz::pngDifference(file.hold(png))) {
        std::fprintf(stderr, "png_fuzzer: %s\n", difference->c_str());
        std::abort();
    }
    return 0;
}
