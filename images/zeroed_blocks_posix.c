#include <stdint.h>
#include <sys/mman.h>
#include <unistd.h>

#include "images/zeroed_blocks.h"

#define HUGE_PAGE ((size_t)2 << 20)

void* duoglanceZeroedBlock(size_t bytes, size_t* length) {
    if (bytes > SIZE_MAX - 2 * HUGE_PAGE) {
        return NULL;
    }
    const size_t rounded = (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    /* One huge page more than needed, so that an aligned start lies inside; the rest goes back. */
    char* raw =
        mmap(NULL, rounded + HUGE_PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) {
        return NULL;
    }
    const size_t lead = (HUGE_PAGE - (uintptr_t)raw % HUGE_PAGE) % HUGE_PAGE;
    if (lead > 0) {
        munmap(raw, lead);
    }
    munmap(raw + lead + rounded, HUGE_PAGE - lead);
#ifdef MADV_HUGEPAGE
    madvise(raw + lead, rounded, MADV_HUGEPAGE); /* advice only: without it the block works alike */
#endif
    *length = rounded;
    return raw + lead;
}

void* duoglanceZeroedPages(size_t bytes, size_t* length) {
    const size_t page = (size_t)sysconf(_SC_PAGESIZE);
    if (bytes > SIZE_MAX - page) {
        return NULL;
    }
    const size_t rounded = (bytes + page - 1) / page * page;
    void* block = mmap(NULL, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) {
        return NULL;
    }
    *length = rounded;
    return block;
}

void duoglanceDiscardPages(void* start, size_t bytes) {
    const size_t page = (size_t)sysconf(_SC_PAGESIZE);
    char* const first = start;
    const size_t lead = (page - (uintptr_t)first % page) % page;
    if (bytes > lead) {
        const size_t whole = (bytes - lead) / page * page;
        if (whole > 0) {
            madvise(first + lead, whole, MADV_DONTNEED);
        }
    }
}

void duoglanceFreeZeroedBlock(void* block, size_t length) {
    if (block != NULL) {
        munmap(block, length);
    }
}
