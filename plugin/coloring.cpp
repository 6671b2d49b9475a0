// Depth colouring: the root keeps its colour, the root's children cycle
// through the first freeColors.size() entries of defColors, and every deeper
// node takes its parent's colour 20 steps more saturated (until the parent's
// saturation reaches 250). Every node is lifted to z = 30 x depth.
#include <algorithm>
#include <ostream>

#include "host/property.h"
#include "plugin/maplayout.h"

namespace orv {

void MapLayout::dfsColoring(Graph* tree, node n, const Color& col, std::vector<Color> freeColors,
                            double depth) {
  // Only the length of freeColors matters: the number of palette entries in use.
  const size_t inUse = freeColors.size();
  if (inUse == 0 || inUse > 12) {
    log.note() << "dfsColoring: " << inUse
               << " colours asked for, the palette has 1 to 12; nothing is coloured" << std::endl;
    return;
  }
  ColorProperty* viewColor = graph ? graph->getProperty<ColorProperty>("viewColor") : nullptr;
  LayoutProperty* viewLayout = graph ? graph->getLocalProperty<LayoutProperty>("viewLayout") : nullptr;
  if (!viewColor || !viewLayout) {
    log.note()
        << "dfsColoring: the input graph has no colour and layout properties to write; nothing is coloured"
        << std::endl;
    return;
  }
  struct Visit {
    node v;
    Color col;
    double depth;
  };
  // Pre-order, children in the tree's order.
  std::vector<Visit> stack{{n, col, depth}};
  while (!stack.empty()) {
    const Visit cur = stack.back();
    stack.pop_back();
    viewColor->setNodeValue(cur.v, cur.col);
    Coord p = viewLayout->getNodeValue(cur.v);
    p.z = float(30 * cur.depth);
    viewLayout->setNodeValue(cur.v, p);
    Color deeper = cur.col;
    const int s = deeper.getS();
    if (s < 250) deeper.setS(s + 20);
    const size_t mark = stack.size();
    size_t i = 0;
    tree->forEachInOutEdge(cur.v, [&](edge e) {
      if (tree->source(e) != cur.v) return;
      stack.push_back({tree->target(e), cur.depth == 0 ? defColors[i % inUse] : deeper, cur.depth + 1});
      ++i;
    });
    std::reverse(stack.begin() + mark, stack.end());
  }
}

}  // namespace orv
