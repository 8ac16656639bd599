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

/* The bands of images/stb_jpeg_bands.h. What follows is the driver of stb's last step for four
 * channels out (load_jpeg_image's row loop, whose state each band reaches by stepping it
 * without computing), over stb's own resampling and conversion functions. */
#include "images/stb_jpeg_bands.h"

typedef struct {
    stbi__jpeg* z;
    stbi_uc* output;
    int isRgb;
    /* Each band's line buffers, taken on the decoding thread: four of img_x + 3 bytes a band. */
    stbi_uc* lines;
} DuoglanceRows;

/* The resampler of component k at row 0, as load_jpeg_image sets it up. */
static void duoglanceStartResample(stbi__jpeg* z, int k, stbi__resample* r) {
    r->hs = z->img_h_max / z->img_comp[k].h;
    r->vs = z->img_v_max / z->img_comp[k].v;
    r->ystep = r->vs >> 1;
    r->w_lores = (int)((z->s->img_x + (unsigned int)r->hs - 1) / (unsigned int)r->hs);
    r->ypos = 0;
    r->line0 = r->line1 = z->img_comp[k].data;
    if (r->hs == 1 && r->vs == 1) {
        r->resample = resample_row_1;
    } else if (r->hs == 1 && r->vs == 2) {
        r->resample = stbi__resample_row_v_2;
    } else if (r->hs == 2 && r->vs == 1) {
        r->resample = stbi__resample_row_h_2;
    } else if (r->hs == 2 && r->vs == 2) {
        r->resample = z->resample_row_hv_2_kernel;
    } else {
        r->resample = stbi__resample_row_generic;
    }
}

/* The resampler's step past one row, as load_jpeg_image takes it. */
static void duoglanceStepResample(stbi__jpeg* z, int k, stbi__resample* r) {
    if (++r->ystep >= r->vs) {
        r->ystep = 0;
        r->line0 = r->line1;
        if (++r->ypos < z->img_comp[k].y) {
            r->line1 += z->img_comp[k].w2;
        }
    }
}

/* One output row of four channels from the components' resampled rows, as load_jpeg_image's
 * n >= 3 branch writes it. */
static void duoglanceConvertRow(stbi__jpeg* z, int isRgb, stbi_uc* const* c, stbi_uc* out) {
    const unsigned int width = z->s->img_x;
    unsigned int i;
    /* NOLINTNEXTLINE(bugprone-branch-clone): a fourth channel left out converts as three */
    if (z->s->img_n == 3 && !isRgb) {
        z->YCbCr_to_RGB_kernel(out, c[0], c[1], c[2], (int)width, 4);
    } else if (z->s->img_n == 3) {
        for (i = 0; i < width; ++i, out += 4) {
            out[0] = c[0][i];
            out[1] = c[1][i];
            out[2] = c[2][i];
            out[3] = 255;
        }
    } else if (z->s->img_n == 4 && z->app14_color_transform == 0) { /* CMYK */
        for (i = 0; i < width; ++i, out += 4) {
            const stbi_uc m = c[3][i];
            out[0] = stbi__blinn_8x8(c[0][i], m);
            out[1] = stbi__blinn_8x8(c[1][i], m);
            out[2] = stbi__blinn_8x8(c[2][i], m);
            out[3] = 255;
        }
    } else if (z->s->img_n == 4 && z->app14_color_transform == 2) { /* YCCK */
        z->YCbCr_to_RGB_kernel(out, c[0], c[1], c[2], (int)width, 4);
        for (i = 0; i < width; ++i, out += 4) {
            const stbi_uc m = c[3][i];
            out[0] = stbi__blinn_8x8(255 - out[0], m);
            out[1] = stbi__blinn_8x8(255 - out[1], m);
            out[2] = stbi__blinn_8x8(255 - out[2], m);
        }
    } else if (z->s->img_n == 4) { /* YCbCr and a fourth channel stb leaves out */
        z->YCbCr_to_RGB_kernel(out, c[0], c[1], c[2], (int)width, 4);
    } else {
        for (i = 0; i < width; ++i, out += 4) {
            out[0] = out[1] = out[2] = c[0][i];
            out[3] = 255;
        }
    }
}

/* The rows [from, to) of the output, in band's line buffers. */
static void duoglanceConvertRows(void* job, int band, int from, int to) {
    const DuoglanceRows* rows = (const DuoglanceRows*)job;
    stbi__jpeg* z = rows->z;
    const int count = z->s->img_n;
    const size_t line = z->s->img_x + 3; /* stb's line buffer, room for a factor of 4 */
    stbi__resample resample[4];
    stbi_uc* c[4] = {NULL, NULL, NULL, NULL};
    int k;
    int j;
    for (k = 0; k < count; ++k) {
        duoglanceStartResample(z, k, &resample[k]);
        for (j = 0; j < from; ++j) {
            duoglanceStepResample(z, k, &resample[k]);
        }
    }
    for (j = from; j < to; ++j) {
        for (k = 0; k < count; ++k) {
            stbi__resample* r = &resample[k];
            const int bottom = r->ystep >= (r->vs >> 1);
            stbi_uc* lines = rows->lines + ((size_t)band * 4 + (size_t)k) * line;
            c[k] = r->resample(lines, bottom ? r->line1 : r->line0, bottom ? r->line0 : r->line1,
                               r->w_lores, r->hs);
            duoglanceStepResample(z, k, r);
        }
        duoglanceConvertRow(z, rows->isRgb, c, rows->output + (size_t)4 * z->s->img_x * j);
    }
}

/* load_jpeg_image for four channels out, its rows run by runRows. */
static stbi_uc* duoglanceJpegImage(stbi__jpeg* z, int* x, int* y, int* comp,
                                   DuoglanceRowRunner runRows, void* context) {
    DuoglanceRows rows;
    z->s->img_n = 0; /* stbi__cleanup_jpeg frees nothing yet */
    if (!stbi__decode_jpeg_image(z)) {
        stbi__cleanup_jpeg(z);
        return NULL;
    }
    if (z->s->img_n <= 0) { /* as load_jpeg_image: no component to convert */
        stbi__cleanup_jpeg(z);
        return NULL;
    }
    rows.z = z;
    rows.isRgb = z->s->img_n == 3 && (z->rgb == 3 || (z->app14_color_transform == 0 && !z->jfif));
    /* As stb: the line buffers first, then the output. */
    rows.lines =
        (stbi_uc*)stbi__malloc_mad3(DUOGLANCE_JPEG_MOST_BANDS * 4, (int)z->s->img_x + 3, 1, 0);
    if (rows.lines == NULL) {
        stbi__cleanup_jpeg(z);
        /* NOLINTNEXTLINE(bugprone-branch-clone,performance-no-int-to-ptr): stb's own macro */
        return stbi__errpuc("outofmem", "Out of memory");
    }
    rows.output = (stbi_uc*)stbi__malloc_mad3(4, (int)z->s->img_x, (int)z->s->img_y, 1);
    if (rows.output == NULL) {
        STBI_FREE(rows.lines);
        stbi__cleanup_jpeg(z);
        /* NOLINTNEXTLINE(bugprone-branch-clone,performance-no-int-to-ptr): stb's own macro */
        return stbi__errpuc("outofmem", "Out of memory");
    }
    runRows(context, &rows, (int)z->s->img_y, duoglanceConvertRows);
    STBI_FREE(rows.lines);
    stbi__cleanup_jpeg(z);
    *x = (int)z->s->img_x;
    *y = (int)z->s->img_y;
    if (comp != NULL) {
        *comp = z->s->img_n >= 3 ? 3 : 1;
    }
    return rows.output;
}

unsigned char* duoglanceLoadJpegInBands(FILE* file, int* x, int* y, int* channelsInFile,
                                        DuoglanceRowRunner runRows, void* context, int* notJpeg) {
    stbi__context s;
    stbi__jpeg* z;
    stbi_uc* result;
    const long at = ftell(file);
    *notJpeg = 0;
    stbi__start_file(&s, file);
    /* stbi__load_main's tests, in its order, up to JPEG's: none takes a file that JPEG's test
     * takes, but at the end of a short file their reads leave the context as JPEG's test finds
     * it. */
    if (stbi__png_test(&s) || stbi__bmp_test(&s) || stbi__gif_test(&s) || stbi__psd_test(&s) ||
        stbi__pic_test(&s) || !stbi__jpeg_test(&s)) {
        *notJpeg = 1;
        (void)fseek(file, at, SEEK_SET);
        return NULL;
    }
    z = (stbi__jpeg*)stbi__malloc(sizeof(stbi__jpeg));
    if (z == NULL) {
        /* NOLINTNEXTLINE(bugprone-branch-clone,performance-no-int-to-ptr): stb's own macro */
        return stbi__errpuc("outofmem", "Out of memory");
    }
    z->s = &s;
    stbi__setup_jpeg(z);
    result = duoglanceJpegImage(z, x, y, channelsInFile, runRows, context);
    STBI_FREE(z);
    if (result != NULL) {
        /* as stbi_load_from_file: the bytes read ahead are given back */
        (void)fseek(file, -(int)(s.img_buffer_end - s.img_buffer), SEEK_CUR);
    }
    return result;
}
