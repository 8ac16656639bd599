/* duoglanceStbJpegDecodes for a build over Debian's shared libstb, which cannot tell. */
#include "images/stb_scan.h"

int duoglanceStbJpegDecodes(FILE* file) {
    (void)file;
    return -1;
}
