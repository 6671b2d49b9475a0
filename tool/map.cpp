#include "tool/map.h"

#include <cmath>

namespace tessarea {

namespace {
template <typename P>
const P* property(const orv::Graph* g, const char* name) {
  return dynamic_cast<const P*>(g->getProperty(name));
}
}  // namespace

MapData::MapData(const InputTree& t, const orv::Graph* g)
    : tree(t),
      graph(g),
      preorder(t.preorder()),
      depth(t.depths()),
      weight(t.subtreeWeights()),
      outline_(property<orv::CoordVectorProperty>(g, "viewPolygonCoords")),
      band_(property<orv::CoordVectorProperty>(g, "viewBorderPolygon")),
      label_(property<orv::CoordVectorProperty>(g, "viewLabelPaths")),
      labelSize_(property<orv::DoubleVectorProperty>(g, "viewLabelPathsSize")) {}

const std::vector<orv::Coord>& MapData::points(const orv::CoordVectorProperty* p, uint32_t n) const {
  static const std::vector<orv::Coord> none;
  if (!p) return none;
  const std::vector<orv::Coord>& v = p->getNodeValue(orv::node(n));
  for (const orv::Coord& c : v)
    if (!std::isfinite(c.x) || !std::isfinite(c.y)) return none;
  return v;
}

double MapData::labelSize(uint32_t n) const {
  if (!labelSize_ || labelPath(n).empty()) return 0;
  const std::vector<double>& s = labelSize_->getNodeValue(orv::node(n));
  return s.empty() || !std::isfinite(s[0]) ? 0 : s[0];
}

orv::BoundingBox MapData::bounds() const {
  orv::BoundingBox box;
  for (uint32_t n = 0; n < tree.size(); ++n)
    for (const orv::Coord& c : outline(n)) box.expand({c.x, c.y, 0});
  return box;
}

}  // namespace tessarea
