#include "images/stb_memory.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "images/zeroed_blocks.h"

/* Every block starts with this header; the caller's bytes follow it, 16-byte aligned. */
typedef struct {
    size_t size;   /* bytes the caller asked for */
    size_t mapped; /* bytes the system gave (images/zeroed_blocks.h), 0 for a malloc block */
} Header;

enum { kHeader = 32 }; /* sizeof(Header) rounded up, keeping the caller's bytes aligned */

#define MAP_FROM ((size_t)4 << 20)
#define MOST ((size_t)1 << 62) /* far past any memory, and room for a header and rounding */

static Header* headerOf(void* block) {
    return (Header*)((char*)block - kHeader);
}

static Header* zeroedHeader(size_t total) {
    size_t length = 0;
    Header* header = duoglanceZeroedBlock(total, &length);
    if (header != NULL) {
        header->mapped = length;
    }
    return header;
}

/* Whole small pages, for blocks too small to be worth huge ones. */
static Header* pagesHeader(size_t total) {
    size_t length = 0;
    Header* header = duoglanceZeroedPages(total, &length);
    if (header != NULL) {
        header->mapped = length;
    }
    return header;
}

void (*duoglanceStbBeforeLargeBlock)(size_t size) = NULL;

void* duoglanceStbMalloc(size_t size) {
    if (size > MOST) {
        return NULL;
    }
    if (size >= MAP_FROM && duoglanceStbBeforeLargeBlock != NULL) {
        duoglanceStbBeforeLargeBlock(size);
    }
    Header* header = NULL;
    if (size >= MAP_FROM) {
        header = zeroedHeader(size + kHeader);
    }
    if (header == NULL) {
        /* stb_build.c clears only the smaller blocks: a large one is zero whichever way it came. */
        header = size >= MAP_FROM ? calloc(1, size + kHeader) : malloc(size + kHeader);
        if (header == NULL) {
            return NULL;
        }
        header->mapped = 0;
    }
    header->size = size;
    return (char*)header + kHeader;
}

void* duoglanceStbMallocUncleared(size_t size) {
    if (size < MAP_FROM || size > MOST) {
        return duoglanceStbMalloc(size);
    }
    if (duoglanceStbBeforeLargeBlock != NULL) {
        duoglanceStbBeforeLargeBlock(size);
    }
    size_t length = 0;
    Header* header = duoglanceBlock(size + kHeader, &length);
    if (header == NULL) {
        return duoglanceStbMalloc(size);
    }
    header->mapped = length;
    header->size = size;
    return (char*)header + kHeader;
}

void duoglanceStbFree(void* block) {
    if (block == NULL) {
        return;
    }
    Header* header = headerOf(block);
    if (header->mapped != 0) {
        duoglanceFreeZeroedBlock(header, header->mapped);
        return;
    }
    free(header);
}

void* duoglanceStbMallocPages(size_t size) {
    if (size > MOST) {
        return NULL;
    }
    /* While many pairs run on several threads, every mapping and unmapping of a small block
     * holds the address-space lock for writing, and the threads' page faults wait for it. A
     * block from the heap costs neither, and the heap keeps its pages for the next pair; its
     * start is then held until it is freed, a compressed file's worth. */
    if (size < MAP_FROM && duoglanceKeepsFreedBlocks()) {
        return duoglanceStbMalloc(size);
    }
    Header* header = size >= MAP_FROM ? zeroedHeader(size + kHeader) : pagesHeader(size + kHeader);
    if (header == NULL) {
        return duoglanceStbMalloc(size);
    }
    header->size = size;
    return (char*)header + kHeader;
}

void duoglanceStbDiscardStart(void* block, size_t size) {
    Header* header = headerOf(block);
    if (header->mapped != 0) {
        /* The header's page stays: only the whole pages of the caller's bytes go. */
        duoglanceDiscardPages((char*)block, size);
    }
}

void* duoglanceStbRealloc(void* block, size_t size) {
    if (block == NULL) {
        return duoglanceStbMalloc(size);
    }
    if (size > MOST) {
        return NULL;
    }
    Header* header = headerOf(block);
    if (header->mapped != 0 && size + kHeader <= header->mapped) {
        header->size = size; /* still fits the pages it has */
        return block;
    }
    if (header->mapped == 0 && size < MAP_FROM) {
        Header* moved = realloc(header, size + kHeader);
        if (moved == NULL) {
            return NULL;
        }
        moved->size = size;
        return (char*)moved + kHeader;
    }
    /* Growing into (or within) the mapped sizes: a new block, with room to grow, and a copy. */
    void* grown = duoglanceStbMalloc(size + size / 2);
    if (grown == NULL) {
        return NULL;
    }
    /* Both blocks hold at least this many bytes. memcpy_s is not part of glibc. */
    memcpy(grown, block, header->size < size ? header->size : size); /* NOLINT */
    headerOf(grown)->size = size;
    duoglanceStbFree(block);
    return grown;
}
