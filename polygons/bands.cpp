// The border-triangle stage: band triangles, region outlines and border rings
// at the relaxed positions.
#include "polygons/bands.h"

#include <algorithm>
#include <atomic>
#include <sstream>
#include <string>

#include "host/parallel.h"
#include "polygons/contours.h"

namespace orv {

namespace {

// Walks faces of the embedded grid. The face on the left of a dart u -> v
// continues at v with the edge just before (u, v) in v's counter-clockwise
// order.
struct FaceWalker {
  const Graph* grid;
  unsigned firstDiagonal;

  bool isDiagonal(edge e) const { return e.id >= firstDiagonal; }
  // The edge before e (before its first slot, for a loop) among v's edges in
  // the grid, passing over diagonals other than e when asked to; the last of
  // them when e is not one of v's edges in the grid; e when there is none.
  edge before(node v, edge e, bool overDiagonals) const {
    const EdgeSpan adj = grid->rootAdjacency(v);
    const size_t k = adj.size();
    size_t slot = k;
    if (grid->isElement(e)) slot = size_t(std::find(adj.begin(), adj.end(), e) - adj.begin());
    for (size_t i = 1; i <= k; ++i) {
      const edge f = adj[(slot + k - i) % k];
      if ((f == e || !overDiagonals || !isDiagonal(f)) && grid->isElement(f)) return f;
    }
    return e;
  }
  // The nodes of the face on the left of the dart u -> v along `start`,
  // from v on, up to the node before u; false when the walk does not come
  // back to that dart within twice the number of edges.
  bool leftFace(node u, node v, edge start, bool overDiagonals, std::vector<node>& out) {
    out.clear();
    const size_t bound = 2 * size_t(grid->numberOfEdges());
    node at = v;
    for (edge e = start; out.size() <= bound;) {
      edge next = before(at, e, overDiagonals);
      if (at == u && next == start) return true;
      out.push_back(at);
      at = grid->opposite(next, at);
      e = next;
    }
    return false;
  }
};

}  // namespace

void DartSet::clear() {
  for (size_t i = 0; i < inTable_; ++i) table_.erase(darts_[i]);
  darts_.clear();
  inTable_ = 0;
}

bool DartSet::contains(node from, node to) {
  for (; inTable_ < darts_.size(); ++inTable_) table_.insert(darts_[inTable_], true);
  return table_.find(key(from, to)) != nullptr;
}

bool readBand(const Graph* grid, const std::vector<node>& ring, unsigned firstDiagonal, BandReadBack& band,
              std::ostream& messages) {
  band.outline.clear();
  band.triangles.clear();
  band.onRing.clear();
  FaceWalker walker{grid, firstDiagonal};
  bool whole = true;
  std::vector<node> nTriangles;  // the successor, then the band-side neighbours
  std::vector<node> face;
  std::vector<edge> aroundB;
  std::vector<std::pair<node, node>> hidden;  // darts with a cut-off face on their left
  // The darts of every face emitted so far, each with that face on its left:
  // faces cut off by diagonals can surround a node, so the search across
  // diagonals must not enter a face twice.
  DartSet& emitted = band.emitted;
  emitted.clear();
  const size_t k = ring.size();
  for (size_t i = 0; i < k; ++i) {
    node a = ring[i], b = ring[(i + 1) % k], c = ring[(i + 2) % k];
    edge ebc = getEdge(grid, b, c);
    if (!ebc.isValid()) {
      messages << "X_TERRIBLE" << std::endl;
      whole = false;
      continue;
    }
    nTriangles.assign(1, c);
    edgesAround(grid, b, ebc, aroundB);
    for (edge e : aroundB) {
      node tgt = grid->opposite(e, b);
      if (tgt == c) {
        messages << "X_UNBEILEVEBALE :" << std::endl;
        continue;
      }
      if (tgt == a) break;
      nTriangles.push_back(tgt);
    }
    if (nTriangles.size() == 1) {
      whole = false;
      continue;
    }
    for (size_t j = nTriangles.size() - 1; j >= 1; --j) {
      band.triangles.insert(band.triangles.end(), {b, nTriangles[j - 1], nTriangles[j]});
      band.onRing.insert(band.onRing.end(), {true, j == 1, false});
      emitted.insert(b, nTriangles[j - 1]);
      emitted.insert(nTriangles[j - 1], nTriangles[j]);
      emitted.insert(nTriangles[j], b);
      // A diagonal between two outline nodes hides the band faces beyond it
      // from the ring: they are emitted here, with no ring corner.
      edge outer = j >= 2 ? getEdge(grid, nTriangles[j - 1], nTriangles[j]) : edge();
      if (!outer.isValid() || !walker.isDiagonal(outer)) continue;
      hidden.assign(1, {nTriangles[j], nTriangles[j - 1]});
      while (!hidden.empty() && whole) {
        auto [u, v] = hidden.back();
        hidden.pop_back();
        if (emitted.contains(u, v)) continue;
        if (!walker.leftFace(u, v, getEdge(grid, u, v), false, face)) {
          whole = false;
          break;
        }
        for (size_t f = 1; f < face.size(); ++f) {
          band.triangles.insert(band.triangles.end(), {u, face[f - 1], face[f]});
          band.onRing.insert(band.onRing.end(), {false, false, false});
        }
        face.insert(face.begin(), u);
        for (size_t f = 0; f < face.size(); ++f) emitted.insert(face[f], face[(f + 1) % face.size()]);
        for (size_t f = 1; f < face.size(); ++f) {
          node p = face[f], q = face[(f + 1) % face.size()];
          edge side = getEdge(grid, p, q);
          if (side.isValid() && walker.isDiagonal(side)) hidden.push_back({q, p});
        }
      }
    }
    // The outline stretch of ring edge b -> c: the outer side of its band
    // face as the border stage left it, from b's side to c's.
    if (!walker.leftFace(b, c, ebc, true, face) || face.size() < 2) {
      whole = false;
      continue;
    }
    for (size_t f = face.size() - 1; f >= 1; --f)
      if (band.outline.empty() || band.outline.back() != face[f]) band.outline.push_back(face[f]);
  }
  return whole;
}

namespace {

// One region's border triangles, outline and ring at the relaxed positions,
// read off the grid without writing anything, so that regions can be read
// on two threads and written in their order afterwards.
struct RegionBand {
  bool readBack = false;
  std::vector<Coord> triangles, outline, ring;
  std::vector<bool> onRing;
  std::string messages;  // what readBand wrote, for the stage log
};

// Reads the band of `ring` (none when null) into `out`, with `band` and
// `messages` as working storage.
void readRegionBand(const Graph* grid, const LayoutProperty* l, const std::vector<node>* ring,
                    unsigned firstDiagonal, BandReadBack& band, std::ostringstream& messages,
                    RegionBand& out) {
  messages.str("");
  out.readBack = ring && !ring->empty() && readBand(grid, *ring, firstDiagonal, band, messages);
  out.messages = messages.str();
  out.triangles.clear();
  out.outline.clear();
  out.ring.clear();
  out.onRing.clear();
  if (!out.readBack) return;
  out.triangles.reserve(band.triangles.size());
  for (node t : band.triangles) out.triangles.push_back(l->getNodeValue(t));
  const std::vector<node>& pol = band.outline;
  // The last entry closes the outline onto the first; it is not repeated.
  for (size_t j = 0; pol.size() > 1 && j + 1 < pol.size(); ++j) {
    Coord p = l->getNodeValue(pol[j]);
    if (j == 0 || (p - l->getNodeValue(pol[j - 1])).norm() > 1e-05) out.outline.push_back(p);
  }
  out.ring.reserve(ring->size());
  for (node r : *ring) out.ring.push_back(l->getNodeValue(r));
  out.onRing.swap(band.onRing);  // band's is cleared when it is next read
}

}  // namespace

void writeBorderTriangles(const BorderTriangleInput& in, const BorderTriangleOutput& out,
                          const StageLog& log) {
  const std::vector<node>& regions = in.tree->nodes();
  // Regions go in chunks: the bands of a chunk are read on every thread
  // (each reader with its own working storage; a chunk of fewer than
  // grain::kRegions regions by reader 0 alone), then written in the regions'
  // order. Bands differ in size by orders of magnitude, so the readers take a
  // chunk's regions in runs of grain::kRegionRun through one counter; a band
  // does not depend on which reader read it.
  constexpr size_t kChunk = 4096;
  std::vector<const std::vector<node>*> rings;
  std::vector<RegionBand> chunk(std::min(kChunk, regions.size()));
  const size_t readers = threadCount();
  std::vector<BandReadBack> band(readers);
  std::vector<std::ostringstream> messages(readers);
  std::vector<Coord> poly;
  for (size_t first = 0; first < regions.size(); first += kChunk) {
    const size_t count = std::min(kChunk, regions.size() - first);
    rings.assign(count, nullptr);
    for (size_t i = 0; i < count; ++i) {
      auto it = in.borderRings.find(regions[first + i]);
      if (it != in.borderRings.end()) rings[i] = &it->second;
    }
    std::atomic<size_t> next{0};
    runTasks(count >= grain::kRegions ? readers : 1, [&](size_t reader) {
      takeInRuns(next, count, grain::kRegionRun, [&](size_t i) {
        readRegionBand(in.grid, in.layout, rings[i], in.firstDiagonal, band[reader], messages[reader],
                       chunk[i]);
      });
    });
    for (size_t i = 0; i < count; ++i) {
      const node n = regions[first + i];
      RegionBand& r = chunk[i];
      if (!r.messages.empty()) log.stage() << r.messages << std::flush;
      if (r.readBack) {
        out.outlines->setNodeValue(n, std::move(r.outline));
        out.rings->setNodeValue(n, std::move(r.ring));
      } else if (in.tree->outdeg(n) != 0) {
        // No border ring (abandoned, or nothing inside the outline to
        // split), or a band that cannot be read whole: the region keeps its
        // outline from the merge stage, on the grid nodes it was made of at
        // their relaxed positions, and its band values stay empty.
        poly.clear();
        for (const Coord& p : out.outlines->getNodeValue(n)) {
          const MapVecNode::Entry* at = in.positions.find(Vec2f(p.x, p.y));
          poly.push_back(at ? in.layout->getNodeValue(at->value) : p);
        }
        out.outlines->setNodeValue(n, poly);
        out.rings->setNodeValue(n, {});
      }
      // Leaves get empty triangle lists; their cells are rebuilt next.
      out.triangles->setNodeValue(n, std::move(r.triangles));
      out.onRing->setNodeValue(n, std::move(r.onRing));
    }
  }
}

}  // namespace orv
