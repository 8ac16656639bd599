#include <stdint.h>
#include <windows.h>

#include "images/zeroed_blocks.h"

/* VirtualAlloc reserves in steps of 64 KiB; the committed pages come zeroed. */
#define GRANULE ((size_t)64 << 10)

void* duoglanceZeroedBlock(size_t bytes, size_t* length) {
    if (bytes > SIZE_MAX - GRANULE) {
        return NULL;
    }
    const size_t rounded = (bytes + GRANULE - 1) / GRANULE * GRANULE;
    void* block = VirtualAlloc(NULL, rounded, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (block == NULL) {
        return NULL;
    }
    *length = rounded;
    return block;
}

void* duoglanceZeroedPages(size_t bytes, size_t* length) {
    return duoglanceZeroedBlock(bytes, length); /* the granule is 64 KiB either way */
}

void duoglanceDiscardPages(void* start, size_t bytes) {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const uintptr_t page = system.dwPageSize;
    const uintptr_t from = ((uintptr_t)start + page - 1) / page * page;
    const uintptr_t to = ((uintptr_t)start + bytes) / page * page;
    if (to > from) {
        /* Decommitted pages leave the working set at once; the whole reservation is still
         * released by duoglanceFreeZeroedBlock. */
        VirtualFree((void*)from, to - from, MEM_DECOMMIT);
    }
}

void duoglanceFreeZeroedBlock(void* block, size_t length) {
    (void)length; /* MEM_RELEASE gives back the whole reservation */
    if (block != NULL) {
        VirtualFree(block, 0, MEM_RELEASE);
    }
}
