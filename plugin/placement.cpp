#include "plugin/maplayout.h"
#include "plugin/postorder.h"

namespace orv {

void MapLayout::geoDraw(node n, Graph* g, LayoutProperty* l, int& pos) {
  forEachPostOrder(g, n, [&](node v, const node* first, const node* last) {
    if (first == last) {
      const Vec2f& p = oracle[pos++];
      l->setNodeValue(v, Coord(p.x, p.y, 0));
      return;
    }
    // The mean of the children, not of the leaves below: a child with a
    // large subtree weighs no more than a leaf child.
    Coord sum(0, 0, 0);
    for (const node* c = first; c != last; ++c) sum += l->getNodeValue(*c);
    l->setNodeValue(v, sum / float(last - first));
  });
}

}  // namespace orv
