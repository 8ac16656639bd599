/* The allocator stb decodes into, when stb is compiled with the program.
 *
 * Blocks of 4 MiB or more come straight from the system, zeroed (images/zeroed_blocks.h: on
 * Linux in huge pages, so that decoding a large picture takes a few dozen page faults instead
 * of thousands); smaller ones come from malloc. Every block records its own kind, so
 * stbImageFree takes either. Plain C: stb is a C library. */
#ifndef DUOGLANCE_STB_MEMORY_H
#define DUOGLANCE_STB_MEMORY_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

void* duoglanceStbMalloc(size_t size);
void* duoglanceStbRealloc(void* block, size_t size);
void duoglanceStbFree(void* block);

#ifdef __cplusplus
}
#endif

#endif
