// turbo_pair FIRST SECOND: the JPEG decode floor of a pair, for whole-process comparisons with
// duoglance-cli on JPEG pairs. libjpeg-turbo decodes both files to RGBA at its defaults, each on
// a thread of its own, and the pixels are dropped: what is left is the least any program that
// decodes the pair with a fast decoder must spend. Bench only; the programs decode with stb.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
// jpeglib.h uses size_t and FILE without including their headers.
#include <jpeglib.h>
#include <memory>
#include <thread>

namespace {

// A yardstick that cannot decode has nothing to measure: the process ends at once.
[[noreturn]] void failDecode(j_common_ptr info) {
    (*info->err->output_message)(info);
    std::exit(1);
}

struct FileCloser {
    void operator()(std::FILE* file) const noexcept { (void)std::fclose(file); }
};

// Decodes the file at path into RGBA and sets decoded; a file that cannot be opened leaves it
// false, one that is not a JPEG ends the process.
// NOLINTNEXTLINE(readability-non-const-parameter): the flag is the thread's result
void decodeFile(const char* path, bool* decoded) {
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
    if (!file) {
        (void)std::fprintf(stderr, "turbo_pair: cannot open %s\n", path);
        return;
    }
    jpeg_decompress_struct info{};
    jpeg_error_mgr failure{};
    info.err = jpeg_std_error(&failure);
    failure.error_exit = failDecode;
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file.get());
    (void)jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_RGBA;
    (void)jpeg_start_decompress(&info);
    const std::size_t stride = static_cast<std::size_t>(info.output_width) * 4;
    // Uncleared, as a decoder's output is: each page is touched first by the decode.
    const std::unique_ptr<JSAMPLE[]> pixels(new JSAMPLE[stride * info.output_height]);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = &pixels[stride * info.output_scanline];
        (void)jpeg_read_scanlines(&info, &row, 1);
    }
    (void)jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    *decoded = true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        (void)std::fprintf(stderr, "usage: turbo_pair FIRST SECOND\n");
        return 2;
    }
    bool first = false;
    bool second = false;
    std::thread helper(decodeFile, argv[2], &second);
    decodeFile(argv[1], &first);
    helper.join();
    return first && second ? 0 : 1;
}
