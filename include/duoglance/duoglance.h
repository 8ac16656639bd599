/* libduoglance: two images compared as duoglance-cli compares them, from C.
 *
 * In: two image files (PNG, JPEG, BMP or TGA) or two pixel buffers in memory (RGBA or RGB, 8 bits
 * a channel, rows of any stride), and the options of the command line for one pair, set by their
 * long names and value texts and checked by the command line's own code. Out: a result whose
 * figures are those of duoglance-cli --json, the same JSON text to the byte, and, when asked, the
 * difference picture in memory or written to a file as the command line writes it.
 *
 * Ownership: every handle (options, result, error) is made by the library and freed by its
 * *_free function, which takes NULL too. A text the library returns belongs to the handle it came
 * from and lives as long as the handle. The library keeps no pointer to the caller's memory after
 * a call returns.
 *
 * Failures: every function that can fail returns a duoglance_status, DUOGLANCE_OK (0) on success.
 * Such a function's last parameter, error, may be NULL; otherwise it receives NULL on success and
 * on failure an error handle whose status and text say what failed, which the caller frees with
 * duoglance_error_free. No outside input makes the library crash or abort: null pointers, sizes
 * that overflow, short buffers, NaN and out-of-range values are refused with a status.
 *
 * Threads: the functions may be called from any thread, and from several threads at once on
 * separate handles. An options handle may be shared by compares running at the same time while
 * nobody sets it; a result handle may be read from several threads at once. A compare may run on
 * helper threads of its own and has returned them when it returns.
 *
 * C99, no C++ types; the functions are declared extern "C" for C++ callers. */
#ifndef DUOGLANCE_DUOGLANCE_H
#define DUOGLANCE_DUOGLANCE_H

#include <stddef.h>
#include <stdint.h>

/* The version of this interface: the major version of the shared library's file name
 * (libduoglance.so.1). A function is never changed within one version, only added. */
#define DUOGLANCE_API_VERSION 1

#if defined(_WIN32)
#if defined(DUOGLANCE_BUILDING_LIBRARY)
#define DUOGLANCE_EXPORT __declspec(dllexport)
#else
#define DUOGLANCE_EXPORT __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define DUOGLANCE_EXPORT __attribute__((visibility("default")))
#else
#define DUOGLANCE_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* What a call gave. The numbers stay as they are; later versions may add more. */
typedef enum duoglance_status {
    DUOGLANCE_OK = 0,
    /* An argument the call refuses: a null pointer, a size, stride or buffer that does not fit,
     * an option's name or value the command line would refuse, options that do not fit together
     * or the images (a box outside the image, a mask of another size). */
    DUOGLANCE_ERROR_USAGE = 1,
    /* An input file that cannot be read or decoded, or that the command line refuses by its
     * name (a type it does not read, two files of different types). */
    DUOGLANCE_ERROR_INPUT = 2,
    /* The difference file cannot be written, or would replace an input. */
    DUOGLANCE_ERROR_OUTPUT = 3,
    /* Memory ran out; nothing was written. */
    DUOGLANCE_ERROR_OUT_OF_MEMORY = 4,
    /* The result has no such value: a field that is absent, null (a figure not measured), or of
     * another type than the getter reads; or no difference picture was kept. */
    DUOGLANCE_ERROR_NO_VALUE = 5,
    /* The caller's buffer is smaller than the picture; needed says how large it must be. */
    DUOGLANCE_ERROR_BUFFER_TOO_SMALL = 6,
    /* A failure of the library itself. */
    DUOGLANCE_ERROR_INTERNAL = 7
} duoglance_status;

typedef struct duoglance_error duoglance_error;
typedef struct duoglance_options duoglance_options;
typedef struct duoglance_result duoglance_result;

/* A pixel buffer of the caller's: height rows of width pixels, each row starting stride bytes
 * after the one before (at least width * channels), the pixels as channels bytes each: 4 for
 * R, G, B, A; 3 for R, G, B, opaque. size is how many bytes pixels holds: at least
 * (height - 1) * stride + width * channels. Width and height from 1 to 2^31 - 1, and 4 * width *
 * height below 2^31, as for decoded files. Read during the call only. */
typedef struct duoglance_pixels {
    const uint8_t* pixels;
    size_t size;
    uint32_t width;
    uint32_t height;
    size_t stride;
    uint32_t channels;
} duoglance_pixels;

/* A box of pixels: its top left corner and its size. */
typedef struct duoglance_box {
    int64_t x;
    int64_t y;
    int64_t width;
    int64_t height;
} duoglance_box;

/* DUOGLANCE_API_VERSION of the library loaded, which may be later than the header's. */
DUOGLANCE_EXPORT int duoglance_api_version(void);

/* The library's version as the programs print it ("20.02"); static storage. */
DUOGLANCE_EXPORT const char* duoglance_version(void);

/* The status's name, for bindings that raise errors by kind: "ok", "usage", "input", "output",
 * "out-of-memory", "no-value", "buffer-too-small", "internal"; "unknown" for another number.
 * Static storage. */
DUOGLANCE_EXPORT const char* duoglance_status_name(duoglance_status status);

/* The status of a failure, DUOGLANCE_ERROR_USAGE for a NULL error. */
DUOGLANCE_EXPORT duoglance_status duoglance_error_status(const duoglance_error* error);
/* Its text in UTF-8, one line without the program's name, as duoglance-cli writes it after
 * "duoglance-cli: " ("--threshold: 1.5 is not a number from 0 to 1"); "" for NULL. Lives as long
 * as the error. */
DUOGLANCE_EXPORT const char* duoglance_error_text(const duoglance_error* error);
DUOGLANCE_EXPORT void duoglance_error_free(duoglance_error* error);

/* A set of options at the command line's defaults (threshold 0.1, bilinear resampling, style
 * abs, ...; no difference file). */
DUOGLANCE_EXPORT duoglance_status duoglance_options_new(duoglance_options** options,
                                                        duoglance_error** error);
DUOGLANCE_EXPORT void duoglance_options_free(duoglance_options* options);

/* Sets the option of duoglance-cli named name (its long name, with or without the leading "--":
 * "threshold", "--style") to value, the text the command line takes after it ("0.05",
 * "highlight", "10,10,40,20"). A flag (ignore-antialiasing, ssim, auto-orient) takes "true" or
 * "false" (also "1", "0", "on", "off", "yes", "no"). Setting an option again replaces its value,
 * except --ignore, which adds a box each time. Every option of a single pair is taken except
 * --json, --report and --exit-zero (the result has the JSON and the verdict) and the folder
 * options. --output PATH writes the difference file there, as the command line does; without it
 * no file is written.
 *
 * The value is checked here, by the command line's checks, with its texts; whether options fit
 * together (--fade needs --style highlight) and the images (a box inside the first image) is
 * checked by the compare. A refused value leaves options as they were. */
DUOGLANCE_EXPORT duoglance_status duoglance_options_set(duoglance_options* options,
                                                        const char* name, const char* value,
                                                        duoglance_error** error);
/* duoglance_options_set with value as its shortest text that reads back as the same double
 * ("0.05"); NaN and the infinities as "nan", "inf" and "-inf", which every option refuses. */
DUOGLANCE_EXPORT duoglance_status duoglance_options_set_number(duoglance_options* options,
                                                               const char* name, double value,
                                                               duoglance_error** error);
/* duoglance_options_set of a flag: on nonzero is "true", 0 "false". */
DUOGLANCE_EXPORT duoglance_status duoglance_options_set_flag(duoglance_options* options,
                                                             const char* name, int on,
                                                             duoglance_error** error);
/* Nonzero: each result keeps the difference picture in memory for duoglance_result_difference
 * (as a .png file holds it: a mask picture transparent where nothing changed). Default 0. */
DUOGLANCE_EXPORT duoglance_status duoglance_options_keep_difference(duoglance_options* options,
                                                                    int keep,
                                                                    duoglance_error** error);

/* Compares the files at first and second (UTF-8 paths) as duoglance-cli FIRST SECOND does with
 * the options (NULL for the defaults). On DUOGLANCE_OK, *result receives a result the caller
 * frees; otherwise *result is NULL and nothing was written. Images of different sizes are
 * resampled, or with size-mismatch fail give a result whose "passed" is false. */
DUOGLANCE_EXPORT duoglance_status duoglance_compare_files(const duoglance_options* options,
                                                          const char* first, const char* second,
                                                          duoglance_result** result,
                                                          duoglance_error** error);
/* The same for two pixel buffers; the result's "first" and "second" are null. */
DUOGLANCE_EXPORT duoglance_status duoglance_compare_pixels(const duoglance_options* options,
                                                           const duoglance_pixels* first,
                                                           const duoglance_pixels* second,
                                                           duoglance_result** result,
                                                           duoglance_error** error);

DUOGLANCE_EXPORT void duoglance_result_free(duoglance_result* result);

/* The JSON object duoglance-cli --json prints for the pair, on one line without the line end,
 * UTF-8, NUL-terminated; *length (when not NULL) gets its length. "output" is the difference
 * file's path, null when none was written. Lives as long as the result. */
DUOGLANCE_EXPORT duoglance_status duoglance_result_json(const duoglance_result* result,
                                                        const char** text, size_t* length,
                                                        duoglance_error** error);

/* One value of the JSON object by its key; a key with dots goes down into objects and arrays
 * ("maxDifference.value", "regions.0.pixels", "inputs.1.bitsPerChannel"). A null or absent value
 * is DUOGLANCE_ERROR_NO_VALUE.
 * number: a JSON number, or a text that is one ("similarity": "98.477" gives 98.477).
 * integer: a whole JSON number, or true (1) and false (0) ("changedPixels", "passed").
 * box: an object with x, y, width and height ("changedBounds", "regions.0"). */
DUOGLANCE_EXPORT duoglance_status duoglance_result_number(const duoglance_result* result,
                                                          const char* key, double* value,
                                                          duoglance_error** error);
DUOGLANCE_EXPORT duoglance_status duoglance_result_integer(const duoglance_result* result,
                                                           const char* key, int64_t* value,
                                                           duoglance_error** error);
DUOGLANCE_EXPORT duoglance_status duoglance_result_box(const duoglance_result* result,
                                                       const char* key, duoglance_box* box,
                                                       duoglance_error** error);

/* The difference picture kept (duoglance_options_keep_difference): "width" x "height" RGBA
 * pixels, rows packed, 4 * width * height bytes. *needed (when not NULL) gets that size; with
 * buffer NULL the call only asks for it. A buffer of fewer than *needed bytes gets nothing and
 * DUOGLANCE_ERROR_BUFFER_TOO_SMALL. DUOGLANCE_ERROR_NO_VALUE when no picture was kept or none was
 * made (a refused size mismatch). */
DUOGLANCE_EXPORT duoglance_status duoglance_result_difference(const duoglance_result* result,
                                                              uint8_t* buffer, size_t size,
                                                              size_t* needed,
                                                              duoglance_error** error);

/* The options of duoglance_pixelmatch, those of the JavaScript matcher pixelmatch 7 by its
 * names. duoglance_pixelmatch_defaults gives the matcher's defaults. */
typedef struct duoglance_pixelmatch_options {
    double threshold;          /* finite; pixels whose delta exceeds 35215 * threshold^2 differ */
    int include_aa;            /* nonzero: anti-aliased pixels count as differing too */
    double alpha;              /* finite: how much of the first image unchanged pixels keep */
    uint8_t aa_color[3];       /* R, G, B of anti-aliased pixels in the output */
    uint8_t diff_color[3];     /* R, G, B of differing pixels */
    uint8_t diff_color_alt[3]; /* of differing pixels where the first is brighter, when set */
    int has_diff_color_alt;    /* nonzero: diff_color_alt is set */
    int diff_mask;             /* nonzero: only differing pixels are written to the output */
    /* How a grey value of the output is stored: nonzero rounded to the nearest, halves to even,
     * as a Uint8ClampedArray stores it; 0 cut toward zero, as a Uint8Array or Buffer does. */
    int output_rounds;
} duoglance_pixelmatch_options;

/* Fills options with the matcher's defaults: threshold 0.1, alpha 0.1, aa_color yellow, diff_color
 * red, no diff_color_alt, no mask, values cut toward zero. */
DUOGLANCE_EXPORT void duoglance_pixelmatch_defaults(duoglance_pixelmatch_options* options);

/* Compares two RGBA images of width x height, rows packed, each of size bytes (4 * width *
 * height), as the matcher does: *mismatched gets the count it returns, and output (NULL for none,
 * else size bytes) the picture it draws. A pixel not opaque is blended over the matcher's
 * checkerboard, not over white as duoglance_compare_pixels blends it, so the count may differ
 * from "changedPixels" on images with transparency. Refused: null images, a size other than
 * 4 * width * height, a width or height of 0, NaN or infinite threshold or alpha. */
DUOGLANCE_EXPORT duoglance_status duoglance_pixelmatch(const uint8_t* first, const uint8_t* second,
                                                       uint8_t* output, size_t size, uint32_t width,
                                                       uint32_t height,
                                                       const duoglance_pixelmatch_options* options,
                                                       uint64_t* mismatched,
                                                       duoglance_error** error);

#ifdef __cplusplus
}
#endif

#endif /* DUOGLANCE_DUOGLANCE_H */
