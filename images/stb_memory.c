#include "images/stb_memory.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#if defined(__linux__)
#include <sys/mman.h>
#define DUOGLANCE_MAP_LARGE 1
#endif

/* Every block starts with this header; the caller's bytes follow it, 16-byte aligned. */
typedef struct {
    size_t size;   /* bytes the caller asked for */
    size_t mapped; /* bytes mapped from the kernel, 0 for a malloc block */
} Header;

enum { kHeader = 32 }; /* sizeof(Header) rounded up, keeping the caller's bytes aligned */

#define HUGE_PAGE ((size_t)2 << 20)
#define MAP_FROM ((size_t)4 << 20)

static Header* headerOf(void* block) {
    return (Header*)((char*)block - kHeader);
}

#ifdef DUOGLANCE_MAP_LARGE
static void* mapAligned(size_t total) {
    size_t length = (total + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    char* raw =
        mmap(NULL, length + HUGE_PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) {
        return NULL;
    }
    size_t lead = (HUGE_PAGE - (uintptr_t)raw % HUGE_PAGE) % HUGE_PAGE;
    if (lead > 0) {
        munmap(raw, lead);
    }
    munmap(raw + lead + length, HUGE_PAGE - lead);
    madvise(raw + lead, length, MADV_HUGEPAGE); /* advice only */
    Header* header = (Header*)(raw + lead);
    header->mapped = length;
    return header;
}
#endif

void* duoglanceStbMalloc(size_t size) {
    if (size > SIZE_MAX - kHeader - HUGE_PAGE) {
        return NULL;
    }
    Header* header = NULL;
#ifdef DUOGLANCE_MAP_LARGE
    if (size >= MAP_FROM) {
        header = mapAligned(size + kHeader);
    }
#endif
    if (header == NULL) {
        header = malloc(size + kHeader);
        if (header == NULL) {
            return NULL;
        }
        header->mapped = 0;
    }
    header->size = size;
    return (char*)header + kHeader;
}

void duoglanceStbFree(void* block) {
    if (block == NULL) {
        return;
    }
    Header* header = headerOf(block);
#ifdef DUOGLANCE_MAP_LARGE
    if (header->mapped != 0) {
        munmap(header, header->mapped);
        return;
    }
#endif
    free(header);
}

void* duoglanceStbRealloc(void* block, size_t size) {
    if (block == NULL) {
        return duoglanceStbMalloc(size);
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
