/* stb's decoder and encoder, compiled with the program from the headers Debian ships in
 * libstb-dev: optimised harder than the shared library (its JPEG encoder runs markedly faster at
 * -O3) and decoding into our huge-page allocator. Nothing of stb is copied here. */
#include <string.h>

#include "images/stb_memory.h"

/* stb 2.27 reads memory it never wrote: a JPEG scan may use a Huffman table the file never
 * defined, read from the decoder's state block as malloc left it, and the garbage steers its
 * bit reader into undefined shifts and reads past its tables. Later stb versions clear that
 * block; here every block below the size the allocator takes from the system (which comes zeroed
 * already, see stb_memory.h) is cleared, so that whatever stb reads unwritten is a 0. */
static void* duoglanceStbZeroedMalloc(size_t size) {
    void* block = duoglanceStbMalloc(size);
    if (block != NULL && size < ((size_t)4 << 20)) {
        memset(block, 0, size); /* NOLINT: memset_s is not part of glibc */
    }
    return block;
}

#define STBI_MALLOC(size) duoglanceStbZeroedMalloc(size)
#define STBI_REALLOC(block, size) duoglanceStbRealloc(block, size)
#define STBI_FREE(block) duoglanceStbFree(block)
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION

#include <stb_image.h>
#include <stb_image_write.h>

#include "images/stb_scan.h"

/* The inverse transform writes the planes only: left out, the scan is read as stb reads it and
 * no plane page is touched. */
static void duoglanceSkipTransform(stbi_uc* out, int outStride, short data[64]) {
    (void)out;
    (void)outStride;
    (void)data;
}

int duoglanceStbJpegDecodes(FILE* file) {
    stbi__context context;
    stbi__jpeg* jpeg;
    int decodes;
    stbi__start_file(&context, file);
    /* stbi__load_main's order: the formats tested before JPEG take the file first. */
    if (stbi__png_test(&context) || stbi__bmp_test(&context) || stbi__gif_test(&context) ||
        stbi__psd_test(&context) || stbi__pic_test(&context) || !stbi__jpeg_test(&context)) {
        return 0;
    }
    /* stbi__jpeg_load and load_jpeg_image up to the pixels, which need nothing that can fail
     * but memory: every frame has one to four components, so there is something to convert. */
    jpeg = (stbi__jpeg*)stbi__malloc(sizeof(stbi__jpeg));
    if (jpeg == NULL) {
        return stbi__err("outofmem", "Out of memory");
    }
    jpeg->s = &context;
    stbi__setup_jpeg(jpeg);
    jpeg->idct_block_kernel = duoglanceSkipTransform;
    context.img_n = 0;
    decodes = stbi__decode_jpeg_image(jpeg);
    stbi__cleanup_jpeg(jpeg);
    STBI_FREE(jpeg);
    return decodes;
}
