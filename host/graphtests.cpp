#include "host/graphtests.h"

#include <vector>

namespace orv {

namespace {
// Number of nodes reached from `from` ignoring directions (explicit stack).
size_t reach(const Graph* g, node from) {
  std::vector<char> seen(g->nodeCapacity(), 0);
  std::vector<node> stack{from};
  seen[from.id] = 1;
  size_t count = 0;
  while (!stack.empty()) {
    node n = stack.back();
    stack.pop_back();
    ++count;
    g->forEachInOutEdge(n, [&](edge e) {
      node m = g->opposite(e, n);
      if (!seen[m.id]) {
        seen[m.id] = 1;
        stack.push_back(m);
      }
    });
  }
  return count;
}
}  // namespace

bool TreeTest::isTree(const Graph* g) {
  if (g->numberOfNodes() == 0) return false;
  if (g->numberOfEdges() != g->numberOfNodes() - 1) return false;
  node root;
  for (node n : g->nodes()) {
    unsigned d = g->indeg(n);
    if (d == 0) {
      if (root.isValid()) return false;
      root = n;
    } else if (d != 1) {
      return false;
    }
  }
  return root.isValid() && reach(g, root) == g->numberOfNodes();
}

bool ConnectedTest::isConnected(const Graph* g) {
  if (g->numberOfNodes() < 2) return true;
  return reach(g, g->getOneNode()) == g->numberOfNodes();
}

}  // namespace orv
