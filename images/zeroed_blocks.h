/* Large blocks of zero bytes straight from the system, for pixels and for stb's buffers.
 *
 * The system hands out such blocks already zero, so nothing clears them a second time, and a new
 * block costs page faults only where it is touched. On Linux the block is aligned to a huge page
 * (2 MiB) and advised for huge pages, so a 4K image takes a few dozen faults instead of thousands;
 * on Windows it is committed memory from VirtualAlloc. duoglanceZeroedBlock returns NULL when the
 * system gives no memory and sets *length to what duoglanceFreeZeroedBlock must be given back;
 * length is at least bytes. Worth it only for blocks of a few MiB and more: each block costs
 * system calls of its own. Plain C, so that stb's allocator can use it too. */
#ifndef DUOGLANCE_ZEROED_BLOCKS_H
#define DUOGLANCE_ZEROED_BLOCKS_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

void* duoglanceZeroedBlock(size_t bytes, size_t* length);
void duoglanceFreeZeroedBlock(void* block, size_t length);

/* The same for a caller that writes every byte before it reads it: a kept block (see
 * duoglanceKeepFreedBlocks) comes as its last user left it, not cleared. Freed the same way. */
void* duoglanceBlock(size_t bytes, size_t* length);

/* The same in small pages, without the advice for huge ones: for blocks below a few MiB that
 * must give their pages back one by one (duoglanceDiscardPages). Freed the same way. */
void* duoglanceZeroedPages(size_t bytes, size_t* length);

/* Gives back to the system the pages that lie wholly within [start, start + bytes) of a block
 * from either function above, which will not be read again: on Linux they read as zero
 * afterwards, on Windows they must not be read at all. Pages only partly within stay. */
void duoglanceDiscardPages(void* start, size_t bytes);

/* Up to bytes of freed huge-page blocks are kept (0, the default: none) and handed out again,
 * cleared, for requests of the same length, instead of going back to the system and being
 * mapped anew. For a process that compares many pairs on several threads: every mapping and
 * unmapping holds the process's address-space lock for writing, and with a few threads doing
 * little else they wait for each other more than they work. On Windows this does nothing. Safe
 * from any thread. */
void duoglanceKeepFreedBlocks(size_t bytes);

/* Nonzero while freed blocks are kept (duoglanceKeepFreedBlocks with more than 0 bytes, where
 * the system reuses blocks at all): the process then compares many pairs on several threads. */
int duoglanceKeepsFreedBlocks(void);

#ifdef __cplusplus
}
#endif

#endif
