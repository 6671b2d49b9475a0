#include "tool/map.h"

#include <algorithm>
#include <cmath>

namespace tessarea {

namespace {
template <typename P>
const P* property(const orv::Graph* g, const char* name) {
  return dynamic_cast<const P*>(g->getProperty(name));
}
}  // namespace

MapData::Points::Points(const orv::Graph* g, const char* name, size_t nodes)
    : property_(property<orv::CoordVectorProperty>(g, name)) {
  if (!property_) return;
  finite_.resize(nodes);
  for (uint32_t n = 0; n < nodes; ++n) {
    const std::vector<orv::Coord>& points = property_->getNodeValue(orv::node(n));
    finite_[n] = std::all_of(points.begin(), points.end(),
                             [](const orv::Coord& c) { return std::isfinite(c.x) && std::isfinite(c.y); });
  }
}

const std::vector<orv::Coord>& MapData::Points::at(uint32_t n) const {
  static const std::vector<orv::Coord> none;
  return property_ && finite_[n] ? property_->getNodeValue(orv::node(n)) : none;
}

MapData::MapData(const InputTree& t, const orv::Graph* g)
    : tree(t),
      graph(g),
      preorder(t.preorder()),
      depth(t.depths()),
      weight(t.subtreeWeights()),
      outline_(g, "viewPolygonCoords", t.size()),
      band_(g, "viewTriangles", t.size()),
      ring_(g, "viewPolygonCoords2", t.size()),
      label_(g, "viewLabelPaths", t.size()),
      labelSize_(property<orv::DoubleVectorProperty>(g, "viewLabelPathsSize")) {}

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
