// stb's JPEG decode with its last step in bands on threads (images/jpeg_bands.hpp) against
// stb_image on the same file (input layout in differential.hpp, jpegBandsInputOf): the same
// pixels, or a failure with the same text. A difference aborts the run with a description; so
// does any sanitizer report.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/differential.hpp"
#include "fuzz/memory_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static duoglance::fuzz::MemoryFile file("jpeg_bands_fuzzer");
    const auto input = duoglance::fuzz::jpegBandsInputOf({data, size});
    if (!input) {
        return -1;
    }
    if (const auto difference = duoglance::fuzz::jpegBandsDifference(
            file.hold(input->file), input->helpers, input->rowsPerBand)) {
        std::fprintf(stderr, "jpeg_bands_fuzzer: %s\n", difference->c_str());
        std::abort();
    }
    return 0;
}
