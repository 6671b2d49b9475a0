// Aggregation: the tree transform that keeps huge trees drawable. A map of
// millions of regions costs minutes and gigabytes and shows nothing a reader
// can tell apart, so the command folds, under each parent, its lightest
// leaves into one leaf named "(k more)" until the tree has at most a given
// number of leaves.
//
// What groupSmallLeaves promises:
//  1. With at most `maxLeaves` leaves (or `maxLeaves` 0) the tree is left
//     exactly as it was.
//  2. Otherwise units are taken lightest first (weights as drawn, see
//     InputTree::subtreeWeights; a child before its parent at equal weight,
//     then by number): a leaf, or an inner node all of whose children are
//     taken, which then stands for its whole subtree. The units taken under
//     one parent become one group leaf, its parent's last child, named
//     "(k more)" for the k leaves they hold, weighing their sum; a parent
//     where only one unit is taken keeps it as it is. Folders holding a
//     single file each are thus folded into their parents' groups too. It
//     takes as few units as reach `maxLeaves`, and every tree gets there
//     (at worst the root's children all become one group).
//  3. Nothing is lost: a group leaf's `grouped` (tree.h) lists its leaves in
//     their former child order with their number, id, name and weight; every
//     other node keeps its id, name, weight, chain and child order, and every
//     subtree's weight stays. A tree without any weight first gets weight 1
//     on every leaf, as the map would draw it.
//  4. Nodes are renumbered in their former order, the group leaves after
//     them in their parents' order. Deterministic.
// Returns the number of leaves after grouping: at most `maxLeaves` unless 0.
// Cost: O(n + L log L) time for n nodes and L leaves, O(n) extra memory.
#ifndef TESSAREA_TOOL_AGGREGATE_H
#define TESSAREA_TOOL_AGGREGATE_H

#include <cstddef>

#include "tool/tree.h"

namespace tessarea {

size_t groupSmallLeaves(InputTree& tree, size_t maxLeaves);

}  // namespace tessarea

#endif
