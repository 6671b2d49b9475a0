#include "plugin/maplayout.h"

namespace orv {

void MapLayout::cleanup() {
  Graph* input = grid->parentGraph();
  // Every node the input graph had before the run is in tree (the dummy
  // leaves are gone by now), so the others are exactly the grid's own.
  const std::vector<node> snapshot = input->nodes();
  for (node n : snapshot)
    if (!tree->isElement(n)) grid->delNode(n, true);
  input->removeSubgraph(grid);
  tree->parentGraph()->removeSubgraph(tree);
  tree = grid = nullptr;
}

}  // namespace orv
