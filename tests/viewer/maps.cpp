#include "maps.h"

#include <algorithm>
#include <cstdint>
#include <deque>

using orv::Coord;
using tessarea::kNone;

namespace viewer_maps {

uint32_t HandMap::add(uint32_t parent, const std::string& name, double weight) {
  const uint32_t n = tree.addNode("", name, weight);
  graph->addNode();
  if (parent == kNone)
    tree.root = n;
  else
    tree.attach(parent, n);
  return n;
}

void HandMap::outline(uint32_t n, std::vector<Coord> ring) {
  graph->getLocalProperty<orv::CoordVectorProperty>("viewPolygonCoords")->setNodeValue(orv::node(n), ring);
}

void HandMap::box(uint32_t n, float x0, float y0, float x1, float y1) {
  outline(n, {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}});
}

void HandMap::band(uint32_t n, float x0, float y0, float x1, float y1, float inset) {
  const std::vector<Coord> outer{{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
  const std::vector<Coord> inner{
      {x0 + inset, y0 + inset}, {x0 + inset, y1 - inset}, {x1 - inset, y1 - inset}, {x1 - inset, y0 + inset}};
  std::vector<Coord> triangles;
  for (size_t k = 0; k < 4; ++k) {
    const size_t next = (k + 1) % 4;
    triangles.insert(triangles.end(), {inner[k], outer[k], outer[next]});
    triangles.insert(triangles.end(), {inner[k], outer[next], inner[next]});
  }
  graph->getLocalProperty<orv::CoordVectorProperty>("viewPolygonCoords2")->setNodeValue(orv::node(n), inner);
  graph->getLocalProperty<orv::CoordVectorProperty>("viewTriangles")->setNodeValue(orv::node(n), triangles);
}

void HandMap::label(uint32_t n, std::vector<Coord> path, double size) {
  const std::vector<double> sizes(path.size(), size);
  graph->getLocalProperty<orv::CoordVectorProperty>("viewLabelPaths")->setNodeValue(orv::node(n), path);
  graph->getLocalProperty<orv::DoubleVectorProperty>("viewLabelPathsSize")->setNodeValue(orv::node(n), sizes);
}

std::unique_ptr<HandMap> smallMap() {
  auto m = std::make_unique<HandMap>();
  const uint32_t root = m->add(kNone, "root");
  const uint32_t a = m->add(root, "A");
  const uint32_t a1 = m->add(a, "A1", 1);
  const uint32_t a2 = m->add(a, "A2", 3);
  const uint32_t b = m->add(root, "B", 4);
  m->box(root, 0, 0, 4, 2);
  m->box(a, 0, 0, 2, 2);
  m->band(a, 0, 0, 2, 2, 0.2f);
  m->box(a1, 0, 0, 1, 2);
  m->box(a2, 1, 0, 2, 2);
  m->box(b, 2, 0, 4, 2);
  m->label(b, {{3.8f, 1.7f}, {2.2f, 1.7f}}, 0.25);
  return m;
}

namespace {

// A wiggle in [-0.12, 0.12] per cell edge, the same for both of its sides.
float wiggle(unsigned i, unsigned j, unsigned vertical) {
  uint32_t h = i * 73856093u ^ j * 19349663u ^ vertical * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return (float(h % 1000) / 999.0f - 0.5f) * 0.24f;
}

// The outline of the cell block [x0, x1) x [y0, y1): up the left side,
// along the top, down the right side and back along the bottom (clockwise
// with y up), with each cell edge's wiggle point.
std::vector<Coord> blockOutline(unsigned x0, unsigned y0, unsigned x1, unsigned y1) {
  std::vector<Coord> ring;
  for (unsigned y = y0; y < y1; ++y)
    ring.insert(ring.end(), {{float(x0), float(y)}, {x0 + wiggle(x0, y, 1), y + 0.5f}});
  for (unsigned x = x0; x < x1; ++x)
    ring.insert(ring.end(), {{float(x), float(y1)}, {x + 0.5f, y1 + wiggle(x, y1, 0)}});
  for (unsigned y = y1; y > y0; --y)
    ring.insert(ring.end(), {{float(x1), float(y)}, {x1 + wiggle(x1, y - 1, 1), y - 0.5f}});
  for (unsigned x = x1; x > x0; --x)
    ring.insert(ring.end(), {{float(x), float(y0)}, {x - 0.5f, y0 + wiggle(x - 1, y0, 0)}});
  return ring;
}

}  // namespace

std::unique_ptr<HandMap> gridMap(unsigned levels, unsigned leafBlock) {
  static const char* const kinds[] = {"Region", "Area", "Block", "Quarter", "Patch", "Plot"};
  auto m = std::make_unique<HandMap>();
  unsigned side = leafBlock;
  for (unsigned d = 0; d < levels; ++d) side *= 4;
  struct Block {
    uint32_t node;
    unsigned x0, y0, size, depth;
    std::string path;
  };
  std::deque<Block> open{{m->add(kNone, "grid"), 0, 0, side, 0, ""}};
  bool hostileNamed = false;
  while (!open.empty()) {
    const Block b = open.front();
    open.pop_front();
    const unsigned x1 = b.x0 + b.size, y1 = b.y0 + b.size;
    m->outline(b.node, blockOutline(b.x0, b.y0, x1, y1));
    const float inset = 0.08f * float(b.size);
    if (b.size > 1) m->band(b.node, float(b.x0), float(b.y0), float(x1), float(y1), std::min(inset, 0.6f));
    const float mid = float(b.y0) + 0.5f * float(b.size);
    m->label(b.node, {{b.x0 + 0.15f * b.size, mid}, {x1 - 0.15f * b.size, mid}}, 0.08 * b.size);
    if (b.size == 1) continue;
    const unsigned parts = b.depth < levels ? 4 : leafBlock, step = b.size / parts;
    for (unsigned j = 0; j < parts; ++j)
      for (unsigned i = 0; i < parts; ++i) {
        const std::string path = b.path + (b.path.empty() ? "" : ".") + std::to_string(j * parts + i + 1);
        const bool leaf = step == 1;
        std::string name =
            (leaf ? std::string("Cell") : kinds[std::min<unsigned>(b.depth, 5)]) + (" " + path);
        if (leaf && !hostileNamed) {
          name = "<img src=x onerror=alert(1)>";
          hostileNamed = true;
        }
        const uint32_t child = m->add(b.node, name, leaf ? 1.0 + (i * 7 + j * 3) % 5 : 1.0);
        open.push_back({child, b.x0 + i * step, b.y0 + j * step, step, b.depth + 1, path});
      }
  }
  return m;
}

}  // namespace viewer_maps
