#include "labels/labelize.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "host/parallel.h"
#include "host/workmeter.h"

namespace orv {

void RegionLabeller::buildMedialGraph(const std::vector<Coord>& polygon, const VoronoiGrid& grid,
                                      std::ostream& notes) {
  region_.build(polygon);
  mesh_.clear();
  medial_.clear();
  const unsigned ring = unsigned(polygon.size());
  for (const Coord& p : polygon) mesh_.addNode(p);
  for (unsigned i = 1; i < ring; ++i) mesh_.addEdge(node(i - 1), node(i));
  if (ring > 1) mesh_.addEdge(node(ring - 1), node(0));
  for (const Coord& c : grid.centres) mesh_.addNode(c);
  for (const auto& [from, to] : grid.edges) mesh_.addEdge(node(from), node(to));
  mesh_.clean(notes);

  // Each vertex's half-width: the distance to its nearest ring neighbour, -1
  // without one. Deleting vertices leaves the ring's edges, and so the
  // widths of those that stay, as they were.
  width_.assign(mesh_.nodeCapacity(), -1);
  for (node n(ring); n.id < mesh_.nodeCapacity(); ++n.id) {
    if (!mesh_.isElement(n)) continue;
    const Coord& at = mesh_.position(n);
    mesh_.forEachNeighbour(n, [&](node c) {
      if (c.id >= ring) return;
      const double d = double((mesh_.position(c) - at).norm());
      if (width_[n.id] < 0 || d < width_[n.id]) width_[n.id] = d;
    });
  }
  // Only the vertices inside the region approximate its medial axis; those
  // on the outline, within rounding, would put a label point there.
  for (node n(ring); n.id < mesh_.nodeCapacity(); ++n.id)
    if (mesh_.isElement(n) &&
        !region_.insideBy(mesh_.position(n), kLabelClearance * std::max(0.0, width_[n.id])))
      mesh_.delNode(n);

  // The medial graph: the vertices that stay, each with its half-width, and
  // the edges between two of them.
  nodeOf_.assign(mesh_.nodeCapacity(), node());
  for (node n(ring); n.id < mesh_.nodeCapacity(); ++n.id)
    if (mesh_.isElement(n)) nodeOf_[n.id] = medial_.addNode(mesh_.position(n), width_[n.id]);
  for (edge e(0); e.id < mesh_.edgeCapacity(); ++e.id) {
    const node s = mesh_.source(e), t = mesh_.target(e);
    if (mesh_.isElement(e) && s.id >= ring && t.id >= ring) medial_.addEdge(nodeOf_[s.id], nodeOf_[t.id]);
  }
}

namespace {

// About the most points a densified ring has (beyond its own): its cost is
// one Triangle run and a medial graph of that many points, for a region that
// is hardly visible.
constexpr double kMostDensePoints = 4096;

// `dense` = `ring` with every side longer than the spacing cut into equal
// pieces no longer than it (points interpolated in double, rounded to float).
// The spacing is area / perimeter, half the width of a strip, so that the
// Delaunay triangles across a thin region have their circumcentres inside it;
// it is never below perimeter / kMostDensePoints. Returns the spacing, or 0
// when the ring has no area (nor a finite one) or no side to cut.
double densify(const std::vector<Coord>& ring, std::vector<Coord>& dense) {
  const size_t m = ring.size();
  double twiceArea = 0, perimeter = 0;
  for (size_t i = 0; i < m; ++i) {
    const Coord& p = ring[i];
    const Coord& q = ring[(i + 1) % m];
    twiceArea += double(p.x) * double(q.y) - double(q.x) * double(p.y);
    perimeter += std::hypot(double(q.x) - double(p.x), double(q.y) - double(p.y));
  }
  const double area = std::fabs(twiceArea) / 2;
  if (!(area > 0) || !std::isfinite(area) || !std::isfinite(perimeter)) return 0;
  const double spacing = std::max(area / perimeter, perimeter / kMostDensePoints);
  dense.clear();
  for (size_t i = 0; i < m; ++i) {
    const Coord& p = ring[i];
    const Coord& q = ring[(i + 1) % m];
    const double dx = double(q.x) - double(p.x), dy = double(q.y) - double(p.y);
    const double pieces = std::ceil(std::hypot(dx, dy) / spacing);
    dense.push_back(p);
    for (double k = 1; k < pieces; ++k)
      dense.emplace_back(float(double(p.x) + dx * (k / pieces)), float(double(p.y) + dy * (k / pieces)), 0.f);
  }
  return dense.size() > m ? spacing : 0;
}

}  // namespace

bool RegionLabeller::fit(const std::vector<Coord>& polygon, double txtSize, std::vector<Coord>& path,
                         std::vector<double>& sizes, std::ostream& notes) {
  computeVoronoiGrid(polygon, grid_);
  if (fitMedial(polygon, grid_, txtSize, 0, path, sizes, notes)) return true;
  const double spacing = densify(polygon, dense_);
  if (spacing == 0) return false;
  computeVoronoiGrid(dense_, grid_);
  // The medial vertices of points cut at one spacing on two facing sides
  // zigzag across the middle by a fraction of it: noise, not the region's
  // shape, which a label path need not follow.
  return fitMedial(dense_, grid_, txtSize, spacing / 2, path, sizes, notes);
}

bool RegionLabeller::fitMedial(const std::vector<Coord>& polygon, const VoronoiGrid& grid, double txtSize,
                               double straighten, std::vector<Coord>& path, std::vector<double>& sizes,
                               std::ostream& notes) {
  buildMedialGraph(polygon, grid, notes);
  const std::vector<node> longuestPath = pathFinder_.find(medial_, notes);
  Vec2d resa, resb;
  double resr = 0;
  const double areaM1 = findPath5(medial_, longuestPath, txtSize, resa, resb, resr, &region_, notes);
  // Stays 0 when the medial path is too short to have a run.
  double areaM2 = 0;
  std::vector<node> res = pathCleaner(medial_, pathCleaner2(medial_, longuestPath, txtSize, areaM2), notes);
  if (straighten > 0) res = straightenPath(medial_, res, straighten);

  if (areaM1 > areaM2) {
    path.assign({Coord(float(resa.x), float(resa.y), 0), Coord(float(resb.x), float(resb.y), 0)});
    sizes.assign(2, resr);
    return true;
  }
  // An empty cleaned path (a medial path of fewer than three nodes, or no run
  // above 0) has no size to take: such a region gets the box when it scored
  // above 0 (above, since areaM2 is then 0), and otherwise no label at all.
  if (res.empty()) return false;
  double sizeM = std::numeric_limits<double>::max();
  double pathLength = 0;
  path.clear();
  for (size_t i = 0; i < res.size(); ++i) {
    sizeM = std::min(sizeM, medial_.halfWidth(res[i]));
    path.push_back(medial_.position(res[i]));
    if (i > 0) pathLength += double((path[i] - path[i - 1]).norm());
  }
  // txtSize characters as wide as they are high must fit along the path.
  sizeM = std::min(sizeM, pathLength / txtSize);
  sizes.assign(path.size(), sizeM);
  return true;
}

namespace {

// One region's outcome, kept until it is written in node order.
struct RegionLabel {
  bool small = false;  // fewer than 6 points: an "e" mark and no label
  bool fitted = false;
  std::vector<Coord> path;
  std::vector<double> sizes;
  std::string notes;
};

}  // namespace

void labelRegions(const LabelStage& stage, const StageLog& log) {
  const std::vector<node>& nodes = stage.tree->nodes();
  std::vector<RegionLabel> results(nodes.size());
  // One worker a thread, a labeller each, take the regions one by one
  // through one counter: every region is fitted once, into its own slot, by
  // whichever worker takes it, and a labeller's answer does not depend on its
  // past.
  std::atomic<size_t> next{0};
  const WorkPiece done("regions", nodes.size());
  const size_t workers = nodes.size() > 1 ? std::min<size_t>(threadCount(), nodes.size()) : 1;
  runTasks(workers, [&](size_t) {
    RegionLabeller labeller;
    std::ostringstream notes;
    for (size_t i; (i = next.fetch_add(1)) < nodes.size();) {
      RegionLabel& r = results[i];
      const std::vector<Coord>& polynode = stage.polygons->getNodeValue(nodes[i]);
      r.small = polynode.size() < 6;
      if (r.small) {
        done.add();
        continue;
      }
      // The label's length in bytes; an empty label is sized as one character.
      const double txtSize = double(std::max<size_t>(1, stage.labels->getNodeValue(nodes[i]).size()));
      r.fitted = labeller.fit(polynode, txtSize, r.path, r.sizes, notes);
      done.add();
      if (notes.tellp() > 0) {
        r.notes = notes.str();
        notes.str(std::string());
      }
    }
  });
  // The marks and notes in one write: standard error, the default note
  // stream, is unbuffered, and a write per mark costs a system call per small
  // region.
  std::string marks;
  for (size_t i = 0; i < nodes.size(); ++i) {
    RegionLabel& r = results[i];
    if (r.small) {
      marks += 'e';
      continue;
    }
    marks += r.notes;
    if (!r.fitted) continue;
    stage.paths->setNodeValue(nodes[i], std::move(r.path));
    stage.sizes->setNodeValue(nodes[i], std::move(r.sizes));
  }
  log.note() << marks << std::flush;
}

}  // namespace orv
