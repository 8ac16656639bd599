// The whole comparison of two decoded files, as the program runs it, with every resampling
// method: input layout and bounds in compare_input.hpp. A duoglance::Error is an expected
// refusal (a file that does not decode, a bilinear read past a one-pixel-high source); any other
// exception, a sanitizer report, a crash or a hang is a finding.
#include <stb_image.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "front/compare_images.hpp"
#include "fuzz/compare_input.hpp"
#include "fuzz/memory_file.hpp"
#include "images/error.hpp"
#include "images/image_file.hpp"

namespace {

namespace fs = std::filesystem;
using namespace duoglance;

// The difference file needs a folder: the writer puts its scratch file beside the target.
class OutputFolder {
public:
    OutputFolder()
        : path_(fs::temp_directory_path() /
                ("duoglance-compare-fuzzer-" + std::to_string(::getpid()))) {
        fs::create_directories(path_);
        output_ = (path_ / "diff.jpg").string();
    }
    ~OutputFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const std::string& output() const noexcept { return output_; }

private:
    fs::path path_;
    std::string output_;
};

// The size the header declares, read without decoding, when stb can tell it. Not asked of what
// stb may take for a JPEG (a leading 0xFF) or a PGM or PPM (a leading P): loadImage guards their
// header readers against faults of stb, and stbi_info would meet those faults unguarded.
std::optional<std::int64_t> declaredPixels(std::span<const std::uint8_t> bytes) {
    int width = 0;
    int height = 0;
    int channels = 0;
    if (bytes.empty() || bytes[0] == 0xFF || bytes[0] == 'P' ||
        stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height,
                              &channels) == 0) {
        return std::nullopt;
    }
    return std::int64_t{width} * height;
}

std::int64_t pixelsOf(const Image& image) {
    return std::int64_t{image.width} * image.height;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::MemoryFile firstFile("compare_fuzzer_first");
    static fuzz::MemoryFile secondFile("compare_fuzzer_second");
    static const OutputFolder folder;

    const std::optional<fuzz::ComparePair> pair = fuzz::splitPair({data, size});
    if (!pair) {
        return -1;
    }
    // Skipped before decoding where the headers already tell; the decoded sizes decide.
    if (!fuzz::withinBounds(declaredPixels(pair->first).value_or(0),
                            declaredPixels(pair->second).value_or(0))) {
        return -1;
    }
    Image first;
    Image second;
    try {
        first = loadImage(firstFile.hold(pair->first));
        second = loadImage(secondFile.hold(pair->second));
    } catch (const Error&) {
        return 0;
    }
    if (!fuzz::withinBounds(pixelsOf(first), pixelsOf(second))) {
        return -1;
    }
    for (const ResizeMethod method : fuzz::kMethods) {
        try {
            compareImages(first, second, folder.output(), {method, pair->format, std::nullopt}, {});
        } catch (const Error&) {
        }
    }
    return 0;
}
