// Chains merged: the tree transform that turns every run of single-child
// inner nodes into one node. Folder trees are full of such runs
// (src/main/java/com/example/...); drawn as they are, every level adds a
// border band around the same leaves and shrinks them, so the command
// draws each run as one region whose name is the whole path.
//
// What mergeChains promises:
//  1. Every inner node whose only child is an inner node is merged with
//     that child, and so on down: a maximal run top, ..., bottom becomes
//     one node with top's parent, bottom's children (in their order),
//     bottom's id and weight, and the run's names joined top-down by "/"
//     (an empty name is left out; a name that ends in "/", such as a root
//     folder's, gets no second one). A node whose only child is a leaf
//     stays as it is: a folder holding a single file stays a folder. The
//     root heads a run like any other node and stays the root.
//  2. The nodes left keep their order: a merged node takes the place of its
//     run's top. A tree without such a run is left exactly as it was, and
//     merging a merged tree again changes nothing.
//  3. A merged node's `chain` (tree.h) lists the run's nodes top-down by
//     their number and id before the merge; every other node's is empty.
//  4. Leaves are never merged, so every leaf weight, and with them every
//     subtree weight, stays.
// Returns the number of runs merged.
// Cost: O(n) time and O(n) extra memory, without recursion (runs of any
// length); names, ids and child lists are moved, not copied.
#ifndef TESSAREA_TOOL_CHAINS_H
#define TESSAREA_TOOL_CHAINS_H

#include <cstddef>

#include "tool/tree.h"

namespace tessarea {

size_t mergeChains(InputTree& tree);

}  // namespace tessarea

#endif
