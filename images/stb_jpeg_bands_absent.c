/* A build on Debian's shared libstb cannot reach stb's internals: every file goes to plain
 * stb, as images/stb_jpeg_bands.h says. */
#include "images/stb_jpeg_bands.h"

unsigned char* duoglanceLoadJpegInBands(FILE* file, int* x, int* y, int* channelsInFile,
                                        DuoglanceRowRunner runRows, void* context, int* notJpeg) {
    (void)file;
    (void)x;
    (void)y;
    (void)channelsInFile;
    (void)runRows;
    (void)context;
    *notJpeg = 1;
    return NULL;
}
