/* Whether stb would decode a JPEG, told by stb's own reading of it without making its pixels.
 *
 * In: a file open for reading, at the start of the image. Out: 1 when stbi_load_from_file with
 * 4 desired channels would decode it, 0 when it would fail (its failure text then set as that
 * call sets it) or the file is no JPEG to stb, -1 when this build cannot tell (stb from the
 * shared library, whose insides are not ours to call). The markers, the frame, every scan's
 * Huffman codes and the end are read by stb's decoder itself, with every check it makes on the
 * way; only the inverse transform, the upsampling and the colour conversion are left out, and
 * they cannot fail but for memory. The file's position is left anywhere. */
#ifndef DUOGLANCE_STB_SCAN_H
#define DUOGLANCE_STB_SCAN_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

int duoglanceStbJpegDecodes(FILE* file);

#ifdef __cplusplus
}
#endif

#endif
