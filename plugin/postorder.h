// Iterative post-order traversal of a rooted tree.
//
// forEachPostOrder(g, root, visit) calls visit(n, first, last) once for every
// node n of the subtree of `root`, after it has been called for all of n's
// children; [first, last) holds n's children (out-neighbours in g, in g's
// out-neighbour order) and stays valid only during the call. Children are
// entered in that order, so the first leaf visited is the one reached by
// always descending into the first child. An explicit stack replaces the
// recursion: a chain of any depth is fine. g must not change during the walk.
// REQUIRES: the subtree of root in g is a tree (no cycle, no loop).
#ifndef TESSAREA_POSTORDER_H
#define TESSAREA_POSTORDER_H

#include <vector>

#include "host/graph.h"

namespace orv {

template <typename Visit>
void forEachPostOrder(const Graph* g, node root, Visit&& visit) {
  struct Frame {
    node n;
    size_t first, next;  // n's children are kids[first, end of kids)
  };
  std::vector<Frame> stack;
  std::vector<node> kids;  // the child lists of the frames on the stack, in stack order
  auto enter = [&](node n) {
    size_t first = kids.size();
    g->forEachInOutEdge(n, [&](edge e) {
      if (g->source(e) == n) kids.push_back(g->target(e));
    });
    stack.push_back({n, first, first});
  };
  enter(root);
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next < kids.size()) {
      node child = kids[f.next++];
      enter(child);
      continue;
    }
    visit(f.n, kids.data() + f.first, kids.data() + kids.size());
    kids.resize(f.first);
    stack.pop_back();
  }
}

}  // namespace orv

#endif
