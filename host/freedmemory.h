// orvane-core: giving freed heap memory back to the system.
//
// Guarantees:
//  1. releaseFreedMemory() hands the pages of the heap's free blocks back to
//     the system (glibc's malloc_trim; nothing elsewhere), so that they stop
//     counting as resident. The allocator keeps the blocks a phase's
//     temporaries freed, scattered between live blocks in every thread's
//     arena, resident until it reuses them; a phase that then allocates in
//     large blocks (mapped apart) adds to them instead. Called between such
//     phases: about 10 ms on a heap of 2 GB, 50 ms after a multigrid setup
//     of 6 million unknowns.
//  2. It changes no value and no address of a live block: results stay the
//     same to the bit.
#ifndef ORV_FREEDMEMORY_H
#define ORV_FREEDMEMORY_H

namespace orv {

void releaseFreedMemory();

}  // namespace orv

#endif
