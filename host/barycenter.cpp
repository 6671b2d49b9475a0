#include "host/barycenter.h"

#include <Eigen/SparseCore>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "host/amg.h"
#include "host/freedmemory.h"
#include "host/parallel.h"
#include "host/plugin.h"
#include "host/workmeter.h"

namespace orv {

namespace {

// The darts of g as the system needs them: per node (g's node order) its
// darts in g's cyclic order, each with only the local index of its head.
// A rotation system would add each dart's edge, tail and twin, 12 bytes a
// dart more, which only the walk around the outer face reads: the walk
// finds them from the graph instead, at the cost of the degrees of the
// nodes it passes.
struct Darts {
  std::vector<node> nodes;
  std::vector<unsigned> index;  // node id -> local index, or kInvalidId
  std::vector<unsigned> first;  // local index -> first dart; one extra entry at the end
  std::vector<unsigned> head;   // dart -> local index of the node it enters

  explicit Darts(const Graph* g) : nodes(g->nodes()), index(g->nodeCapacity(), kInvalidId) {
    first.resize(nodes.size() + 1);
    first[0] = 0;
    forChunks(nodes.size(), grain::kRotationDarts / 2, [&](size_t begin, size_t end) {
      for (size_t i = begin; i < end; ++i) {
        index[nodes[i].id] = unsigned(i);
        first[i + 1] = g->deg(nodes[i]);
      }
    });
    for (size_t i = 0; i < nodes.size(); ++i) first[i + 1] += first[i];
    head.resize(first.back());
    // An edge whose other end is missing from g (a malformed subgraph) turns
    // back to the node it leaves.
    forChunks(nodes.size(), grain::kRotationDarts / 2, [&](size_t begin, size_t end) {
      for (size_t i = begin; i < end; ++i) {
        unsigned d = first[i];
        const node n = nodes[i];
        g->forEachInOutEdge(n, [&](edge e) {
          const unsigned h = index[g->opposite(e, n).id];
          head[d++] = h == kInvalidId ? unsigned(i) : h;
        });
      }
    });
  }
  unsigned numberOfNodes() const { return unsigned(nodes.size()); }
  unsigned degree(unsigned i) const { return first[i + 1] - first[i]; }
};

// Slot k of node i's edges in g.
edge edgeInSlot(const Graph* g, const Darts& darts, unsigned i, unsigned k) {
  edge found;
  unsigned slot = 0;
  g->forEachInOutEdge(darts.nodes[i], [&](edge e) {
    if (slot++ == k) found = e;
  });
  return found;
}

// The dart after d around its face: arriving at d's head, it leaves along
// the edge after d's edge in the head's cyclic order. d's edge arrives in
// the head's slot that holds it, the other of its two slots for a loop (the
// second slot of the loop's first, the first of its second), or back at d
// itself for an edge whose other end is missing from g.
unsigned faceNext(const Graph* g, const Darts& darts, unsigned d) {
  const unsigned tail =
      unsigned(std::upper_bound(darts.first.begin(), darts.first.end(), d) - darts.first.begin()) - 1;
  const edge e = edgeInSlot(g, darts, tail, d - darts.first[tail]);
  const unsigned v = darts.head[d];
  unsigned twin = d;
  if (v != tail || g->source(e) == g->target(e)) {
    unsigned slot = darts.first[v];
    g->forEachInOutEdge(darts.nodes[v], [&](edge f) {
      if (f == e && slot != d && twin == d) twin = slot;
      ++slot;
    });
  }
  const unsigned next = twin + 1;
  return next == darts.first[v + 1] ? darts.first[v] : next;
}

// The dart leaving the lowest node closest to the +x direction, or
// kInvalidId when that node has no edge to a distinct position (or no node
// has a finite y).
unsigned outerStartDart(const Darts& darts, const LayoutProperty& lay) {
  unsigned low = kInvalidId;
  double lowY = std::numeric_limits<double>::max();
  for (unsigned i = 0; i < darts.numberOfNodes(); ++i) {
    double y = lay.getNodeValue(darts.nodes[i]).y;
    if (y < lowY) {
      lowY = y;
      low = i;
    }
  }
  if (low == kInvalidId) return kInvalidId;  // no finite y at all
  const Coord& p = lay.getNodeValue(darts.nodes[low]);
  unsigned best = kInvalidId;
  double bestX = -std::numeric_limits<double>::max();
  for (unsigned d = darts.first[low]; d < darts.first[low + 1]; ++d) {
    const Coord& q = lay.getNodeValue(darts.nodes[darts.head[d]]);
    double dx = double(q.x) - p.x, dy = double(q.y) - p.y, len = std::hypot(dx, dy);
    if (len > 0 && dx / len > bestX) {
      bestX = dx / len;
      best = d;
    }
  }
  return best;
}

}  // namespace

void barycentricEmbedding(const Graph* g, LayoutProperty* layout, BarycenterReport* report,
                          double tolerance) {
  BarycenterReport local;
  BarycenterReport& rep = report ? *report : local;
  rep = BarycenterReport();
  if (g->numberOfNodes() < 3) return;
  // The stages before leave freed blocks resident, which the system below,
  // mostly large arrays mapped apart, would not reuse: their pages go first.
  releaseFreedMemory();
  // The system is assembled from the darts, which are released before the
  // multigrid hierarchy is built: the two are the largest structures of the
  // call and need not coexist.
  std::vector<node> nodeOfVar;
  AmgHierarchy::Matrix A;
  Eigen::VectorXd bx, by, x, y;
  {
    const Darts rs(g);
    const std::vector<unsigned>& head = rs.head;
    const unsigned n = rs.numberOfNodes();
    unsigned start = outerStartDart(rs, *layout);
    if (start == kInvalidId) return;

    // Per node: not reached, fixed (outer face), or the index of its unknown.
    constexpr unsigned kUnreached = kInvalidId, kFixed = kInvalidId - 1;
    std::vector<unsigned> var(n, kUnreached);
    // The fixed nodes, then the unknowns in index order.
    std::vector<unsigned> order;
    unsigned d = start;
    do {
      const unsigned v =
          unsigned(std::upper_bound(rs.first.begin(), rs.first.end(), d) - rs.first.begin()) - 1;
      if (var[v] == kUnreached) {
        var[v] = kFixed;
        order.push_back(v);
      }
      d = faceNext(g, rs, d);
    } while (d != start);
    const unsigned fixed = unsigned(order.size());
    rep.fixed = fixed;
    // The nodes connected to the outer face are the unknowns, numbered in the
    // order they are reached, which keeps neighbours close in the matrix.
    for (size_t q = 0; q < order.size(); ++q) {
      unsigned u = order[q];
      for (unsigned e = rs.first[u]; e < rs.first[u + 1]; ++e) {
        unsigned v = head[e];
        if (var[v] != kUnreached) continue;
        var[v] = unsigned(order.size()) - fixed;
        order.push_back(v);
      }
    }
    const unsigned m = unsigned(order.size()) - fixed;
    rep.moved = m;
    if (m == 0) return;
    // Writing more than an eighth of the positions makes the layout forget
    // its record of embeddings (property.h) on the way: it goes now, so as
    // not to be held through the solve. The embeddings to come are the same.
    if (m > layout->getGraph()->rootGraph()->numberOfNodes() / 8) layout->forgetEmbeddings();

    // Row i: deg(i) x_i - sum of unknown neighbours = sum of fixed neighbours
    // (each non-loop edge once). Rows are assembled in order, columns sorted,
    // straight into the matrix's arrays. A row has at most one entry per dart
    // of its node plus the diagonal, so the rows of each half (two threads on
    // large systems: the rows are independent, and reading the nodes' darts
    // in the unknowns' order waits on memory) are filled from the sum of
    // those bounds before them; the second half's entries are then moved
    // down to follow the first's.
    const size_t bound = head.size() + m;
    A.resize(m, m);
    A.resizeNonZeros(Eigen::Index(bound));
    int* outer = A.outerIndexPtr();
    int* inner = A.innerIndexPtr();
    double* values = A.valuePtr();
    bx = Eigen::VectorXd::Zero(m);
    by = Eigen::VectorXd::Zero(m);
    nodeOfVar.resize(m);
    const bool split = m >= grain::kBarycenterRows;
    int secondStart = 0;  // the second half's first entry before the move
    if (split)
      for (unsigned i = 0; i < m / 2; ++i) secondStart += int(rs.degree(order[fixed + i]) + 1);
    int halfEnd[2] = {0, 0};  // past the last entry of each half
    inHalves(m, split, [&](size_t begin, size_t end) {
      int nnz = begin == 0 ? 0 : secondStart;
      std::vector<unsigned> row;  // the columns of row i's terms
      for (size_t i = begin; i < end; ++i) {
        unsigned u = order[fixed + i];
        nodeOfVar[i] = rs.nodes[u];
        row.clear();
        double degree = 0;
        for (unsigned e = rs.first[u]; e < rs.first[u + 1]; ++e) {
          unsigned v = head[e];
          if (v == u) continue;
          degree += 1;
          if (var[v] == kFixed) {
            const Coord& pv = layout->getNodeValue(rs.nodes[v]);
            bx[i] += pv.x;
            by[i] += pv.y;
          } else {
            row.push_back(var[v]);
          }
        }
        // The diagonal term is the only one in column i; a neighbour joined
        // k times sums k terms -1.
        row.push_back(unsigned(i));
        std::sort(row.begin(), row.end());
        outer[i] = nnz;
        for (size_t k = 0; k < row.size(); ++k) {
          if (k > 0 && row[k] == row[k - 1]) {
            values[nnz - 1] += -1.0;
            continue;
          }
          inner[nnz] = int(row[k]);
          values[nnz] = row[k] == i ? degree : -1.0;
          ++nnz;
        }
      }
      halfEnd[begin == 0 ? 0 : 1] = nnz;
    });
    int nnz = halfEnd[0];
    if (split) {
      const int gap = secondStart - halfEnd[0];
      std::copy(inner + secondStart, inner + halfEnd[1], inner + halfEnd[0]);
      std::copy(values + secondStart, values + halfEnd[1], values + halfEnd[0]);
      for (unsigned i = m / 2; i < m; ++i) outer[i] -= gap;
      nnz = halfEnd[1] - gap;
    }
    outer[m] = nnz;
    A.resizeNonZeros(nnz);
  }
  AmgHierarchy amg;
  amg.build(std::move(A));
  // Likewise the setup's temporaries, freed in every thread's arena, beside
  // the solve's vectors.
  releaseFreedMemory();
  // The warm start is read once the hierarchy is built: its two vectors
  // would otherwise add to the setup's peak.
  x.resize(nodeOfVar.size());
  y.resize(nodeOfVar.size());
  for (size_t i = 0; i < nodeOfVar.size(); ++i) {
    const Coord& p = layout->getNodeValue(nodeOfVar[i]);
    x[Eigen::Index(i)] = p.x;
    y[Eigen::Index(i)] = p.y;
  }

  // x and y are independent solves with one matrix, solved at once on two
  // threads, both done before anything is written.
  const WorkPiece steps("iterations", 0);
  const auto [sx, sy] = amg.solvePair(bx, x, by, y, tolerance, kBarycenterMaxIterations, &steps);
  rep.iterations = std::max(sx.iterations, sy.iterations);
  rep.residual = std::max(sx.error, sy.error);
  rep.levels = unsigned(amg.numberOfLevels());

  for (size_t i = 0; i < nodeOfVar.size(); ++i) {
    node v = nodeOfVar[i];
    Coord p = layout->getNodeValue(v);
    p.x = float(x[i]);
    p.y = float(y[i]);
    layout->setNodeValue(v, p);
  }
}

namespace {

class Barycenter : public CorePropertyAlgorithm {
 public:
  using CorePropertyAlgorithm::CorePropertyAlgorithm;
  std::string category() const override { return "Layout"; }
  std::string name() const override { return "Barycenter"; }
  std::string info() const override {
    return "Tutte's barycentric embedding: the outer face stays, every other node goes to the mean "
           "of its neighbours.";
  }
  const char* resultTypename() const override { return "layout"; }
  bool run() override {
    barycentricEmbedding(graph, static_cast<LayoutProperty*>(result));
    return true;
  }
};

PluginRegistration<Barycenter> registration;

}  // namespace

}  // namespace orv
