#include "voronoi/gridstage.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory_resource>
#include <algorithm>
#include <vector>

#include "host/internalerror.h"
#include "host/parallel.h"
#include "host/property.h"
#include "voronoi/voronoigrid.h"
#include "voronoi/gridmesh.h"

namespace orv {

namespace {

Vec2f xy(const Coord& c) { return Vec2f(c.x, c.y); }

// The oracle indices of the six lattice neighbours of point 193, counter-
// clockwise: oracle[k] - oracle[193] are the six lattice steps.
constexpr unsigned kLatticeCentre = 193;
constexpr unsigned kLatticeNeighbours[6] = {191, 192, 197, 196, 195, 194};

// Lattice sites closer than kSameSite are one lattice point. Far from the
// origin (curve order 6 and up, coordinates near 1,000) a point reached along
// two chains of single-precision steps can land further apart than the
// position tolerance (4.9e-4 seen), which made it two sites: cells lost
// corners and the grid crossed itself. Distinct lattice points are about 2
// apart and rounding stays far below 0.01, so this finds exactly the twins the
// tolerant order misses and changes nothing where the order finds them all.
constexpr float kSameSite = 0.01f;

// The sites placed so far. near() looks at the sites whose cell of side
// kSameSite is next to p's (a 3 x 3 block of cells); they are kept in buckets
// of kBucketCells x kBucketCells cells, so one bucket holds a few lattice
// points at most and most queries read one bucket instead of nine cells.
class SiteBuckets {
 public:
  void add(const Vec2f& p) {
    const int64_t cx = cellOf(p.x), cy = cellOf(p.y);
    if (2 * (used_ + 1) > slots_.size()) grow();
    const uint64_t k = key(bucketOf(cx), bucketOf(cy));
    Slot& slot = slots_[slotOf(k)];
    if (slot.head == kNone) ++used_;
    slot.key = k;
    sites_.push_back({p, cx, cy, slot.head});
    slot.head = unsigned(sites_.size() - 1);
  }
  // Adds every site of `other`.
  void addAll(const SiteBuckets& other) {
    for (const Site& s : other.sites_) add(s.p);
  }
  // Whether a site in a cell next to p's lies within kSameSite of p.
  bool near(const Vec2f& p) const {
    if (slots_.empty()) return false;
    const int64_t cx = cellOf(p.x), cy = cellOf(p.y);
    for (int64_t bx = bucketOf(cx - 1); bx <= bucketOf(cx + 1); ++bx)
      for (int64_t by = bucketOf(cy - 1); by <= bucketOf(cy + 1); ++by)
        for (unsigned i = slots_[slotOf(key(bx, by))].head; i != kNone; i = sites_[i].next) {
          const Site& s = sites_[i];
          if (std::abs(s.cx - cx) <= 1 && std::abs(s.cy - cy) <= 1 && std::fabs(s.p.x - p.x) <= kSameSite &&
              std::fabs(s.p.y - p.y) <= kSameSite)
            return true;
        }
    return false;
  }

 private:
  static constexpr unsigned kNone = ~0u;
  struct Site {
    Vec2f p;
    int64_t cx, cy;  // its cell
    unsigned next;   // the site added before it to its bucket, or kNone
  };
  // Open addressing with linear probing: a bucket's key and its latest site.
  struct Slot {
    uint64_t key = 0;
    unsigned head = kNone;
  };
  static constexpr int64_t kBucketCells = 128;
  static int64_t cellOf(float v) { return int64_t(std::floor(double(v) / kSameSite)); }
  static int64_t bucketOf(int64_t cell) { return cell >= 0 ? cell / kBucketCells : -((-cell - 1) / kBucketCells) - 1; }
  static uint64_t key(int64_t bx, int64_t by) { return (uint64_t(bx) << 32) ^ uint64_t(uint32_t(by)); }
  // The slot holding bucket k, or the empty slot where it would go.
  size_t slotOf(uint64_t k) const {
    const size_t mask = slots_.size() - 1;
    size_t i = size_t((k * 0x9E3779B97F4A7C15ull) >> 20) & mask;
    while (slots_[i].head != kNone && slots_[i].key != k) i = (i + 1) & mask;
    return i;
  }
  // Doubles the slots (at least 64), keeping them at most half full.
  void grow() {
    std::vector<Slot> old(std::max<size_t>(64, 2 * slots_.size()));
    old.swap(slots_);
    for (const Slot& s : old)
      if (s.head != kNone) slots_[slotOf(s.key)] = s;
  }

  std::vector<Slot> slots_;
  std::vector<Site> sites_;
  size_t used_ = 0;  // slots holding a bucket
};

// Whether the map has an entry for key; `hint` is where key would go.
template <typename Map>
bool has(const Map& map, const Vec2f& key, typename Map::const_iterator& hint) {
  hint = map.lower_bound(key);
  return hint != map.end() && !map.key_comp()(key, hint->first);
}

// mapN[position] = n for the nodes of the input graph from the one at `from`
// in node order on, a later node replacing an earlier one at an equal key.
void positionsOfNodes(const GridRun& run, size_t from = 0) {
  const std::vector<node>& nodes = run.graph->nodes();
  for (size_t i = from; i < nodes.size(); ++i) run.mapN[xy(run.layout->getNodeValue(nodes[i]))] = nodes[i];
}

// The position map of the input graph's first nodes, as positionsOfNodes
// left it after them, kept to be resumed: the tolerant order is not a strict
// weak order, so what the map answers depends on the tree its insertions
// built, and only the same insertions into the same tree give the same map.
// A copy of a std::map has its tree. `fromEmpty`: whether the map was empty
// before those nodes were entered (else nothing is kept).
class PositionMapStart {
 public:
  PositionMapStart(const GridRun& run, bool fromEmpty) {
    if (!fromEmpty) return;
    map_ = run.mapN;
    nodes_ = run.graph->nodes();
    keys_.reserve(nodes_.size());
    for (node n : nodes_) keys_.push_back(xy(run.layout->getNodeValue(n)));
  }
  // Whether the input graph still starts with the kept nodes at the same
  // positions; if so, takes the nodes after them with their positions, to be
  // entered by enterTaken.
  bool takeLater(const GridRun& run) {
    const std::vector<node>& nodes = run.graph->nodes();
    resumable_ = !nodes_.empty() && nodes.size() >= nodes_.size() &&
                 std::equal(nodes_.begin(), nodes_.end(), nodes.begin());
    for (size_t i = 0; resumable_ && i < nodes_.size(); ++i) {
      const Vec2f p = xy(run.layout->getNodeValue(nodes[i]));
      resumable_ = std::memcmp(&p, &keys_[i], sizeof p) == 0;
    }
    taken_.clear();
    if (!resumable_) return false;
    enteredUpTo_ = nodes.size();
    taken_.reserve(nodes.size() - nodes_.size());
    for (size_t i = nodes_.size(); i < nodes.size(); ++i)
      taken_.emplace_back(xy(run.layout->getNodeValue(nodes[i])), nodes[i]);
    return true;
  }
  // Enters the taken nodes into the kept map in order, a later one replacing
  // an earlier one at an equal key. Touches only this object, so it may run
  // on a thread of its own while the layout goes on.
  void enterTaken() {
    for (const auto& [key, n] : taken_) map_[key] = n;
    taken_ = {};
  }
  // Rebuilds run.mapN as positionsOfNodes(run) on an empty map would: from the
  // kept map with the taken nodes entered, then the nodes added after them,
  // when takeLater found the graph resumable; else from nothing.
  // REQUIRES: since takeLater, nodes were only added to the input graph, and
  // none of the kept or taken ones moved.
  void rebuild(const GridRun& run) {
    if (resumable_) {
      run.mapN = std::move(map_);
      positionsOfNodes(run, enteredUpTo_);
    } else {
      run.mapN.clear();
      positionsOfNodes(run);
    }
  }

 private:
  MapVecNode map_;
  std::vector<node> nodes_;
  std::vector<Vec2f> keys_;
  bool resumable_ = false;
  std::vector<std::pair<Vec2f, node>> taken_;
  size_t enteredUpTo_ = 0;  // the kept and the taken nodes
};

// Deletes from every graph each grid node outside the sites' bounding box
// enlarged by the float factor 1.001 about its centre (bounds inclusive). Only
// circumcentres can lie outside: every site helped build the box.
void clipToBox(Graph* grid, const LayoutProperty* l, const BoundingBox& box) {
  Rectangle rect(xy(box.min), xy(box.max));
  const Vec2f cen = rect.center();
  const float factor = 1.001f;
  rect.lo = (rect.lo - cen) * factor + cen;
  rect.hi = (rect.hi - cen) * factor + cen;
  const std::vector<node> snapshot = grid->nodes();
  for (node n : snapshot)
    if (!rect.isInside(xy(l->getNodeValue(n)))) grid->delNode(n, true);
}

// Splits every side between two leaf cells at its midpoint: for each grid
// edge of the snapshot between two non-tree nodes whose ends share exactly
// two tree neighbours, a bend replaces the edge in `grid` (it stays in the
// input graph) and is joined to both ends and both leaves. A midpoint that
// already holds a node keeps the edge.
void addBends(const GridRun& run) {
  Graph* grid = run.grid;
  const Graph* tree = run.tree;
  const std::vector<edge> snapshot = grid->edges();
  std::vector<node> starSrc, inter;
  for (edge e : snapshot) {
    const node src = grid->source(e), tgt = grid->target(e);
    if (tree->isElement(src) || tree->isElement(tgt)) continue;
    starSrc.clear();
    grid->forEachInOutEdge(src, [&](edge f) {
      node o = grid->opposite(f, src);
      if (tree->isElement(o)) starSrc.push_back(o);
    });
    inter.clear();
    grid->forEachInOutEdge(tgt, [&](edge f) {
      node o = grid->opposite(f, tgt);
      for (node s : starSrc)
        if (s == o) {
          inter.push_back(o);
          break;
        }
    });
    if (inter.size() != 2) continue;
    const Coord mid = (run.layout->getNodeValue(src) + run.layout->getNodeValue(tgt)) / 2.f;
    const Vec2f tmpV = xy(mid);
    MapVecNode::const_iterator hint;
    if (has(run.mapN, tmpV, hint)) continue;
    const node newN = grid->addNode();
    run.mapN.emplace_hint(hint, tmpV, newN);
    run.layout->setNodeValue(newN, mid);
    grid->delEdge(e);
    grid->addEdge(src, newN);
    grid->addEdge(newN, tgt);
    grid->addEdge(inter[0], newN);
    grid->addEdge(inter[1], newN);
  }
}

// Enters the nodes of grid (the leaves and the filler sites so far) into
// `sites`. Leaves take distinct oracle points and new sites only free
// positions, so a repeated position here is an internal error: "error" on
// `notes`, then an InternalError. Two positions of one key (VecLess)
// differ by at most the position tolerance in x and in y, far below
// kSameSite, so only sites within kSameSite of one another can share a key:
// without such a pair there is none to look for.
void enterSites(const Graph* grid, const LayoutProperty* layout, SiteBuckets& sites, std::ostream& notes) {
  const ElementRange<node> nodes = grid->nodes();
  bool close = false;
  for (node n : nodes) {
    const Vec2f p = xy(layout->getNodeValue(n));
    close = close || sites.near(p);
    sites.add(p);
  }
  if (!close) return;
  std::pmr::monotonic_buffer_resource arena;
  TmpPositionMap taken(&arena);
  for (node n : nodes)
    if (!taken.emplace(xy(layout->getNodeValue(n)), n).second) {
      notes << "error" << std::endl;
      throw InternalError("two grid sites share a position");
    }
}

// One ring of lattice filler sites around the nodes of grid, `sites` holding
// exactly their positions (and then the new ones too). The six candidates of
// each node, in order, become sites unless near a site. Whether one is near
// a site already there is a read-only question, asked first for all of them
// (in chunks on the pool for large grids); near the sites this ring adds is asked
// then, in order: near all sites is near either kind. No new site lies near
// another site, so no two sites ever share a key.
void addRing(Graph* grid, LayoutProperty* layout, const std::vector<Vec2f>& oracle, MapVecNode& mapN,
             SiteBuckets& sites) {
  Vec2f steps[6];
  for (unsigned k = 0; k < 6; ++k) steps[k] = oracle[kLatticeNeighbours[k]] - oracle[kLatticeCentre];
  const std::vector<node> snapshot = grid->nodes();
  std::vector<char> nearOld(6 * snapshot.size());
  forChunks(snapshot.size(), grain::kGridSiteNodes, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      const Vec2f posV = xy(layout->getNodeValue(snapshot[i]));
      for (unsigned k = 0; k < 6; ++k) nearOld[6 * i + k] = sites.near(posV + steps[k]);
    }
  });
  SiteBuckets added;
  for (size_t i = 0; i < snapshot.size(); ++i) {
    const Vec2f posV = xy(layout->getNodeValue(snapshot[i]));
    for (unsigned k = 0; k < 6; ++k) {
      const Vec2f tmpV = posV + steps[k];
      if (nearOld[6 * i + k] || added.near(tmpV)) continue;
      const node nN = grid->addNode();
      layout->setNodeValue(nN, Coord(tmpV.x, tmpV.y, 0));
      mapN[tmpV] = nN;
      added.add(tmpV);
    }
  }
  sites.addAll(added);
}

}  // namespace

void prepareMapGrid(const GridRun& run) {
  Graph* graph = run.graph;
  Graph* grid = run.grid;
  for (node n : graph->nodes())
    if (graph->outdeg(n) == 0) grid->addNode(n);
  for (node n : graph->nodes()) run.orders.insert_or_assign(run.orders.end(), n, graph->inOutEdges(n));
  const bool mapWasEmpty = run.mapN.empty();
  positionsOfNodes(run);
  // The rings, as many calls of addFillerRing would add them, the sites kept
  // in one set of buckets from ring to ring.
  SiteBuckets sites;
  enterSites(grid, run.layout, sites, run.log.note());
  for (unsigned i = 0; i < run.level; ++i) addRing(grid, run.layout, run.oracle, run.mapN, sites);
  // The sites are the graph's nodes so far, entered in mapN in node order:
  // the start of the map rebuilt at the end.
  PositionMapStart sitesMap(run, mapWasEmpty);

  BoundingBox box;
  for (node n : grid->nodes()) box.expand(run.layout->getNodeValue(n));
  std::ostream& notes = run.log.note();
  notes << " vornoi...";
  VoronoiGridBuilder::computeVoronoiDiagram(grid);
  clipToBox(grid, run.layout, box);
  gridClean(grid, notes);
  run.layout->computeEmbedding(grid);
  notes << " ok..." << std::flush;
  notes << "add bends ...";

  // The grid's nodes are all in the input graph now but the bends: they are
  // entered into the final position map on a second thread while the bends
  // are added (nodes are only added and nothing moves meanwhile).
  // Bends take their neighbours in the embedding's order, hence after it.
  bothOf(sitesMap.takeLater(run), [&] { sitesMap.enterTaken(); }, [&] { addBends(run); });
  run.layout->computeEmbedding(grid);
  notes << "ok...";
  sitesMap.rebuild(run);
  // No further embedding: nothing has moved, so it would give the same orders.
}

void addFillerRing(Graph* grid, LayoutProperty* layout, const std::vector<Vec2f>& oracle, MapVecNode& mapN,
                   const StageLog& log) {
  SiteBuckets sites;
  enterSites(grid, layout, sites, log.note());
  addRing(grid, layout, oracle, mapN, sites);
}

namespace {

// GridCleaner's view of a graph: nodes dropped for their degree leave every
// graph, merged ones only g.
struct GraphGrid {
  Graph* g;
  const LayoutProperty* layout;
  unsigned nodeCapacity() const { return g->nodeCapacity(); }
  void snapshot(std::vector<node>& live) const { live = g->nodes(); }
  bool isElement(node n) const { return g->isElement(n); }
  unsigned deg(node n) const { return g->deg(n); }
  Vec2f key(node n) const { return xy(layout->getNodeValue(n)); }
  template <typename F>
  void forEachNeighbour(node n, F&& f) const {
    g->forEachInOutEdge(n, [&](edge e) { f(g->opposite(e, n)); });
  }
  void join(node a, node b) { g->addEdge(a, b); }
  void drop(node n) { g->delNode(n, true); }
  void mergeAway(node n) { g->delNode(n); }
};

}  // namespace

void gridClean(Graph* g, std::ostream& notes) {
  GraphGrid grid{g, g->getProperty<LayoutProperty>("viewLayout")};
  GridCleaner().clean(grid, notes);
}

}  // namespace orv
