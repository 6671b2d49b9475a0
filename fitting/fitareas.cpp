// Area fitting by a density-equalising flow.
#include "fitting/fitareas.h"

#include <fftw3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <mutex>
#include <sstream>
#include <utility>
#include <vector>

#include "host/parallel.h"
#include "host/rotation.h"
#include "host/workmeter.h"
#include "polygons/bands.h"
#include "polygons/mesh.h"

namespace orv {

namespace {

// Chunks of nodes to integrate (two interpolations each) and of triangles to
// test (one cross product each).
constexpr size_t kNodeChunk = 8192;
constexpr size_t kTriangleChunk = 32768;
// Chunks of triangles sorted into the raster's bands of kBandRows rows, each
// band rasterised by one task; rows of a transform, or of corners, per task;
// columns per batch of one-dimensional transforms.
constexpr size_t kRasterChunk = 65536;
constexpr unsigned kBandRows = 16;
constexpr size_t kTransformRows = 64;
constexpr unsigned kColumns = 8;
// Chunks of darts whose faces are found side by side, and the most sides of a
// face walked within a chunk.
constexpr size_t kDartChunk = 1 << 16;
constexpr size_t kShortFace = 16;
// Nodes per block whose lists of watched triangles are made by one task, and
// watched corners per chunk sorted into those blocks.
constexpr size_t kAroundBlock = 1 << 16;
constexpr size_t kAroundChunk = 1 << 18;
// Chunks of leaf regions whose bands are read side by side.
constexpr size_t kBandRegions = 64;
// The raster's padding on each side, as a share of the grid box's longer side:
// room for the hull to move, away from the raster's walls.
constexpr double kPadding = 0.15;
// The width of the Gaussian that smooths the density at the first iteration,
// in raster cells, halved at every iteration after, and none once under
// kLeastBlur cells. The cells of a region are sampled at raster cell
// centres, and a sharp step between two cells would make the first, long
// flow follow the raster's rows; a blur kept at every iteration would leave
// every region short of its target by the share of its density the blur
// spreads over its neighbours. In cells, not in leaf sizes: a width from the
// mean leaf would smear the light leaves of a skewed tree (Mercury beside
// Jupiter) flat.
constexpr double kBlur = 3;
constexpr double kLeastBlur = 0.2;
// The most one iteration shrinks a region's area by: the velocity grows as
// 1 / density, and a region far larger than its target (a light leaf of the
// weighting's least cells) would make every step of the flow tiny. Nodes
// that fast also cross the density's features within a few steps, and a
// triangle there can flatten before t reaches 1 (on the rim of a star of
// 20,000 leaves, at a factor of 4); the fold guard then holds its corners
// while their neighbours flow on, pinching the root's band to a sliver. The
// iterations after go on from there. Growth is not bounded: a dense region
// moves slowly.
constexpr double kLeastRatio = 0.5;
// The largest error of one step (midpoint against Euler), in raster cells:
// the iterations after correct what one flow misses, so the first two
// flows, the longest, need not be followed closely (a quarter of
// kFirstTolerance moves no area error by a thousandth). Later flows are
// followed closer: a region the relaxation collapsed grows back within
// nested bands of slivers, whose corners the fold guard holds back more,
// the longer the steps.
constexpr double kFirstTolerance = 1.0;
constexpr double kStepTolerance = 0.25;
// The share of the tolerance the next step's size aims at, from the last
// step's error, growing by kGrowth at most.
constexpr double kStepAim = 0.8;
constexpr double kGrowth = 4;
// The most steps of one iteration's flow: where slivers hold the steps
// small, the iteration ends where it got to and the next starts from there.
constexpr unsigned kMaxSteps = 64;
constexpr double kFirstStep = 0.02;
// Twice the area, relative to the square of the grid box's diagonal, below
// which a triangle counts as flat: a few times the rounding error of a float
// corner's products.
constexpr double kFlat = 1e-12;
// Rounds of holding back the corners of folding triangles before a step is
// halved instead.
constexpr unsigned kHoldRounds = 256;
// Below this step size a step that still folds a triangle ends the iteration.
constexpr double kLeastStep = 1e-6;

// The least n' >= n whose prime factors are 2, 3, 5 and 7: sizes FFTW
// transforms fastest (a large prime factor costs several times as much).
unsigned smoothSize(unsigned n) {
  for (;; ++n) {
    unsigned r = n;
    for (unsigned p : {2u, 3u, 5u, 7u})
      while (r % p == 0) r /= p;
    if (r == 1) return n;
  }
}

// The FFTW planner is not reentrant: hosts may run maps side by side.
std::mutex plannerMutex;

// The grid's nodes (in the grid's node order) and the triangles the fit reads.
struct Mesh {
  std::vector<double> x, y;       // positions, each a float value: what the layout stores
  std::vector<float> z;           // kept as they are
  std::vector<unsigned> watched;  // corners of the triangles that must not turn over
  std::vector<char> strict;       // per watched triangle: whether it must stay positive, not just >= 0
  // Per node: whether it is a corner of a face the watched triangles do not
  // hold together (the outer one, one of more sides, one turned on entry).
  std::vector<char> loose;
  // The watched triangles at node i: around[firstAround[i] .. firstAround[i + 1]).
  std::vector<unsigned> firstAround, around;
  std::vector<unsigned> cells;     // corners of the leaf regions' triangles
  std::vector<unsigned> regionOf;  // the region of each of those triangles
  std::vector<double> target;      // each region's target area
  std::vector<unsigned> parent;    // each region's parent in the tree (its node id), or kInvalidId

  // The box of the positions: min x, max x, min y, max y.
  std::array<double, 4> bounds() const {
    std::array<double, 4> b = {x[0], x[0], y[0], y[0]};
    for (size_t i = 1; i < x.size(); ++i) {
      b[0] = std::min(b[0], x[i]);
      b[1] = std::max(b[1], x[i]);
      b[2] = std::min(b[2], y[i]);
      b[3] = std::max(b[3], y[i]);
    }
    return b;
  }
  // Whether watched triangle k is turned over (or flat, when strict) at x, y.
  bool folds(const std::vector<double>& x, const std::vector<double>& y, size_t k) const;
};

// Twice the signed area of a triangle, in the sense `sign` makes positive.
inline double cross(const std::vector<double>& x, const std::vector<double>& y, unsigned a, unsigned b,
                    unsigned c) {
  return (x[b] - x[a]) * (y[c] - y[a]) - (y[b] - y[a]) * (x[c] - x[a]);
}

bool Mesh::folds(const std::vector<double>& px, const std::vector<double>& py, size_t k) const {
  const double c = cross(px, py, watched[3 * k], watched[3 * k + 1], watched[3 * k + 2]);
  return strict[k] ? !(c > 0) : !(c >= 0);
}

// The watched triangles around each node, each node's in increasing order:
// a counting sort of the watched corners by blocks of kAroundBlock nodes,
// chunk by chunk of corners side by side (into `around`, where each block's
// lists end up), then by node within each block, block by block side by
// side, each block's corners taken in their order.
// Counts per chunk and bucket (slot[chunk * buckets + bucket]) turned into
// where each chunk writes its first item of each bucket, buckets in order and
// within one the chunks in order; `start` gets each bucket's first place and,
// last, the items' total, which is returned.
size_t countsToSlots(std::vector<size_t>& slot, size_t chunks, size_t buckets, std::vector<size_t>& start) {
  start.assign(buckets + 1, 0);
  size_t listed = 0;
  for (size_t b = 0; b < buckets; ++b) {
    start[b] = listed;
    for (size_t c = 0; c < chunks; ++c) {
      const size_t n = slot[c * buckets + b];
      slot[c * buckets + b] = listed;
      listed += n;
    }
  }
  start[buckets] = listed;
  return listed;
}

void listAround(Mesh& m) {
  const size_t nodes = m.x.size(), corners = m.watched.size();
  const size_t blocks = (nodes + kAroundBlock - 1) / kAroundBlock;
  const size_t chunks = std::max<size_t>(1, corners / kAroundChunk);
  std::vector<size_t> slot(chunks * blocks, 0);  // per chunk and block, then where it writes
  forChunks(corners, kAroundChunk, [&](size_t begin, size_t end) {
    size_t* mine = &slot[(begin / kAroundChunk) * blocks];
    for (size_t c = begin; c < end; ++c) ++mine[m.watched[c] / kAroundBlock];
  });
  std::vector<size_t> blockStart;
  countsToSlots(slot, chunks, blocks, blockStart);
  m.around.resize(corners);
  forChunks(corners, kAroundChunk, [&](size_t begin, size_t end) {
    size_t* mine = &slot[(begin / kAroundChunk) * blocks];
    for (size_t c = begin; c < end; ++c) m.around[mine[m.watched[c] / kAroundBlock]++] = unsigned(c);
  });
  m.firstAround.resize(nodes + 1);
  m.firstAround[nodes] = unsigned(corners);
  runTasks(blocks, [&](size_t b) {
    const size_t first = b * kAroundBlock, last = std::min(nodes, first + kAroundBlock);
    const std::vector<unsigned> mine(m.around.begin() + ptrdiff_t(blockStart[b]),
                                     m.around.begin() + ptrdiff_t(blockStart[b + 1]));
    std::vector<size_t> at(last - first, 0);
    for (unsigned c : mine) ++at[m.watched[c] - first];
    size_t offset = blockStart[b];
    for (size_t i = first; i < last; ++i) {
      const size_t n = at[i - first];
      m.firstAround[i] = unsigned(offset);
      at[i - first] = offset;
      offset += n;
    }
    for (unsigned c : mine) m.around[at[m.watched[c] - first]++] = c / 3;
  });
}

// The triangles of the embedding's faces, oriented so that most of them are
// positive; those that are not positive are left out. A face of more sides
// (one the triangulation could not split) is watched as the fan from its
// first corner. Faces are found from their least dart, chunk by chunk on the
// pool: a dart walks its face for at most kShortFace sides, longer faces (the
// outer one among them) are walked once each afterwards, in dart order.
void watchTriangles(const RotationSystem& rot, Mesh& m) {
  const unsigned darts = rot.numberOfDarts();
  const size_t chunks = std::max<size_t>(1, darts / kDartChunk);
  struct Part {
    std::vector<unsigned> found, longFaces, loose;
    std::vector<char> strict;
    unsigned positive = 0, triangles = 0;
  };
  std::vector<Part> parts(chunks);
  auto fan = [&](const std::vector<unsigned>& face, Part& part) {
    if (face.size() < 3) return;
    if (face.size() == 3) {
      ++part.triangles;
      if (cross(m.x, m.y, face[0], face[1], face[2]) > 0) ++part.positive;
    } else {
      part.loose.insert(part.loose.end(), face.begin(), face.end());
    }
    for (size_t k = 1; k + 1 < face.size(); ++k)
      part.found.insert(part.found.end(), {face[0], face[k], face[k + 1]});
  };
  forChunks(darts, kDartChunk, [&](size_t begin, size_t end) {
    Part& part = parts[begin / kDartChunk];
    std::vector<unsigned> face;
    for (unsigned d = unsigned(begin); d < end; ++d) {
      face.assign(1, rot.tail(d));
      unsigned e = rot.faceNext(d);
      for (; e > d && face.size() < kShortFace; e = rot.faceNext(e)) face.push_back(rot.tail(e));
      if (e == d)
        fan(face, part);
      else if (e > d)
        part.longFaces.push_back(d);
    }
  });
  Part rest;
  std::vector<char> seen(darts, 0);
  std::vector<unsigned> face;
  for (const Part& part : parts)
    for (unsigned d : part.longFaces) {
      if (seen[d]) continue;
      face.clear();
      for (unsigned e = d; !seen[e]; e = rot.faceNext(e)) {
        seen[e] = 1;
        face.push_back(rot.tail(e));
      }
      fan(face, rest);
    }
  unsigned positive = rest.positive, triangles = rest.triangles;
  for (const Part& part : parts) {
    positive += part.positive;
    triangles += part.triangles;
  }
  const bool flip = 2 * positive < triangles;
  // Triangles flat to within the rounding of their corners (collinear nodes
  // along the hull's sides among them) may stay flat but not turn over.
  const std::array<double, 4> box = m.bounds();
  const double minX = box[0], maxX = box[1], minY = box[2], maxY = box[3];
  const double flat = kFlat * ((maxX - minX) * (maxX - minX) + (maxY - minY) * (maxY - minY));
  parts.push_back(std::move(rest));
  std::vector<size_t> start(parts.size() + 1, 0);
  runTasks(parts.size(), [&](size_t p) {
    std::vector<unsigned>& found = parts[p].found;
    size_t kept = 0;
    for (size_t t = 0; t < found.size(); t += 3) {
      unsigned a = found[t], b = found[t + 1], c = found[t + 2];
      if (flip) std::swap(b, c);
      const double area = cross(m.x, m.y, a, b, c);
      if (area < 0) {
        parts[p].loose.insert(parts[p].loose.end(), {a, b, c});
        continue;
      }
      found[kept++] = a;
      found[kept++] = b;
      found[kept++] = c;
      parts[p].strict.push_back(area > flat);
    }
    found.resize(kept);
  });
  for (size_t p = 0; p < parts.size(); ++p) start[p + 1] = start[p] + parts[p].found.size();
  m.watched.resize(start.back());
  m.strict.resize(start.back() / 3);
  runTasks(parts.size(), [&](size_t p) {
    std::copy(parts[p].found.begin(), parts[p].found.end(), m.watched.begin() + start[p]);
    std::copy(parts[p].strict.begin(), parts[p].strict.end(), m.strict.begin() + start[p] / 3);
  });
  m.loose.assign(m.x.size(), 0);
  for (const Part& part : parts)
    for (unsigned i : part.loose) m.loose[i] = 1;
  listAround(m);
}

// The leaf regions, their triangles and their targets.
void findRegions(const AreaFitInput& in, const RotationSystem& rot, Mesh& m) {
  unsigned capacity = 0;
  for (node n : in.tree->nodes()) capacity = std::max(capacity, n.id + 1);
  std::vector<char> dummy(capacity, 0);
  for (node d : in.dummies)
    if (d.id < capacity) dummy[d.id] = 1;
  std::vector<unsigned> regionIndex(capacity, kInvalidId);
  std::vector<node> regions;
  std::vector<double> cellCount;
  for (node leaf : in.tree->nodes()) {
    if (in.tree->outdeg(leaf) > 0) continue;
    const unsigned i = rot.indexOf(leaf);
    if (i == kInvalidId) continue;
    const node region = dummy[leaf.id] ? in.tree->inNeighbour(leaf) : leaf;
    if (!region.isValid()) continue;
    unsigned& r = regionIndex[region.id];
    if (r == kInvalidId) {
      r = unsigned(regions.size());
      regions.push_back(region);
      const node up = in.tree->inNeighbour(region);
      m.parent.push_back(up.isValid() ? up.id : kInvalidId);
      cellCount.push_back(0);
    }
    cellCount[r] += 1;
    const unsigned first = rot.firstDart(i), degree = rot.degree(i);
    for (unsigned k = 0; k < degree; ++k) {
      m.cells.insert(m.cells.end(), {i, rot.head(first + k), rot.head(first + (k + 1) % degree)});
      m.regionOf.push_back(r);
    }
  }
  // The bands, read chunk by chunk of regions side by side and appended in
  // the regions' order.
  const size_t bandChunks = std::max<size_t>(1, regions.size() / kBandRegions);
  std::vector<std::vector<unsigned>> bandCells(bandChunks), bandRegion(bandChunks);
  forChunks(regions.size(), kBandRegions, [&](size_t begin, size_t end) {
    std::vector<unsigned>& cells = bandCells[begin / kBandRegions];
    std::vector<unsigned>& regionOf = bandRegion[begin / kBandRegions];
    BandReadBack band;
    std::ostringstream unread;  // the band stage itself reports bands it cannot read
    for (size_t r = begin; r < end; ++r) {
      auto ring = in.borderRings.find(regions[r]);
      if (ring == in.borderRings.end() || ring->second.empty()) continue;
      band.triangles.clear();
      readBand(in.grid, ring->second, in.firstDiagonal, band, unread);
      unread.str("");
      for (size_t t = 0; t + 2 < band.triangles.size(); t += 3) {
        const unsigned a = rot.indexOf(band.triangles[t]), b = rot.indexOf(band.triangles[t + 1]),
                       c = rot.indexOf(band.triangles[t + 2]);
        if (a == kInvalidId || b == kInvalidId || c == kInvalidId) continue;
        cells.insert(cells.end(), {a, b, c});
        regionOf.push_back(unsigned(r));
      }
    }
  });
  for (size_t k = 0; k < bandChunks; ++k) {
    m.cells.insert(m.cells.end(), bandCells[k].begin(), bandCells[k].end());
    m.regionOf.insert(m.regionOf.end(), bandRegion[k].begin(), bandRegion[k].end());
  }

  std::vector<double> weight = cellCount;
  if (in.byWeight && in.weights) {
    bool usable = true;
    for (unsigned r = 0; r < regions.size() && usable; ++r) {
      weight[r] = in.weights->getNodeValue(regions[r]);
      usable = std::isfinite(weight[r]) && weight[r] > 0;
    }
    if (!usable) weight = cellCount;
  }
  double total = 0, weights = 0;
  for (size_t t = 0; t < m.regionOf.size(); ++t)
    total += cross(m.x, m.y, m.cells[3 * t], m.cells[3 * t + 1], m.cells[3 * t + 2]);
  for (double w : weight) weights += w;
  total *= 0.5;
  m.target.resize(regions.size());
  for (unsigned r = 0; r < regions.size(); ++r) m.target[r] = total * weight[r] / weights;
}

// Every region's area at the current positions, and its errors against the
// targets: the mean and largest relative ones, and the mean of |log(area /
// target)|, which the iterations minimise: unlike the relative error it
// tells a region that grew from a millionth of its target to a thousandth,
// as a region the relaxation collapsed does, from one that did not grow.
// Also the largest |log(area / target)| and, over the regions whose target
// is at least `resolved`, its root mean square: a mean over many regions
// hides a few far from their targets, which the root mean square does not.
struct Errors {
  double mean = 0, largest = 0, log = 0, largestLog = 0, resolvedSpread = 0;
};
// The triangles' areas are found on the pool, then summed per region in the
// triangles' order.
Errors measure(const Mesh& m, double resolved, std::vector<double>& triangleArea, std::vector<double>& area,
               std::vector<double>& positive, std::vector<unsigned>& count) {
  const size_t regions = m.target.size();
  area.assign(regions, 0);
  positive.assign(regions, 0);
  count.assign(regions, 0);
  triangleArea.resize(m.regionOf.size());
  forChunks(m.regionOf.size(), kTriangleChunk, [&](size_t begin, size_t end) {
    for (size_t t = begin; t < end; ++t)
      triangleArea[t] = 0.5 * cross(m.x, m.y, m.cells[3 * t], m.cells[3 * t + 1], m.cells[3 * t + 2]);
  });
  for (size_t t = 0; t < m.regionOf.size(); ++t) {
    const double a = triangleArea[t];
    const unsigned r = m.regionOf[t];
    area[r] += a;
    positive[r] += std::max(a, 0.0);
    ++count[r];
  }
  Errors e;
  size_t counted = 0;
  for (size_t r = 0; r < regions; ++r) {
    const double ratio = area[r] / m.target[r];
    e.mean += std::fabs(ratio - 1);
    e.largest = std::max(e.largest, std::fabs(ratio - 1));
    const double log = std::fabs(std::log(std::max(ratio, 1e-12)));
    e.log += log;
    e.largestLog = std::max(e.largestLog, log);
    if (m.target[r] >= resolved) {
      e.resolvedSpread += log * log;
      ++counted;
    }
  }
  if (regions > 0) {
    e.mean /= double(regions);
    e.log /= double(regions);
  }
  if (counted > 0) e.resolvedSpread = std::sqrt(e.resolvedSpread / double(counted));
  return e;
}

// Arrays FFTW may use with its vector instructions.
struct FftwArray {
  explicit FftwArray(size_t n) : p(fftw_alloc_real(n)) {
    if (!p) throw std::bad_alloc();
  }
  ~FftwArray() { fftw_free(p); }
  FftwArray(const FftwArray&) = delete;
  FftwArray& operator=(const FftwArray&) = delete;
  double* p;
};

// The flow of one outer iteration: a raster of nx by ny cells of side `side`
// from (x0, y0), and on its (nx + 1) by (ny + 1) corners the flux -grad(phi)
// and the smoothed density.
class Flow {
 public:
  // A raster whose cells have about `cellArea` in the layout's units (within
  // kMinRaster and kMaxRaster cells), the density smoothed by a Gaussian of
  // width `blur` cells.
  Flow(const Mesh& m, const std::vector<double>& area, const std::vector<double>& positive,
       const std::vector<unsigned>& count, double cellArea, double blur);

  double cellArea() const { return side_ * side_; }

  // Moves every node from t = 0 to 1, or as far as a step reaches that does
  // not fold a triangle at some size down to kLeastStep.
  void carry(Mesh& m, double tolerance) const;

 private:
  void rasterise(const Mesh& m, const std::vector<double>& area, const std::vector<double>& positive,
                 const std::vector<unsigned>& count, double* rho) const;
  void solve(double* rho, double blur);
  // The velocity at raster point (u, v) and time t.
  void velocity(double u, double v, double t, double& vu, double& vv) const;

  double x0_ = 0, y0_ = 0, side_ = 1;
  unsigned nx_ = 1, ny_ = 1;
  double mean_ = 1;
  // At every corner, row by row: the flux -grad(phi) and the smoothed
  // density, side by side since each interpolation reads all three.
  struct Corner {
    float fu, fv, rho;
  };
  std::vector<Corner> corners_;
};

Flow::Flow(const Mesh& m, const std::vector<double>& area, const std::vector<double>& positive,
           const std::vector<unsigned>& count, double cellArea, double blur) {
  const std::array<double, 4> box = m.bounds();
  const double minX = box[0], maxX = box[1], minY = box[2], maxY = box[3];
  const double longer = std::max(maxX - minX, maxY - minY);
  const double pad = kPadding * (longer > 0 ? longer : 1);
  const double width = maxX - minX + 2 * pad, height = maxY - minY + 2 * pad;
  double cells = cellArea > 0 ? width * height / cellArea : double(kMaxRaster);
  cells = std::min(double(kMaxRaster), std::max(double(kMinRaster), cells));
  side_ = std::sqrt(width * height / cells);
  nx_ = kColumns * smoothSize(std::max(1u, unsigned(std::ceil(width / side_ / kColumns))));
  ny_ = smoothSize(std::max(8u, unsigned(std::ceil(height / side_))));
  x0_ = minX - pad;
  y0_ = minY - pad;
  FftwArray rho(size_t(nx_) * ny_);
  rasterise(m, area, positive, count, rho.p);
  solve(rho.p, blur < kLeastBlur ? 0 : blur);
}

void Flow::rasterise(const Mesh& m, const std::vector<double>& area, const std::vector<double>& positive,
                     const std::vector<unsigned>& count, double* rho) const {
  const double cellArea = side_ * side_;
  auto u = [&](unsigned i) { return (m.x[i] - x0_) / side_; };
  auto v = [&](unsigned i) { return (m.y[i] - y0_) / side_; };
  auto clampX = [&](long i) { return unsigned(std::min<long>(std::max<long>(i, 0), long(nx_) - 1)); };
  auto clampY = [&](long j) { return unsigned(std::min<long>(std::max<long>(j, 0), long(ny_) - 1)); };
  // The rows a triangle's cell centres (or, holding none, the cells around
  // its centroid) may lie in: [firstRow(t), lastRow(t)].
  auto firstRow = [&](size_t t) {
    const unsigned* c = &m.cells[3 * t];
    return clampY(long(std::floor(std::min({v(c[0]), v(c[1]), v(c[2])}) - 0.5)));
  };
  auto lastRow = [&](size_t t) {
    const unsigned* c = &m.cells[3 * t];
    return clampY(long(std::ceil(std::max({v(c[0]), v(c[1]), v(c[2])}))));
  };

  // Each band of rows gets the triangles that reach it, in their order, as a
  // counting sort by chunks of triangles.
  const size_t triangles = m.regionOf.size();
  const unsigned bands = (ny_ + kBandRows - 1) / kBandRows;
  const size_t chunks = std::max<size_t>(1, triangles / kRasterChunk);
  std::vector<size_t> slot(chunks * bands + 1, 0);  // per chunk and band, then where it writes
  forChunks(triangles, kRasterChunk, [&](size_t begin, size_t end) {
    size_t* mine = &slot[(begin / kRasterChunk) * bands];
    for (size_t t = begin; t < end; ++t)
      for (unsigned b = firstRow(t) / kBandRows, last = lastRow(t) / kBandRows; b <= last; ++b) ++mine[b];
  });
  std::vector<size_t> bandStart;
  const size_t listed = countsToSlots(slot, chunks, bands, bandStart);
  std::vector<unsigned> list(listed);
  forChunks(triangles, kRasterChunk, [&](size_t begin, size_t end) {
    size_t* mine = &slot[(begin / kRasterChunk) * bands];
    for (size_t t = begin; t < end; ++t)
      for (unsigned b = firstRow(t) / kBandRows, last = lastRow(t) / kBandRows; b <= last; ++b)
        list[mine[b]++] = unsigned(t);
  });

  runTasks(bands, [&](size_t b) {
    const long rowLo = long(b * kBandRows), rowHi = std::min<long>(long(ny_), rowLo + kBandRows) - 1;
    std::fill(rho + size_t(rowLo) * nx_, rho + size_t(rowHi + 1) * nx_, 1.0);
    auto add = [&](long i, long j, double value) {
      if (j >= rowLo && j <= rowHi) rho[size_t(j) * nx_ + i] += value;
    };
    for (size_t k = bandStart[b]; k < bandStart[b + 1]; ++k) {
      const size_t t = list[k];
      const unsigned r = m.regionOf[t];
      const unsigned a = m.cells[3 * t], bb = m.cells[3 * t + 1], c = m.cells[3 * t + 2];
      const double share = positive[r] > 0 ? std::max(0.0, 0.5 * cross(m.x, m.y, a, bb, c)) / positive[r]
                                           : 1.0 / double(count[r]);
      // The population the region lacks (or has too much of), spread over
      // its triangles by area: a region of no area gets it all the same.
      const double excess = (std::max(m.target[r], kLeastRatio * area[r]) - area[r]) * share / cellArea;
      if (excess == 0) continue;
      const double au = u(a), av = v(a), bu = u(bb), bv = v(bb), cu = u(c), cv = v(c);
      const double o = (bu - au) * (cv - av) - (bv - av) * (cu - au);
      const long i0 = std::max(0L, long(std::floor(std::min({au, bu, cu}) - 0.5))),
                 i1 = std::min(long(nx_) - 1, long(std::ceil(std::max({au, bu, cu}))));
      const long j0 = std::max(0L, long(std::floor(std::min({av, bv, cv}) - 0.5))),
                 j1 = std::min(long(ny_) - 1, long(std::ceil(std::max({av, bv, cv}))));
      auto inside = [&](double pu, double pv) {
        const double e0 = (bu - au) * (pv - av) - (bv - av) * (pu - au);
        const double e1 = (cu - bu) * (pv - bv) - (cv - bv) * (pu - bu);
        const double e2 = (au - cu) * (pv - cv) - (av - cv) * (pu - cu);
        return o > 0 ? e0 >= 0 && e1 >= 0 && e2 >= 0 : e0 <= 0 && e1 <= 0 && e2 <= 0;
      };
      // The count of centres covers the whole triangle, the sums only this
      // band's rows: a triangle across bands is counted by each of them.
      unsigned covered = 0;
      for (long j = j0; j <= j1; ++j)
        for (long i = i0; i <= i1; ++i)
          if (inside(i + 0.5, j + 0.5)) ++covered;
      if (covered > 0) {
        const double each = excess / covered;
        for (long j = std::max(j0, rowLo); j <= std::min(j1, rowHi); ++j)
          for (long i = i0; i <= i1; ++i)
            if (inside(i + 0.5, j + 0.5)) rho[size_t(j) * nx_ + i] += each;
        continue;
      }
      // A triangle that holds no cell centre: its population goes to the four
      // centres around its centroid, bilinearly.
      const double gu = (au + bu + cu) / 3 - 0.5, gv = (av + bv + cv) / 3 - 0.5;
      const long i = long(std::floor(gu)), j = long(std::floor(gv));
      const double wu = gu - double(i), wv = gv - double(j);
      add(clampX(i), clampY(j), excess * (1 - wu) * (1 - wv));
      add(clampX(i + 1), clampY(j), excess * wu * (1 - wv));
      add(clampX(i), clampY(j + 1), excess * (1 - wu) * wv);
      add(clampX(i + 1), clampY(j + 1), excess * wu * wv);
    }
  });
}

// A two-dimensional cosine transform of a row-major ny by nx array as 1-D
// transforms along the rows (out of place), then along the columns (in
// place, kColumns at a time), side by side on the pool. Every row and every
// batch of columns goes through the same plan, whatever the thread count,
// so the result does not depend on it (FFTW's own threads would cut the work
// by their count). nx is a multiple of kColumns, so every row and every batch
// starts as aligned as the arrays, which FFTW allocated.
class CosineTransform {
 public:
  CosineTransform(unsigned nx, unsigned ny, fftw_r2r_kind kind, double* in, double* out) : nx_(nx), ny_(ny) {
    const int n[2] = {int(nx), int(ny)};
    std::lock_guard<std::mutex> lock(plannerMutex);
    rows_ =
        fftw_plan_many_r2r(1, &n[0], 1, in, nullptr, 1, n[0], out, nullptr, 1, n[0], &kind, FFTW_ESTIMATE);
    columns_ = fftw_plan_many_r2r(1, &n[1], int(kColumns), out, nullptr, n[0], 1, out, nullptr, n[0], 1,
                                  &kind, FFTW_ESTIMATE);
  }
  ~CosineTransform() {
    std::lock_guard<std::mutex> lock(plannerMutex);
    fftw_destroy_plan(rows_);
    fftw_destroy_plan(columns_);
  }
  CosineTransform(const CosineTransform&) = delete;
  CosineTransform& operator=(const CosineTransform&) = delete;

  // in and out: arrays of FFTW's allocation, not the same.
  void operator()(double* in, double* out) const {
    forChunks(ny_, kTransformRows, [&](size_t begin, size_t end) {
      for (size_t j = begin; j < end; ++j) fftw_execute_r2r(rows_, in + j * nx_, out + j * nx_);
    });
    runTasks(nx_ / kColumns,
             [&](size_t k) { fftw_execute_r2r(columns_, out + k * kColumns, out + k * kColumns); });
  }

 private:
  unsigned nx_, ny_;
  fftw_plan rows_, columns_;
};

void Flow::solve(double* rho, double blur) {
  const size_t n = size_t(nx_) * ny_;
  FftwArray coef(n), phi(n), smooth(blur > 0 ? n : 1);
  const CosineTransform forward(nx_, ny_, FFTW_REDFT10, rho, coef.p);
  const CosineTransform backward(nx_, ny_, FFTW_REDFT01, coef.p, phi.p);
  forward(rho, coef.p);
  const double norm = 1.0 / (4.0 * double(n));
  mean_ = coef.p[0] * norm;
  const double pi = 3.14159265358979323846;
  std::vector<double> lx(nx_), ly(ny_), bx(nx_), by(ny_);
  for (unsigned k = 0; k < nx_; ++k) {
    lx[k] = 2 - 2 * std::cos(pi * k / nx_);
    bx[k] = std::exp(-0.5 * pi * pi * blur * blur * double(k) * k / (double(nx_) * nx_));
  }
  for (unsigned l = 0; l < ny_; ++l) {
    ly[l] = 2 - 2 * std::cos(pi * l / ny_);
    by[l] = std::exp(-0.5 * pi * pi * blur * blur * double(l) * l / (double(ny_) * ny_));
  }
  // The smoothed density's coefficients go to `smooth`; the potential's,
  // solving the five-point Poisson equation lap(phi) = mean - rho whose
  // Neumann eigenvectors are these cosines, stay in `coef`.
  // Unblurred, the density is the raster itself.
  const bool blurred = blur > 0;
  forChunks(ny_, kTransformRows, [&](size_t begin, size_t end) {
    for (size_t l = begin; l < end; ++l)
      for (unsigned k = 0; k < nx_; ++k) {
        const size_t at = l * nx_ + k;
        const double c = coef.p[at] * bx[k] * by[l] * norm;
        if (blurred) smooth.p[at] = c;
        coef.p[at] = at == 0 ? 0 : c / (lx[k] + ly[l]);
      }
  });
  backward(coef.p, phi.p);
  if (blurred) backward(smooth.p, rho);

  const unsigned cx = nx_ + 1, cy = ny_ + 1;
  corners_.resize(size_t(cx) * cy);
  auto cell = [&](const double* f, long i, long j) {
    i = std::min<long>(std::max<long>(i, 0), long(nx_) - 1);
    j = std::min<long>(std::max<long>(j, 0), long(ny_) - 1);
    return f[size_t(j) * nx_ + i];
  };
  forChunks(cy, kTransformRows, [&](size_t begin, size_t end) {
    for (size_t j = begin; j < end; ++j)
      for (unsigned i = 0; i < cx; ++i) {
        Corner& at = corners_[j * cx + i];
        // No flux through the raster's walls.
        const double fu = i > 0 && i < nx_
                              ? -0.5 * (cell(phi.p, i, long(j) - 1) - cell(phi.p, long(i) - 1, long(j) - 1) +
                                        cell(phi.p, i, j) - cell(phi.p, long(i) - 1, j))
                              : 0;
        const double fv = j > 0 && j < ny_
                              ? -0.5 * (cell(phi.p, long(i) - 1, j) - cell(phi.p, long(i) - 1, long(j) - 1) +
                                        cell(phi.p, i, j) - cell(phi.p, i, long(j) - 1))
                              : 0;
        const double density = 0.25 * (cell(rho, long(i) - 1, long(j) - 1) + cell(rho, i, long(j) - 1) +
                                       cell(rho, long(i) - 1, j) + cell(rho, i, j));
        at = {float(fu), float(fv), float(density)};
      }
  });
}

void Flow::velocity(double u, double v, double t, double& vu, double& vv) const {
  u = std::min(std::max(u, 0.0), double(nx_));
  v = std::min(std::max(v, 0.0), double(ny_));
  const unsigned i = std::min(unsigned(u), nx_ - 1), j = std::min(unsigned(v), ny_ - 1);
  const double a = u - i, b = v - j;
  const unsigned cx = nx_ + 1;
  const size_t p = size_t(j) * cx + i;
  const double w00 = (1 - a) * (1 - b), w10 = a * (1 - b), w01 = (1 - a) * b, w11 = a * b;
  const Corner &c00 = corners_[p], &c10 = corners_[p + 1], &c01 = corners_[p + cx],
               &c11 = corners_[p + cx + 1];
  // The smoothed density is positive in exact arithmetic; its transforms
  // leave it a rounding error away.
  const double rho = w00 * c00.rho + w10 * c10.rho + w01 * c01.rho + w11 * c11.rho;
  const double density = std::max((1 - t) * rho + t * mean_, 1e-3 * mean_);
  vu = (w00 * c00.fu + w10 * c10.fu + w01 * c01.fu + w11 * c11.fu) / density;
  vv = (w00 * c00.fv + w10 * c10.fv + w01 * c01.fv + w11 * c11.fv) / density;
}

void Flow::carry(Mesh& m, double tolerance) const {
  const size_t n = m.x.size();
  std::vector<double> nx(n), ny(n);
  const size_t nodeChunks = std::max<size_t>(1, n / kNodeChunk);
  const size_t triangles = m.watched.size() / 3;
  const size_t triangleChunks = std::max<size_t>(1, triangles / kTriangleChunk);
  std::vector<double> chunkError(nodeChunks);
  std::vector<std::vector<unsigned>> chunkFolds(triangleChunks);
  std::vector<unsigned> pending, held;
  // The nodes by raster row, so that neighbouring calls read neighbouring
  // corners (the corners of a large raster do not fit in a cache). A node's
  // move depends on nothing but its own position, so the order does not
  // change the result.
  std::vector<unsigned> byRow(n), rowStart(ny_ + 2, 0);
  auto rowOf = [&](size_t i) {
    const double v = (m.y[i] - y0_) / side_;
    return unsigned(std::min(std::max(v, 0.0), double(ny_)));
  };
  for (size_t i = 0; i < n; ++i) ++rowStart[rowOf(i) + 1];
  for (unsigned j = 0; j <= ny_; ++j) rowStart[j + 1] += rowStart[j];
  for (size_t i = 0; i < n; ++i) byRow[rowStart[rowOf(i)]++] = unsigned(i);
  // A step that folded triangles under holding is retried at half the size,
  // and no later step of this flow grows past that: the sliver that folded
  // stays in the flow, and growing back into it would fail again.
  double t = 0, dt = kFirstStep, largestStep = 1;
  for (unsigned step = 0; t < 1 && step < kMaxSteps; ++step) {
    dt = std::min(dt, 1 - t);
    forChunks(n, kNodeChunk, [&](size_t begin, size_t end) {
      double largest = 0;
      for (size_t k = begin; k < end; ++k) {
        const unsigned i = byRow[k];
        const double u = (m.x[i] - x0_) / side_, v = (m.y[i] - y0_) / side_;
        double k1u, k1v, k2u, k2v;
        velocity(u, v, t, k1u, k1v);
        velocity(u + 0.5 * dt * k1u, v + 0.5 * dt * k1v, t + 0.5 * dt, k2u, k2v);
        largest = std::max(largest, dt * std::hypot(k2u - k1u, k2v - k1v));
        nx[i] = float(x0_ + side_ * (u + dt * k2u));
        ny[i] = float(y0_ + side_ * (v + dt * k2v));
      }
      chunkError[begin / kNodeChunk] = largest;
    });
    const double error = *std::max_element(chunkError.begin(), chunkError.end());
    // The step's error grows as its size squared: the next size aims at a
    // share of the tolerance.
    const double scale = error > 0 ? std::sqrt(kStepAim * tolerance / error) : kGrowth;
    const bool coarse = error > tolerance;
    bool folds = coarse;
    // The flow bends straight lines, so a sliver (the hull's sides hold rows
    // of nearly collinear nodes) turns over under steps of any size: the
    // corners of a triangle that would fold stay where they are for this
    // step, and then those of the triangles around them that would fold, and
    // so on; only when that does not settle in kHoldRounds is the step taken
    // again at half the size.
    if (!folds) {
      forChunks(triangles, kTriangleChunk, [&](size_t begin, size_t end) {
        std::vector<unsigned>& list = chunkFolds[begin / kTriangleChunk];
        list.clear();
        for (size_t k = begin; k < end; ++k)
          if (m.folds(nx, ny, k)) list.push_back(unsigned(k));
      });
      pending.clear();
      for (const std::vector<unsigned>& list : chunkFolds)
        pending.insert(pending.end(), list.begin(), list.end());
      for (unsigned round = 0; !pending.empty() && !folds; ++round) {
        held.clear();
        for (unsigned k : pending)
          for (unsigned c = 3 * k; c < 3 * k + 3; ++c) {
            const unsigned i = m.watched[c];
            if (nx[i] == m.x[i] && ny[i] == m.y[i]) continue;
            nx[i] = m.x[i];
            ny[i] = m.y[i];
            held.push_back(i);
          }
        pending.clear();
        for (unsigned i : held)
          for (unsigned a = m.firstAround[i]; a < m.firstAround[i + 1]; ++a) {
            const unsigned k = m.around[a];
            if (m.folds(nx, ny, k)) pending.push_back(k);
          }
        folds = round + 1 == kHoldRounds;
      }
    }
    if (folds) {
      dt *= coarse ? std::min(0.5, scale) : 0.5;
      if (!coarse) largestStep = dt;
      if (dt < kLeastStep) return;
      continue;
    }
    m.x.swap(nx);
    m.y.swap(ny);
    t += dt;
    dt = std::min(largestStep, dt * std::min(kGrowth, scale));
  }
}

// The pass after the flow for the regions the raster does not resolve
// (targets under `resolved`): a region of a cell or less takes the cell's
// one change of density, whatever its own target, and the iterations bring
// it to its target by only its share of the cell each. Each such region,
// kSettlePasses times over, is scaled about its centroid, all the corners of
// its triangles alike, so that its area becomes its target: its shape stays,
// and its neighbours, larger ones among them, take or give what it changes.
// As in the flow, the corners of a watched triangle the scale would fold
// stay put, and so on around them for kHoldRounds rounds; held corners take
// the similarity apart, so smaller scales (the logarithm halved, down to
// kSettleHalvings times) are tried too, and the one that comes closest is
// kept. A region reads the positions of its corners and of the watched
// triangles around them, and writes those of its corners: regions whose
// reaches do not meet settle side by side on the pool, in colours (see
// colour) taken one after the other, so that the result does not depend on
// the thread count.
class Settler {
 public:
  // Lists each region's triangles, once for every pass.
  explicit Settler(const Mesh& m);
  // Raises the targets the outline's float area cannot resolve.
  void raiseUnresolved(Mesh& m);
  // Settles the regions of targets under `resolved`.
  void operator()(Mesh& m, double resolved);

 private:
  // What settling one region works in, reused by the regions of a chunk.
  struct Scratch {
    std::vector<unsigned> corners, pending, held;
    std::vector<uint64_t> sides;
    std::vector<double> oldX, oldY, bestX, bestY;
  };

  double area(const Mesh& m, unsigned r) const {
    double a = 0;
    for (unsigned k = first_[r]; k < first_[r + 1]; ++k) {
      const unsigned* c = &m.cells[3 * of_[k]];
      a += 0.5 * cross(m.x, m.y, c[0], c[1], c[2]);
    }
    return a;
  }

  // The sides of region r's outline: the sides of its triangles whose
  // reverse is none of theirs.
  size_t sides(const Mesh& m, unsigned r, std::vector<uint64_t>& sides) const {
    sides.clear();
    for (unsigned k = first_[r]; k < first_[r + 1]; ++k) {
      const unsigned* c = &m.cells[3 * of_[k]];
      for (unsigned j = 0; j < 3; ++j) sides.push_back(uint64_t(c[j]) << 32 | c[(j + 1) % 3]);
    }
    std::sort(sides.begin(), sides.end());
    size_t outer = 0;
    for (uint64_t d : sides)
      if (!std::binary_search(sides.begin(), sides.end(), d << 32 | d >> 32)) ++outer;
    return outer;
  }

  // Colours the regions of `work` that have none, greedily in its order.
  void colour(const Mesh& m, const std::vector<unsigned>& work);
  // Settles region r, stamping its corners `visit`, a number no other
  // region's corners carry; tells whether it moved and is still off.
  bool settle(Mesh& m, unsigned r, unsigned visit, Scratch& s);

  // The triangles of region r: of_[first_[r] .. first_[r + 1]).
  std::vector<unsigned> first_, of_;
  // stamp_[i] == visit: node i is corners[slot_[i]] of the region visited.
  std::vector<unsigned> stamp_, slot_;
  unsigned visits_ = 0;
  // Per region, its colour once it has one, or kNoColour; per node, the
  // colours of the regions it is a corner of.
  std::vector<unsigned char> colour_;
  std::vector<uint64_t> taken_;
};

// The colours a region may take; one whose reach meets all of them goes
// into a group of its own after them, whose regions settle one by one.
constexpr unsigned kColours = 64;
constexpr unsigned char kNoColour = 255;
// Regions settled by one call of the pool.
constexpr size_t kSettleRegions = 8;

Settler::Settler(const Mesh& m) : first_(m.target.size() + 1, 0), of_(m.regionOf.size()) {
  for (unsigned r : m.regionOf) ++first_[r + 1];
  for (size_t r = 0; r + 1 < first_.size(); ++r) first_[r + 1] += first_[r];
  std::vector<unsigned> next(first_.begin(), first_.end() - 1);
  for (size_t t = 0; t < m.regionOf.size(); ++t) of_[next[m.regionOf[t]]++] = unsigned(t);
  stamp_.assign(m.x.size(), 0);
  slot_.assign(m.x.size(), 0);
  colour_.assign(m.target.size(), kNoColour);
}

// A region's outline area is summed with float cross terms (the centroid's
// sums), each within 2^-22 |x| |y| of its largest coordinates, so a region
// under n 2^-23 |x| |y| for its n outline sides can come out of that sum
// with no area, nor a centroid. The bound is taken at the positions on
// entry: the flow keeps the map within its box, padding aside, and a
// region's corners move little once it is that small. The largest such
// bound above its target among a parent's children (0 if none) is their
// floor F, and each child's target t under 2 F becomes F + t / 2: at least
// F, rising with t as far as 2 F, where it meets the targets left as they
// are, so that siblings keep their order, and apart from a sibling of twice
// its weight by some t / 2F (a few percent for the lightest files of a
// folder scan), more than the settling's tolerance.
void Settler::raiseUnresolved(Mesh& m) {
  // Per region: its parent, its bound if above its target.
  std::vector<std::pair<unsigned, double>> floors(m.target.size());
  forChunks(m.target.size(), kBandRegions, [&](size_t begin, size_t end) {
    std::vector<uint64_t> outline;
    for (unsigned r = unsigned(begin); r < end; ++r) {
      double reachX = 0, reachY = 0;
      for (unsigned k = first_[r]; k < first_[r + 1]; ++k)
        for (unsigned j = 0; j < 3; ++j) {
          const unsigned i = m.cells[3 * of_[k] + j];
          reachX = std::max(reachX, std::fabs(m.x[i]));
          reachY = std::max(reachY, std::fabs(m.y[i]));
        }
      // Its outline has at most the sides of its triangles, so most targets
      // are above the bound without counting them.
      const double unit = std::ldexp(reachX * reachY, -23);
      double bound = 0;
      if (m.target[r] < unit * 3 * double(first_[r + 1] - first_[r])) {
        bound = unit * double(sides(m, r, outline));
        // A region more than 2^kMaxIterations times its bound keeps its
        // target: halved at most each iteration, the flow does not bring it
        // there.
        if (!(m.target[r] < bound && area(m, r) < std::ldexp(bound, int(kMaxIterations)))) bound = 0;
      }
      floors[r] = {m.parent[r], bound};
    }
  });
  std::vector<std::pair<unsigned, double>> byParent = floors;
  std::sort(byParent.begin(), byParent.end());
  for (unsigned r = 0; r < m.target.size(); ++r) {
    // The last entry of the parent's run holds its largest bound.
    const auto last =
        std::upper_bound(byParent.begin(), byParent.end(),
                         std::make_pair(floors[r].first, std::numeric_limits<double>::infinity()));
    const double floor = std::prev(last)->second;
    if (m.target[r] < 2 * floor) m.target[r] = floor + 0.5 * m.target[r];
  }
}

// Two regions of one colour share no corner, and no watched triangle has a
// corner of each: neither reads a position the other writes. A region's
// reach (its corners and those of the watched triangles around them) meets
// the corners of another region exactly when the other's reach meets its
// own, so each region without a colour, in the order of `work`, takes the
// least colour of no region coloured before it (by this call or one before)
// with a corner in its reach. A region keeps its colour from one call to
// the next: the reaches follow the grid, which the fit does not change, so
// each region is coloured once, and the colouring follows the grid and the
// lists alone. Colour kColours: every colour was taken. The corners and
// reaches are listed side by side, chunk by chunk of regions; the colours,
// each depending on those before, are then taken in order from those
// lists, a few loads a region.
void Settler::colour(const Mesh& m, const std::vector<unsigned>& work) {
  std::vector<unsigned> fresh;
  for (unsigned r : work)
    if (colour_[r] == kNoColour) fresh.push_back(r);
  // Per region of a chunk, its corners and then its reach in `nodes`, up to
  // the two ends listed.
  struct Part {
    std::vector<unsigned> nodes;
    std::vector<size_t> ends;
  };
  std::vector<Part> parts(std::max<size_t>(1, fresh.size() / kBandRegions));
  forChunks(fresh.size(), kBandRegions, [&](size_t begin, size_t end) {
    Part& part = parts[begin / kBandRegions];
    std::vector<unsigned>& nodes = part.nodes;
    for (size_t w = begin; w < end; ++w) {
      const unsigned r = fresh[w];
      const size_t from = nodes.size();
      for (unsigned k = first_[r]; k < first_[r + 1]; ++k)
        for (unsigned j = 0; j < 3; ++j) nodes.push_back(m.cells[3 * of_[k] + j]);
      std::sort(nodes.begin() + ptrdiff_t(from), nodes.end());
      nodes.erase(std::unique(nodes.begin() + ptrdiff_t(from), nodes.end()), nodes.end());
      const size_t corners = nodes.size();
      part.ends.push_back(corners);
      for (size_t c = from; c < corners; ++c)
        for (unsigned a = m.firstAround[nodes[c]]; a < m.firstAround[nodes[c] + 1]; ++a)
          for (unsigned k = 3 * m.around[a]; k < 3 * m.around[a] + 3; ++k) nodes.push_back(m.watched[k]);
      std::sort(nodes.begin() + ptrdiff_t(corners), nodes.end());
      nodes.erase(std::unique(nodes.begin() + ptrdiff_t(corners), nodes.end()), nodes.end());
      part.ends.push_back(nodes.size());
    }
  });
  taken_.resize(m.x.size(), 0);
  size_t w = 0;
  for (const Part& part : parts)
    for (size_t e = 0, from = 0; e < part.ends.size(); e += 2, ++w) {
      const unsigned* nodes = part.nodes.data();
      uint64_t near = 0;
      for (size_t k = from; k < part.ends[e + 1]; ++k) near |= taken_[nodes[k]];
      unsigned colour = 0;
      while (colour < kColours && (near >> colour & 1)) ++colour;
      colour_[fresh[w]] = static_cast<unsigned char>(colour);
      if (colour < kColours)
        for (size_t k = from; k < part.ends[e]; ++k) taken_[nodes[k]] |= uint64_t(1) << colour;
      from = part.ends[e + 1];
    }
}

bool Settler::settle(Mesh& m, unsigned r, unsigned visit, Scratch& s) {
  // Whether watched triangle t is spoilt by the region's move: turned over,
  // or (if it was not flat) of a shape flatter by more than kSettleShape
  // (twice its area over its longest side squared, which a similarity
  // keeps). Corners held where a triangle would fold, next to corners
  // scaled, would otherwise crush the triangles between them flat: thinner
  // than a float step of their corners, which outputs then round over, or
  // two corners a step apart.
  auto mine = [&](unsigned i) { return stamp_[i] == visit; };
  auto held = [&](unsigned i) { return m.x[i] == s.oldX[slot_[i]] && m.y[i] == s.oldY[slot_[i]]; };
  auto spoilt = [&](unsigned t) {
    if (m.folds(m.x, m.y, t)) return true;
    const unsigned* c = &m.watched[3 * t];
    // A triangle whose corners all moved took the scale whole: its shape
    // is the one it had.
    if (mine(c[0]) && mine(c[1]) && mine(c[2]) && !m.loose[c[0]] && !m.loose[c[1]] && !m.loose[c[2]] &&
        !held(c[0]) && !held(c[1]) && !held(c[2]))
      return false;
    double ox[3], oy[3], nx[3], ny[3];
    for (unsigned j = 0; j < 3; ++j) {
      const bool moved = mine(c[j]);
      ox[j] = moved ? s.oldX[slot_[c[j]]] : m.x[c[j]];
      oy[j] = moved ? s.oldY[slot_[c[j]]] : m.y[c[j]];
      nx[j] = m.x[c[j]];
      ny[j] = m.y[c[j]];
    }
    auto twiceArea = [](const double* x, const double* y) {
      return (x[1] - x[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (x[2] - x[0]);
    };
    auto longest = [](const double* x, const double* y) {
      double l = 0;
      for (unsigned j = 0; j < 3; ++j) {
        const unsigned k = (j + 1) % 3;
        l = std::max(l, (x[k] - x[j]) * (x[k] - x[j]) + (y[k] - y[j]) * (y[k] - y[j]));
      }
      return l;
    };
    const double before = twiceArea(ox, oy);
    if (!(before > 0)) return false;
    return twiceArea(nx, ny) * longest(ox, oy) < kSettleShape * before * longest(nx, ny);
  };
  auto foldsAround = [&](unsigned i, std::vector<unsigned>& out) {
    for (unsigned w = m.firstAround[i]; w < m.firstAround[i + 1]; ++w)
      if (spoilt(m.around[w])) out.push_back(m.around[w]);
  };
  double a = 0, gx = 0, gy = 0;
  s.corners.clear();
  for (unsigned k = first_[r]; k < first_[r + 1]; ++k) {
    const unsigned* c = &m.cells[3 * of_[k]];
    const double ta = 0.5 * cross(m.x, m.y, c[0], c[1], c[2]);
    a += ta;
    gx += ta * (m.x[c[0]] + m.x[c[1]] + m.x[c[2]]) / 3;
    gy += ta * (m.y[c[0]] + m.y[c[1]] + m.y[c[2]]) / 3;
    for (unsigned j = 0; j < 3; ++j)
      if (!mine(c[j])) {
        stamp_[c[j]] = visit;
        slot_[c[j]] = unsigned(s.corners.size());
        s.corners.push_back(c[j]);
      }
  }
  // A region that folded on entry has no centroid to scale about.
  if (!(a > 0) || std::fabs(std::log(m.target[r] / a)) < kGoodError) return false;
  gx /= a;
  gy /= a;
  s.oldX.clear();
  s.oldY.clear();
  for (unsigned i : s.corners) {
    s.oldX.push_back(m.x[i]);
    s.oldY.push_back(m.y[i]);
  }
  // Held corners take the region's similarity apart, so a smaller scale
  // may reach further: the scale that brings the region closest to its
  // target is kept, and one that reaches most of its aim ends the search.
  const double error = std::fabs(std::log(a / m.target[r]));
  double logScale = 0.5 * std::log(m.target[r] / a), bestError = error;
  for (unsigned h = 0; h <= kSettleHalvings; ++h, logScale *= 0.5) {
    const double scale = std::exp(logScale);
    for (size_t k = 0; k < s.corners.size(); ++k)
      if (!m.loose[s.corners[k]]) {
        m.x[s.corners[k]] = float(gx + scale * (s.oldX[k] - gx));
        m.y[s.corners[k]] = float(gy + scale * (s.oldY[k] - gy));
      }
    s.pending.clear();
    for (unsigned i : s.corners) foldsAround(i, s.pending);
    for (unsigned round = 0; !s.pending.empty() && round < kHoldRounds; ++round) {
      s.held.clear();
      for (unsigned t : s.pending)
        for (unsigned c = 3 * t; c < 3 * t + 3; ++c) {
          const unsigned i = m.watched[c];
          if (!mine(i)) continue;
          const unsigned k = slot_[i];
          if (m.x[i] == s.oldX[k] && m.y[i] == s.oldY[k]) continue;
          m.x[i] = s.oldX[k];
          m.y[i] = s.oldY[k];
          s.held.push_back(i);
        }
      s.pending.clear();
      for (unsigned i : s.held) foldsAround(i, s.pending);
    }
    const double reached = s.pending.empty() ? std::fabs(std::log(area(m, r) / m.target[r])) : error;
    if (reached < bestError) {
      bestError = reached;
      s.bestX.clear();
      s.bestY.clear();
      for (unsigned i : s.corners) {
        s.bestX.push_back(m.x[i]);
        s.bestY.push_back(m.y[i]);
      }
    }
    for (size_t k = 0; k < s.corners.size(); ++k) {
      m.x[s.corners[k]] = s.oldX[k];
      m.y[s.corners[k]] = s.oldY[k];
    }
    if (error - bestError >= kSettleReach * 2 * std::fabs(logScale)) break;
  }
  if (!(bestError < error)) return false;
  for (size_t k = 0; k < s.corners.size(); ++k) {
    m.x[s.corners[k]] = s.bestX[k];
    m.y[s.corners[k]] = s.bestY[k];
  }
  return bestError >= kGoodError;
}

void Settler::operator()(Mesh& m, double resolved) {
  const size_t regions = m.target.size();
  // The regions each pass goes over: at first the small ones off their
  // targets (found side by side on the pool), then those the pass before
  // moved and left off their targets; always in the regions' order.
  std::vector<char> off(regions, 0);
  forChunks(regions, kBandRegions, [&](size_t begin, size_t end) {
    for (size_t r = begin; r < end; ++r)
      off[r] =
          m.target[r] < resolved && !(std::fabs(std::log(area(m, unsigned(r)) / m.target[r])) < kGoodError);
  });
  std::vector<unsigned> work;
  for (unsigned r = 0; r < regions; ++r)
    if (off[r]) work.push_back(r);
  // Every later pass goes over some of the first pass's regions.
  colour(m, work);
  std::vector<unsigned> order;
  std::vector<size_t> start(kColours + 2);
  std::vector<char> again;
  for (unsigned pass = 0; pass < kSettlePasses && !work.empty(); ++pass) {
    // The regions by colour, each colour in the regions' order.
    std::fill(start.begin(), start.end(), 0);
    for (unsigned r : work) ++start[colour_[r] + 1];
    for (unsigned c = 0; c <= kColours; ++c) start[c + 1] += start[c];
    order.resize(work.size());
    std::vector<size_t> next(start.begin(), start.end() - 1);
    for (size_t w = 0; w < work.size(); ++w) order[next[colour_[work[w]]]++] = unsigned(w);
    again.assign(work.size(), 0);
    const unsigned visited = visits_;
    for (unsigned c = 0; c <= kColours; ++c) {
      const size_t count = start[c + 1] - start[c];
      if (count == 0) continue;
      // The regions of the last group may meet: one call, in their order.
      forChunks(count, c < kColours ? kSettleRegions : count, [&](size_t begin, size_t end) {
        Scratch s;
        for (size_t k = start[c] + begin; k < start[c] + end; ++k) {
          const unsigned w = order[k];
          again[w] = settle(m, work[w], visited + w + 1, s);
        }
      });
    }
    visits_ += unsigned(work.size());
    size_t kept = 0;
    for (size_t w = 0; w < work.size(); ++w)
      if (again[w]) work[kept++] = work[w];
    work.resize(kept);
  }
}

}  // namespace

AreaFitResult fitAreas(const AreaFitInput& in) {
  AreaFitResult result;
  RotationSystem rot;
  rot.build(in.grid);
  Mesh m;
  const unsigned n = rot.numberOfNodes();
  if (n < 3) return result;
  m.x.resize(n);
  m.y.resize(n);
  m.z.resize(n);
  for (unsigned i = 0; i < n; ++i) {
    const Coord p = in.layout->getNodeValue(rot.nodeAt(i));
    m.x[i] = p.x;
    m.y[i] = p.y;
    m.z[i] = p.z;
  }
  const std::vector<double> x0 = m.x, y0 = m.y;
  watchTriangles(rot, m);
  findRegions(in, rot, m);
  if (m.target.size() < 2 || !(m.target[0] > 0)) return result;
  Settler settle(m);
  settle.raiseUnresolved(m);

  // The raster's cells: kCellsPerSmallTarget in the target of the
  // kSmallTargetShare quantile, or kCellsPerLeaf in the mean target if that
  // is finer. A region of a cell or less gets only its share of a cell's
  // change of density, so it moves to its target by that share an iteration.
  double sum = 0;
  for (double t : m.target) sum += t;
  const double meanTarget = sum / double(m.target.size());
  std::vector<double> sorted = m.target;
  const auto small = sorted.begin() + ptrdiff_t(kSmallTargetShare * double(sorted.size()));
  std::nth_element(sorted.begin(), small, sorted.end());
  const double cellArea = std::min(*small / kCellsPerSmallTarget, meanTarget / kCellsPerLeaf);

  std::vector<double> triangleArea, area, positive;
  std::vector<unsigned> count;
  std::vector<double> bestX, bestY;
  double best = std::numeric_limits<double>::infinity(), bestLargest = best, lastSpread = best;
  // Regions of targets under this many raster cells (none before the first
  // flow) move by a share of their error an iteration: they do not hold
  // the iterations up.
  double resolved = 0;
  const WorkPiece steps("iterations", kMaxIterations);
  auto iterate = [&] {
    for (unsigned it = 0;; ++it) {
      const Errors e = measure(m, resolved, triangleArea, area, positive, count);
      if (it == 0) {
        result.meanErrorBefore = e.mean;
        result.maxErrorBefore = e.largest;
      }
      // A region far from its target (one the relaxation collapsed, growing
      // some tenfold an iteration) moves the mean little once most regions
      // are near theirs.
      // Once the mean is good, what is left is the resolved regions' spread:
      // on a raster capped below what the smallest regions need, the flow
      // brings it down ever more slowly, and the iterations end when it
      // falls by less than kLeastGain.
      const bool improved = e.log < kGoodError ? e.resolvedSpread < lastSpread * (1 - kLeastGain)
                                               : e.log < best * 0.95 || e.largestLog < bestLargest * 0.95;
      bestLargest = std::min(bestLargest, e.largestLog);
      lastSpread = e.resolvedSpread;
      if (e.log < best) {
        best = e.log;
        result.meanErrorAfter = e.mean;
        result.maxErrorAfter = e.largest;
        bestX = m.x;
        bestY = m.y;
      }
      if (!improved || (e.log < kGoodError && e.resolvedSpread < kGoodError) || it == kMaxIterations) break;
      const double blur = std::ldexp(kBlur, -int(it));
      const Flow flow(m, area, positive, count, cellArea, blur);
      result.iterations = it + 1;
      steps.add();
      resolved = kCellsPerSmallTarget * flow.cellArea();
      // A flow stopped by a fold has still moved the nodes: measured at the
      // loop's head, where the next iteration starts from there.
      flow.carry(m, it < 2 ? kFirstTolerance : kStepTolerance);
      // The small regions are settled once the blur is narrower than a
      // cell: settled under a wider blur, the next flow spreads what their
      // neighbours took from them back over them.
      if (blur < kSettleBlur) settle(m, resolved);
    }
  };
  // The watched triangles do not cover every way a drawing can cross: the
  // faces as the embedding walks them are the last word. A fit that folds
  // more of them than the relaxation did is taken back. The count before
  // reads the positions on entry, which the iterations leave alone.
  unsigned foldedBefore = 0;
  auto countBefore = [&] { foldedBefore = foldedFaces(in.grid, in.layout).count; };
  if (!alongside(countBefore, iterate)) {
    countBefore();
    iterate();
  }
  steps.setTotal(result.iterations);
  for (unsigned i = 0; i < n; ++i)
    in.layout->setNodeValue(rot.nodeAt(i), Coord(float(bestX[i]), float(bestY[i]), m.z[i]));
  const unsigned foldedAfter = foldedFaces(in.grid, in.layout).count;
  if (foldedAfter > foldedBefore) {
    result.undoneFolds = foldedAfter - foldedBefore;
    for (unsigned i = 0; i < n; ++i)
      in.layout->setNodeValue(rot.nodeAt(i), Coord(float(x0[i]), float(y0[i]), m.z[i]));
  }
  return result;
}

}  // namespace orv
