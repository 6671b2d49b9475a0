#include "host/barycenter.h"

#include <Eigen/SparseCore>
#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

#include "host/amg.h"
#include "host/plugin.h"
#include "host/rotation.h"

namespace orv {

namespace {

// The dart leaving the lowest node closest to the +x direction, or
// kInvalidId when that node has no edge to a distinct position (or no node
// has a finite y).
unsigned outerStartDart(const RotationSystem& rs, const LayoutProperty& lay) {
  unsigned low = kInvalidId;
  double lowY = std::numeric_limits<double>::max();
  for (unsigned i = 0; i < rs.numberOfNodes(); ++i) {
    double y = lay.getNodeValue(rs.nodeAt(i)).y;
    if (y < lowY) {
      lowY = y;
      low = i;
    }
  }
  if (low == kInvalidId) return kInvalidId;  // no finite y at all
  const Coord& p = lay.getNodeValue(rs.nodeAt(low));
  unsigned best = kInvalidId;
  double bestX = -std::numeric_limits<double>::max();
  for (unsigned d = rs.firstDart(low); d < rs.firstDart(low + 1); ++d) {
    const Coord& q = lay.getNodeValue(rs.nodeAt(rs.head(d)));
    double dx = double(q.x) - p.x, dy = double(q.y) - p.y, len = std::hypot(dx, dy);
    if (len > 0 && dx / len > bestX) {
      bestX = dx / len;
      best = d;
    }
  }
  return best;
}

}  // namespace

void barycentricEmbedding(const Graph* g, LayoutProperty* layout, BarycenterReport* report) {
  BarycenterReport local;
  BarycenterReport& rep = report ? *report : local;
  rep = BarycenterReport();
  if (g->numberOfNodes() < 3) return;
  // The system is assembled from the rotation system, which is released
  // before the multigrid hierarchy is built: the two are the largest
  // structures of the call and need not coexist.
  std::vector<node> nodeOfVar;
  AmgHierarchy::Matrix A;
  Eigen::VectorXd bx, by, x, y;
  {
    RotationSystem rs;
    rs.build(g);
    const unsigned n = rs.numberOfNodes();
    unsigned start = outerStartDart(rs, *layout);
    if (start == kInvalidId) return;

    // The head of every dart, gathered in one pass of independent loads: the
    // walks below would otherwise chase a twin, then its tail, for each dart.
    std::vector<unsigned> head(rs.numberOfDarts());
    for (unsigned e = 0; e < head.size(); ++e) head[e] = rs.head(e);

    // Per node: not reached, fixed (outer face), or the index of its unknown.
    constexpr unsigned kUnreached = kInvalidId, kFixed = kInvalidId - 1;
    std::vector<unsigned> var(n, kUnreached);
    // The fixed nodes, then the unknowns in index order.
    std::vector<unsigned> order;
    unsigned d = start;
    do {
      unsigned v = rs.tail(d);
      if (var[v] == kUnreached) {
        var[v] = kFixed;
        order.push_back(v);
      }
      d = rs.faceNext(d);
    } while (d != start);
    const unsigned fixed = unsigned(order.size());
    rep.fixed = fixed;
    // The nodes connected to the outer face are the unknowns, numbered in the
    // order they are reached, which keeps neighbours close in the matrix.
    for (size_t q = 0; q < order.size(); ++q) {
      unsigned u = order[q];
      for (unsigned e = rs.firstDart(u); e < rs.firstDart(u + 1); ++e) {
        unsigned v = head[e];
        if (var[v] != kUnreached) continue;
        var[v] = unsigned(order.size()) - fixed;
        order.push_back(v);
      }
    }
    const unsigned m = unsigned(order.size()) - fixed;
    rep.moved = m;
    if (m == 0) return;

    // Row i: deg(i) x_i - sum of unknown neighbours = sum of fixed neighbours
    // (each non-loop edge once). Rows are assembled in order, columns sorted,
    // straight into the matrix's arrays; a row has at most one entry per dart
    // of its node plus the diagonal.
    const size_t bound = size_t(rs.numberOfDarts()) + m;
    A.resize(m, m);
    A.resizeNonZeros(Eigen::Index(bound));
    int* outer = A.outerIndexPtr();
    int* inner = A.innerIndexPtr();
    double* values = A.valuePtr();
    int nnz = 0;
    std::vector<std::pair<unsigned, double>> row;
    bx = Eigen::VectorXd::Zero(m);
    by = Eigen::VectorXd::Zero(m);
    x.resize(m);
    y.resize(m);
    nodeOfVar.resize(m);
    for (unsigned i = 0; i < m; ++i) {
      unsigned u = order[fixed + i];
      nodeOfVar[i] = rs.nodeAt(u);
      const Coord& pu = layout->getNodeValue(nodeOfVar[i]);
      x[i] = pu.x;
      y[i] = pu.y;
      row.clear();
      double degree = 0;
      for (unsigned e = rs.firstDart(u); e < rs.firstDart(u + 1); ++e) {
        unsigned v = head[e];
        if (v == u) continue;
        degree += 1;
        if (var[v] == kFixed) {
          const Coord& pv = layout->getNodeValue(rs.nodeAt(v));
          bx[i] += pv.x;
          by[i] += pv.y;
        } else {
          row.push_back({var[v], -1.0});
        }
      }
      row.push_back({i, degree});
      std::sort(row.begin(), row.end());
      outer[i] = nnz;
      for (size_t k = 0; k < row.size(); ++k) {
        if (k > 0 && row[k].first == row[k - 1].first) {
          values[nnz - 1] += row[k].second;
          continue;
        }
        inner[nnz] = int(row[k].first);
        values[nnz] = row[k].second;
        ++nnz;
      }
    }
    outer[m] = nnz;
    A.resizeNonZeros(nnz);
  }
  AmgHierarchy amg;
  amg.build(std::move(A));

  // x and y are independent solves with one matrix: the x solve runs on a
  // second thread, joined before anything is written.
  AmgHierarchy::Solve sx, sy;
  std::thread xThread([&] { sx = amg.solve(bx, x, kBarycenterTolerance, kBarycenterMaxIterations); });
  sy = amg.solve(by, y, kBarycenterTolerance, kBarycenterMaxIterations);
  xThread.join();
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
