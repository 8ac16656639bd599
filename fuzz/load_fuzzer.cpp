// Decodes any bytes as an image file. A duoglance::Error is a refusal, as expected for most
// inputs; any other exception, a sanitizer report, a crash or a hang is a finding, and so is a
// file told decodable without its pixels (decodableHeader) that then fails or decodes to
// another size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>

#include "fuzz/memory_file.hpp"
#include "images/error.hpp"
#include "images/image_file.hpp"

namespace {
constexpr std::size_t kKeptPixels = std::size_t{1} << 22;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static duoglance::fuzz::MemoryFile file("load_fuzzer");
    const std::string& path = file.hold({data, size});
    const std::optional<duoglance::ImageHeader> told = duoglance::decodableHeader(path);
    try {
        const duoglance::Image image = duoglance::loadImage(path);
        if (told && (told->width != image.width || told->height != image.height)) {
            std::abort();
        }
        // Every pixel is read, so that a block shorter than its declared size shows.
        volatile std::uint8_t sink = 0;
        for (const duoglance::Pixel& p : image.data) {
            sink = sink ^ p[0] ^ p[3];
        }
        // A few bytes may declare hundreds of millions of pixels; such an input is decoded,
        // but not kept to be decoded again by every later job: it runs the same code, slowly.
        if (image.data.size() > kKeptPixels) {
            return -1;
        }
    } catch (const duoglance::Error&) {
        if (told) {
            std::abort();
        }
    }
    return 0;
}
