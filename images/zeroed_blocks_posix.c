#include <pthread.h>
#include <stdint.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "images/zeroed_blocks.h"

#define HUGE_PAGE ((size_t)2 << 20)

/* The freed blocks kept for reuse, and the most their lengths may add up to (0: keep none). */
#define KEPT_SLOTS 64
static pthread_mutex_t keptLock = PTHREAD_MUTEX_INITIALIZER;
static struct {
    void* block;
    size_t length;
} kept[KEPT_SLOTS];
static size_t keptCount = 0;
static size_t keptBytes = 0;
static size_t keptLimit = 0;

void duoglanceKeepFreedBlocks(size_t bytes) {
    pthread_mutex_lock(&keptLock);
    keptLimit = bytes;
    pthread_mutex_unlock(&keptLock);
}

int duoglanceKeepsFreedBlocks(void) {
    pthread_mutex_lock(&keptLock);
    const int keeps = keptLimit > 0;
    pthread_mutex_unlock(&keptLock);
    return keeps;
}

/* A kept block of exactly length bytes, or NULL. */
static void* takeKept(size_t length) {
    void* block = NULL;
    pthread_mutex_lock(&keptLock);
    for (size_t k = keptCount; k-- > 0;) {
        if (kept[k].length == length) {
            block = kept[k].block;
            kept[k] = kept[--keptCount];
            keptBytes -= length;
            break;
        }
    }
    pthread_mutex_unlock(&keptLock);
    return block;
}

/* True when the block is kept (it is then no longer the caller's). */
static int keep(void* block, size_t length) {
    int taken = 0;
    pthread_mutex_lock(&keptLock);
    if (keptCount < KEPT_SLOTS && length <= keptLimit && keptBytes <= keptLimit - length) {
        kept[keptCount].block = block;
        kept[keptCount].length = length;
        ++keptCount;
        keptBytes += length;
        taken = 1;
    }
    pthread_mutex_unlock(&keptLock);
    return taken;
}

static void* hugePageBlock(size_t bytes, size_t* length, int clear) {
    if (bytes > SIZE_MAX - 2 * HUGE_PAGE) {
        return NULL;
    }
    const size_t rounded = (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    void* reused = takeKept(rounded);
    if (reused != NULL) {
        if (clear) {
            /* Cleared here, on this thread, without the address-space lock. */
            memset(reused, 0, rounded); /* NOLINT: memset_s is not part of glibc */
        }
        *length = rounded;
        return reused;
    }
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

void* duoglanceZeroedBlock(size_t bytes, size_t* length) {
    return hugePageBlock(bytes, length, 1);
}

void* duoglanceBlock(size_t bytes, size_t* length) {
    return hugePageBlock(bytes, length, 0);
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
    /* Only whole huge pages are kept: small-page blocks are the ones that give pages back. */
    if (block != NULL && (length % HUGE_PAGE != 0 || !keep(block, length))) {
        munmap(block, length);
    }
}
