/* stb's allocator for the fuzz targets: every block from the heap. The program's allocator maps
 * blocks of 4 MiB and more straight from the kernel, in whole huge pages, where AddressSanitizer
 * sees neither the end of a block nor a leak; a small input declaring a large size reaches
 * those blocks easily. Those blocks come zeroed, and so do these: stb_build.c relies on it.
 * Linked ahead of the stb library, this takes the place of images/stb_memory.c, whose object
 * the linker then never pulls in. */
#include "images/stb_memory.h"

#include <stdlib.h>

/* Never called here: decodes take no turns in the fuzz targets, which decode one at a time. */
void (*duoglanceStbBeforeLargeBlock)(size_t size) = NULL;

void* duoglanceStbMalloc(size_t size) {
    return calloc(1, size);
}

/* Not cleared, as it need not be: a byte read before it is written shows under valgrind. */
void* duoglanceStbMallocUncleared(size_t size) {
    return malloc(size);
}

void* duoglanceStbRealloc(void* block, size_t size) {
    return realloc(block, size);
}

void duoglanceStbFree(void* block) {
    free(block);
}

void* duoglanceStbMallocPages(size_t size) {
    return calloc(1, size);
}

void duoglanceStbDiscardStart(void* block, size_t size) {
    (void)block;
    (void)size;
}
