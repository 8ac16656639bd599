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

/* Called, when set, with the size of every block of 4 MiB or more before it is allocated: where
 * the program holds back a decode at its largest step (images/decode_turns.hpp). */
extern void (*duoglanceStbBeforeLargeBlock)(size_t size);

void* duoglanceStbMalloc(size_t size);
void* duoglanceStbRealloc(void* block, size_t size);
void duoglanceStbFree(void* block);

/* The same for a caller that writes every byte before it reads it: a block of 4 MiB or more may
 * be one kept for reuse (duoglanceBlock), with its last user's bytes, and a smaller one comes
 * from malloc uncleared. Freed with duoglanceStbFree. */
void* duoglanceStbMallocUncleared(size_t size);
/* A block straight from the kernel whatever its size, where the system allows, so that
 * duoglanceStbDiscardStart can give back its start; below 4 MiB one from malloc while freed
 * blocks are kept (images/zeroed_blocks.h). Freed with duoglanceStbFree. */
void* duoglanceStbMallocPages(size_t size);
/* Gives the pages that lie wholly within the first size bytes of a block back to the system,
 * for a block whose start is no longer needed; they read as zero afterwards. Nothing for a block
 * from malloc. */
void duoglanceStbDiscardStart(void* block, size_t size);

#ifdef __cplusplus
}
#endif

#endif
