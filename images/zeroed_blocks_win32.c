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

void* duoglanceBlock(size_t bytes, size_t* length) {
    return duoglanceZeroedBlock(bytes, length); /* no block is kept, so every one is new */
}

void* duoglanceZeroedPages(size_t bytes, size_t* length) {
    return duoglanceZeroedBlock(bytes, length); /* the granule is 64 KiB either way */
}

void duoglanceDiscardPages(void* start, size_t bytes) {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const size_t page = system.dwPageSize;
    char* const first = start;
    const size_t lead = (page - (uintptr_t)first % page) % page;
    if (bytes > lead) {
        const size_t whole = (bytes - lead) / page * page;
        if (whole > 0) {
            /* Decommitted pages leave the working set at once; the whole reservation is still
             * released by duoglanceFreeZeroedBlock. */
            VirtualFree(first + lead, whole, MEM_DECOMMIT);
        }
    }
}

void duoglanceFreeZeroedBlock(void* block, size_t length) {
    (void)length; /* MEM_RELEASE gives back the whole reservation */
    if (block != NULL) {
        VirtualFree(block, 0, MEM_RELEASE);
    }
}

void duoglanceKeepFreedBlocks(size_t bytes) {
    /* Discarded pages are decommitted here and may not be touched again: no block is reused. */
    (void)bytes;
}

int duoglanceKeepsFreedBlocks(void) {
    return 0;
}
