/* stb's JPEG decode to four channels with its last step, the rows' resampling and colour
 * conversion, run by the caller in bands of rows, at once on several threads. The bytes are
 * stb's: every value is computed by stb's own functions from the same inputs, each band starting
 * from the state that stb's row loop has at its first row. Implemented in stb_build.c, where
 * stb's internals are visible. Plain C: stb is a C library. */
#ifndef DUOGLANCE_STB_JPEG_BANDS_H
#define DUOGLANCE_STB_JPEG_BANDS_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The most bands a runner may make. */
#define DUOGLANCE_JPEG_MOST_BANDS 4

/* Calls rows(job, band, from, to) over the rows [0, height) once each, in any order and on any
 * thread, the calls at once each with a band of its own, 0 to DUOGLANCE_JPEG_MOST_BANDS - 1; it
 * returns once every call has returned. A call allocates nothing. */
typedef void (*DuoglanceRowRunner)(void* context, void* job, int height,
                                   void (*rows)(void* job, int band, int from, int to));

/* stbi_load_from_file(file, x, y, channelsInFile, 4) for a file that stb decodes as a JPEG, the
 * last step's rows run by runRows; the same pixels, the same failures and texts. *notJpeg is set
 * (and the file left where it was) when stb would not take the file for a JPEG, or when the
 * build links Debian's libstb, whose internals are out of reach. */
unsigned char* duoglanceLoadJpegInBands(FILE* file, int* x, int* y, int* channelsInFile,
                                        DuoglanceRowRunner runRows, void* context, int* notJpeg);

#ifdef __cplusplus
}
#endif

#endif
