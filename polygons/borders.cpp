// Border rings: every internal node gets a ring of new grid nodes just inside
// its outline, made by splitting each grid edge that leaves the outline into
// the region's interior.
#include "polygons/borders.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <ostream>

#include "host/parallel.h"
#include "host/workmeter.h"
#include "polygons/contours.h"

namespace orv {

namespace {

// mapN's answer (the invalid node: none) for every outline point of the
// regions to border, found once per distinct position (nested outlines
// repeat most points), and a bound on the edges the rings split.
class OutlineNodes {
 public:
  OutlineNodes(const MapVecNode& mapN, const Graph* grid, const Graph* tree,
               const CoordVectorProperty* polygons)
      : start_(tree->nodeCapacity(), 0) {
    // Every outline point gets a slot, region after region in node order,
    // counted first so that the lists are allocated once at their size.
    std::vector<node> regions;
    size_t count = 0;
    for (node n : tree->nodes())
      if (tree->outdeg(n) != 0) {
        regions.push_back(n);
        start_[n.id] = count;
        count += polygons->getNodeValue(n).size();
      }
    // Each slot's key, sorted with the slot in parts side by side and
    // merged (mapN and grid are only read): the repeats fall together, one
    // look-up answers for all of them, and the answers go straight to the
    // slots, which the rings then read in outline order.
    std::vector<Keyed> keyed(count);
    forChunks(regions.size(), kOutlineRegions, [&](size_t begin, size_t end) {
      for (size_t r = begin; r < end; ++r) {
        size_t slot = start_[regions[r].id];
        for (const Coord& p : polygons->getNodeValue(regions[r])) {
          keyed[slot] = {key(p), slot};
          ++slot;
        }
      }
    });
    parallelSort(keyed.begin(), keyed.end(), count >= grain::kSortKeys, std::less<Keyed>());
    nodes_.resize(count);
    // A chunk answers the runs of equal keys that start in it.
    const size_t chunks = std::max<size_t>(1, count / kOutlinePoints);
    std::vector<size_t> bounds(chunks, 0);
    forChunks(count, kOutlinePoints, [&](size_t begin, size_t end) {
      size_t i = begin;
      while (i < end && i > 0 && keyed[i].key == keyed[i - 1].key) ++i;
      size_t bound = 0;
      while (i < end) {
        const uint64_t k = keyed[i].key;
        const MapVecNode::Entry* at = mapN.find(Vec2f(value(uint32_t(k >> 32)), value(uint32_t(k))));
        const node n = at ? at->value : node();
        const size_t extra = n.isValid() && grid->deg(n) > 0 ? grid->deg(n) - 1 : 0;
        for (; i < count && keyed[i].key == k; ++i) {
          nodes_[keyed[i].slot] = n;
          bound += extra;
        }
      }
      bounds[begin / kOutlinePoints] = bound;
    });
    for (size_t b : bounds) splitBound_ += b;
  }
  // The answers for the outline points of region n, an internal node of the
  // tree, in outline order.
  const node* of(node n) const { return nodes_.data() + start_[n.id]; }
  // At most this many grid edges are split by the rings: at each outline
  // point, those between the edges to the previous and the next point, which
  // is at most all of its edges but one (splits keep every degree).
  size_t splitBound() const { return splitBound_; }

 private:
  // Regions whose outline points one call keys, and outline points whose
  // runs one call answers (a look-up in mapN per run).
  static constexpr size_t kOutlineRegions = 512;
  static constexpr size_t kOutlinePoints = 1 << 15;
  struct Keyed {
    uint64_t key;
    size_t slot;
    bool operator<(const Keyed& o) const { return key < o.key || (key == o.key && slot < o.slot); }
  };
  // A float's bits, mapped so that unsigned order is the order of value
  // (negative numbers first); distinct bits stay distinct.
  static uint32_t sortable(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return u & 0x80000000u ? ~u : u | 0x80000000u;
  }
  static float value(uint32_t s) {
    const uint32_t u = s & 0x80000000u ? s & 0x7fffffffu : ~s;
    float v;
    std::memcpy(&v, &u, 4);
    return v;
  }
  static uint64_t key(const Coord& p) { return uint64_t(sortable(p.x)) << 32 | sortable(p.y); }
  std::vector<size_t> start_;  // per region's node id, its first slot
  std::vector<node> nodes_;    // per slot, the answer
  size_t splitBound_ = 0;
};

// The per-node work of the border stage, with its buffers kept across nodes.
struct BorderBuilder {
  Graph* grid;
  LayoutProperty* layout;
  const OutlineNodes& outlineNodes;
  std::ostream& out;
  std::vector<node> polyNodes, addedNodes;
  std::vector<edge> backOrder, around;

  // Splits the edges between eab and the edge to c around corner b, at the
  // fraction (depth + 1) / (depth + 2) from b, keeping the cyclic order of b
  // and of every far end with each split edge replaced by its new half.
  void splitCorner(node a, node b, node c, edge eab, double depth) {
    edgesOf(grid, b, backOrder);
    around.assign(backOrder.begin(), backOrder.end());
    rotateAfter(around, eab);
    const Coord pB = layout->getNodeValue(b);
    const float far = float(depth + 1), whole = float(depth + 2);
    int counter = int(grid->deg(b));
    for (edge e : around) {
      node tgt = grid->opposite(e, b);
      --counter;
      if (tgt == a) out << "UNBEILEVEBALE :" << counter << "/" << grid->deg(b) << std::endl;
      if (tgt == c) break;
      node nN = grid->addNode();
      addedNodes.push_back(nN);
      layout->setNodeValue(nN, (layout->getNodeValue(tgt) * far + pB) / whole);
      *std::find(backOrder.begin(), backOrder.end(), e) = grid->splitEdge(e, b, nN).first;
    }
    grid->setEdgeOrder(b, backOrder);
  }

  // The border ring of `region`, whose outline has `points` points, or false
  // when the border is abandoned (two consecutive outline nodes not joined by
  // an edge).
  bool build(node region, size_t points, double depth, std::vector<node>& ring) {
    polyNodes.clear();
    const node* answers = outlineNodes.of(region);
    for (size_t j = 0; j < points; ++j) {
      const node n = answers[j];
      // A point without a grid node cannot carry a border; it is left out,
      // and if that breaks the outline the border is abandoned below.
      if (!n.isValid()) {
        out << "ERR1";
        continue;
      }
      polyNodes.push_back(n);
      if (grid->deg(n) > 6) out << "ERR2";
    }
    if (polyNodes.size() < 6) out << "ERROR 3" << std::endl;
    addedNodes.clear();
    const size_t k = polyNodes.size();
    for (size_t i = 0; i < k; ++i) {
      node a = polyNodes[i], b = polyNodes[(i + 1) % k], c = polyNodes[(i + 2) % k];
      edge eab = getEdge(grid, a, b);
      if (!eab.isValid()) {
        out << "TERRIBLE" << std::endl;
        return false;
      }
      splitCorner(a, b, c, eab, depth);
    }
    ring.clear();
    for (size_t i = 0; i < addedNodes.size(); ++i) {
      grid->addEdge(addedNodes[i], addedNodes[(i + 1) % addedNodes.size()]);
      ring.push_back(addedNodes[i]);
    }
    return true;
  }
};

// The nodes with children in the subtree of `root`, root included.
size_t innerNodes(const Graph* t, node root) {
  size_t count = 0;
  std::vector<node> open{root};
  while (!open.empty()) {
    const node n = open.back();
    open.pop_back();
    if (t->outdeg(n) == 0) continue;
    ++count;
    t->forEachInOutEdge(n, [&](edge e) {
      if (t->source(e) == n) open.push_back(t->target(e));
    });
  }
  return count;
}

}  // namespace

void buildBorderRings(const BorderStage& stage, node root, double rootDepth, const StageLog& log) {
  const Graph* t = stage.tree;
  if (t->outdeg(root) == 0) return;
  Graph* grid = stage.grid;
  const OutlineNodes outlineNodes(stage.mapN, grid, t, stage.polygons);
  // Each split adds a node and three edges: two halves and a ring side.
  grid->reserve(outlineNodes.splitBound(), 3 * outlineNodes.splitBound());
  BorderBuilder builder{grid, stage.layout, outlineNodes, log.stage(), {}, {}, {}, {}};
  // Post-order over an explicit stack, children in their listed order: the
  // descendants' splits must exist before an ancestor splits again, which is
  // what makes the bands of nested regions divide a shared corner's edges.
  struct Frame {
    node n;
    double depth;
    std::vector<node> children;
    size_t next;
  };
  std::vector<Frame> stack;
  stack.push_back({root, rootDepth, t->outNodes(root), 0});
  std::vector<node> ring;
  // The walk that counts them is taken only for a meter.
  const WorkPiece built("regions", currentWorkMeter() ? innerNodes(t, root) : 0);
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next < f.children.size()) {
      node c = f.children[f.next++];
      double d = f.depth + 1;
      if (t->outdeg(c) != 0) stack.push_back({c, d, t->outNodes(c), 0});
      continue;
    }
    if (builder.build(f.n, stage.polygons->getNodeValue(f.n).size(), f.depth, ring)) stage.rings[f.n] = ring;
    built.add();
    stack.pop_back();
  }
}

}  // namespace orv
