#include "voronoi/gridstage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

#include "host/flatmap.h"
#include "host/internalerror.h"
#include "host/parallel.h"
#include "host/property.h"
#include "voronoi/crowding.h"
#include "voronoi/gridmesh.h"
#include "voronoi/voronoigrid.h"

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
// (The position index answers at the position tolerance, far below
// kSameSite, so the radius needs cells of its own.)
class SiteBuckets {
 public:
  void add(const Vec2f& p) {
    const int64_t cx = cellOf(p.x), cy = cellOf(p.y);
    unsigned& head = *heads_.insert(key(bucketOf(cx), bucketOf(cy)), kNone).first;
    sites_.push_back({p, cx, cy, head});
    head = unsigned(sites_.size() - 1);
  }
  // Adds every site of `other`.
  void addAll(const SiteBuckets& other) {
    for (const Site& s : other.sites_) add(s.p);
  }
  // Whether a site in a cell next to p's lies within kSameSite of p.
  bool near(const Vec2f& p) const {
    const int64_t cx = cellOf(p.x), cy = cellOf(p.y);
    for (int64_t bx = bucketOf(cx - 1); bx <= bucketOf(cx + 1); ++bx)
      for (int64_t by = bucketOf(cy - 1); by <= bucketOf(cy + 1); ++by) {
        const unsigned* head = heads_.find(key(bx, by));
        if (!head) continue;
        for (unsigned i = *head; i != kNone; i = sites_[i].next) {
          const Site& s = sites_[i];
          if (std::abs(s.cx - cx) <= 1 && std::abs(s.cy - cy) <= 1 && std::fabs(s.p.x - p.x) <= kSameSite &&
              std::fabs(s.p.y - p.y) <= kSameSite)
            return true;
        }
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
  static constexpr int64_t kBucketCells = 128;
  static int64_t cellOf(float v) { return int64_t(std::floor(double(v) / kSameSite)); }
  static int64_t bucketOf(int64_t cell) {
    return cell >= 0 ? cell / kBucketCells : -((-cell - 1) / kBucketCells) - 1;
  }
  static uint64_t key(int64_t bx, int64_t by) { return (uint64_t(bx) << 32) ^ uint64_t(uint32_t(by)); }

  FlatMap<uint64_t, unsigned> heads_;  // bucket -> its latest site
  std::vector<Site> sites_;
};

using PlacedNodes = std::vector<std::pair<Vec2f, node>>;

// The nodes of the input graph in node order, with their positions: what
// the position maps are made of while other work adds nodes.
PlacedNodes placedNodes(const GridRun& run) {
  PlacedNodes placed;
  placed.reserve(run.graph->numberOfNodes());
  for (node n : run.graph->nodes()) placed.emplace_back(xy(run.layout->getNodeValue(n)), n);
  return placed;
}

// map[position] = n for each node of `placed` in turn, a later node
// replacing an earlier one at an equal key.
void enterPositions(const PlacedNodes& placed, MapVecNode& map) {
  for (const auto& [p, n] : placed) map[p] = n;
}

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

// A side between two leaf cells that a bend may split: the edge, its ends,
// the two leaves both ends are joined to (in the target's edge order), the
// midpoint, and whether a node of mapN already lies there.
struct BendSide {
  edge e;
  node src, tgt, leaves[2];
  Coord mid;
  bool taken;
};

// Grid edges whose ends are read to find the sides between leaf cells, in
// one call: a few thousand neighbour lists, so that the pool's overhead is
// small beside it.
constexpr size_t kBendEdges = 16384;

// Sides from which on chooseBends asks which midpoints are crowded: below it
// the index alone costs less than the two sorts.
constexpr size_t kCrowdCheckSides = 1 << 15;

// Sides in parts, the parts in order.
using BendSides = std::vector<std::vector<BendSide>>;

// The sides addBends splits or keeps, in the order of grid's edges: each
// edge between two non-tree nodes whose ends share exactly two tree
// neighbours. Reads only, in chunks on the pool, a part a chunk; `taken`
// tells whether mapN as it stands holds a node at the midpoint.
BendSides findBendSides(const GridRun& run) {
  const Graph* grid = run.grid;
  const Graph* tree = run.tree;
  const std::vector<edge> snapshot = grid->edges();
  const size_t chunks = std::max<size_t>(1, snapshot.size() / kBendEdges);
  BendSides found(chunks);
  forChunks(snapshot.size(), kBendEdges, [&](size_t begin, size_t end) {
    std::vector<BendSide>& out = found[begin / kBendEdges];
    std::vector<node> starSrc;
    for (size_t i = begin; i < end; ++i) {
      const edge e = snapshot[i];
      const node src = grid->source(e), tgt = grid->target(e);
      if (tree->isElement(src) || tree->isElement(tgt)) continue;
      starSrc.clear();
      grid->forEachInOutEdge(src, [&](edge f) {
        node o = grid->opposite(f, src);
        if (tree->isElement(o)) starSrc.push_back(o);
      });
      node inter[2];
      unsigned count = 0;
      grid->forEachInOutEdge(tgt, [&](edge f) {
        node o = grid->opposite(f, tgt);
        if (std::find(starSrc.begin(), starSrc.end(), o) == starSrc.end()) return;
        if (count < 2) inter[count] = o;
        ++count;
      });
      if (count != 2) continue;
      const Coord mid = (run.layout->getNodeValue(src) + run.layout->getNodeValue(tgt)) / 2.f;
      out.push_back({e, src, tgt, {inter[0], inter[1]}, mid, run.mapN.find(xy(mid)) != nullptr});
    }
  });
  return found;
}

// The sides that get a bend, in order: a side keeps
// its edge when its midpoint holds a node of mapN or the bend of an earlier
// side. Two midpoints can only share a position when they are close, so on
// many sides only the crowded midpoints (crowding.h) are checked against
// the earlier bends.
std::vector<const BendSide*> chooseBends(const BendSides& sides) {
  std::vector<const BendSide*> open;
  std::vector<Vec2f> mids;
  for (const auto& part : sides)
    for (const BendSide& side : part)
      if (!side.taken) {
        open.push_back(&side);
        mids.push_back(xy(side.mid));
      }
  const std::vector<char> crowded =
      mids.size() >= kCrowdCheckSides ? crowdedPoints(mids, kTolerance) : std::vector<char>(mids.size(), 1);
  std::vector<const BendSide*> bent;
  bent.reserve(open.size());
  MapVecNode bends;
  bends.reserve(size_t(std::count(crowded.begin(), crowded.end(), 1)));
  for (size_t k = 0; k < open.size(); ++k)
    if (!crowded[k] || bends.insert(mids[k], node()).second) bent.push_back(open[k]);
  return bent;
}

// Splits each side chosen, in order, at its midpoint: a bend replaces the
// edge in `grid` (it stays in the input graph) and is joined to both ends and
// both leaves. The bends take the node ids from `first` on. Bends only join
// non-tree nodes of the snapshot to new nodes and leaves to new nodes, so no
// side's test or its leaves' order changes as bends are added: finding the
// sides first gives what testing each edge in turn would.
void addBends(const GridRun& run, const std::vector<const BendSide*>& bent, unsigned first) {
  Graph* grid = run.grid;
  grid->reserve(bent.size(), 4 * bent.size());
  for (unsigned k = 0; k < bent.size(); ++k) {
    const BendSide& side = *bent[k];
    const node newN = grid->addNode();
    if (newN.id != first + k) throw InternalError("bends took unexpected node ids");
    run.layout->setNodeValue(newN, side.mid);
    grid->delEdge(side.e);
    grid->addEdge(side.src, newN);
    grid->addEdge(newN, side.tgt);
    grid->addEdge(side.leaves[0], newN);
    grid->addEdge(side.leaves[1], newN);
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
  MapVecNode taken;
  taken.reserve(nodes.size());
  for (node n : nodes)
    if (!taken.insert(xy(layout->getNodeValue(n)), n).second) {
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
// another site, so no two sites ever share a key. Each new site is entered
// in mapN unless it is null.
void addRing(Graph* grid, LayoutProperty* layout, const std::vector<Vec2f>& oracle, MapVecNode* mapN,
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
      if (mapN) (*mapN)[tmpV] = nN;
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
  // The rings, as many calls of addFillerRing would add them, the sites kept
  // in one set of buckets from ring to ring.
  SiteBuckets sites;
  enterSites(grid, run.layout, sites, run.log.note());
  for (unsigned i = 0; i < run.level; ++i) addRing(grid, run.layout, run.oracle, nullptr, sites);

  BoundingBox box;
  for (node n : grid->nodes()) box.expand(run.layout->getNodeValue(n));
  std::ostream& notes = run.log.note();
  notes << " vornoi...";
  // Until the bends, mapN holds the input graph's nodes as the rings left
  // them (the sites among them): with the bends made before, the positions a
  // bend must not take. It is made from a copy of them on a second thread
  // while the Voronoi nodes are added, what the rings would have entered in
  // their order.
  const PlacedNodes beforeVoronoi = placedNodes(run);
  run.mapN.clear();
  bothOf(
      true,
      [&] {
        run.mapN.reserve(beforeVoronoi.size());
        enterPositions(beforeVoronoi, run.mapN);
      },
      [&] { VoronoiGridBuilder::computeVoronoiDiagram(grid); });
  clipToBox(grid, run.layout, box);
  gridClean(grid, notes);
  run.layout->computeEmbedding(grid);
  notes << " ok..." << std::flush;
  notes << "add bends ...";

  // The grid's nodes are all in the input graph now but the bends, which are
  // chosen before any is added: the final map, every node entered in node
  // order (the bends last, at the ids they will take), is made on a second
  // thread while the bends are added (nodes are only added and nothing moves
  // meanwhile). Bends take their neighbours in the embedding's order, hence
  // after it.
  const PlacedNodes beforeBends = placedNodes(run);
  const BendSides sides = findBendSides(run);
  const std::vector<const BendSide*> bent = chooseBends(sides);
  const unsigned firstBend = graph->nodeCapacity();
  MapVecNode complete;
  bothOf(
      true,
      [&] {
        complete.reserve(beforeBends.size() + bent.size());
        enterPositions(beforeBends, complete);
        for (unsigned k = 0; k < bent.size(); ++k) complete[xy(bent[k]->mid)] = node(firstBend + k);
      },
      [&] { addBends(run, bent, firstBend); });
  run.layout->computeEmbedding(grid);
  notes << "ok...";
  run.mapN = std::move(complete);
  // No further embedding: nothing has moved, so it would give the same orders.
}

void addFillerRing(Graph* grid, LayoutProperty* layout, const std::vector<Vec2f>& oracle, MapVecNode& mapN,
                   const StageLog& log) {
  SiteBuckets sites;
  enterSites(grid, layout, sites, log.note());
  addRing(grid, layout, oracle, &mapN, sites);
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
