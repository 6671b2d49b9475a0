#include "host/barycenter.h"

#include <Eigen/IterativeLinearSolvers>
#include <Eigen/SparseCore>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "host/plugin.h"
#include "host/rotation.h"

namespace orv {
namespace {

// The degree-scaled Tutte matrix S = I - D^-1/2 N D^-1/2 of the unknowns,
// where N holds, per unknown, its unknown neighbours (neighbours[first[i]]
// up to neighbours[first[i + 1]]); symmetric positive definite when every unknown
// reaches a fixed node. A matrix-free operand for Eigen's solvers.
class TutteOperator;

}  // namespace
}  // namespace orv

namespace Eigen {
namespace internal {
template <>
struct traits<orv::TutteOperator> : public traits<SparseMatrix<double>> {};
}  // namespace internal
}  // namespace Eigen

namespace orv {
namespace {

class TutteOperator : public Eigen::EigenBase<TutteOperator> {
 public:
  using Scalar = double;
  using RealScalar = double;
  using StorageIndex = int;
  enum { ColsAtCompileTime = Eigen::Dynamic, MaxColsAtCompileTime = Eigen::Dynamic, IsRowMajor = false };
  Eigen::Index rows() const { return Eigen::Index(scale.size()); }
  Eigen::Index cols() const { return rows(); }
  template <typename Rhs>
  Eigen::Product<TutteOperator, Rhs, Eigen::AliasFreeProduct> operator*(const Eigen::MatrixBase<Rhs>& z) const {
    return Eigen::Product<TutteOperator, Rhs, Eigen::AliasFreeProduct>(*this, z.derived());
  }
  // dst += alpha * S z.
  template <typename Dest, typename Rhs>
  void scaleAndAddTo(Dest& dst, const Rhs& z, double alpha) const {
    const Eigen::Index m = rows();
    for (Eigen::Index i = 0; i < m; ++i) work[i] = scale[i] * z[i];
    for (Eigen::Index i = 0; i < m; ++i) {
      double sum = 0;
      for (unsigned k = first[i]; k < first[i + 1]; ++k) sum += work[neighbours[k]];
      dst[i] += alpha * (z[i] - scale[i] * sum);
    }
  }

  std::vector<unsigned> first, neighbours;
  Eigen::VectorXd scale;
  mutable Eigen::VectorXd work;  // scale * z, reused by every product
};

}  // namespace
}  // namespace orv

namespace Eigen {
namespace internal {
template <typename Rhs>
struct generic_product_impl<orv::TutteOperator, Rhs, SparseShape, DenseShape, GemvProduct>
    : generic_product_impl_base<orv::TutteOperator, Rhs,
                                generic_product_impl<orv::TutteOperator, Rhs>> {
  template <typename Dest>
  static void scaleAndAddTo(Dest& dst, const orv::TutteOperator& lhs, const Rhs& rhs, const double& alpha) {
    lhs.scaleAndAddTo(dst, rhs, alpha);
  }
};
}  // namespace internal
}  // namespace Eigen

namespace orv {

namespace {

// The dart leaving the lowest node closest to the +x direction, or
// kInvalidId when that node has no edge to a distinct position.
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
  RotationSystem rs;
  rs.build(g);
  const unsigned n = rs.numberOfNodes();
  unsigned start = outerStartDart(rs, *layout);
  if (start == kInvalidId) return;

  // 0: not reached, 1: fixed (outer face), 2: solved for.
  std::vector<unsigned char> kind(n, 0);
  std::vector<unsigned> queue;
  unsigned d = start;
  do {
    unsigned v = rs.tail(d);
    if (!kind[v]) {
      kind[v] = 1;
      queue.push_back(v);
    }
    d = rs.faceNext(d);
  } while (d != start);
  rep.fixed = unsigned(queue.size());
  // The nodes connected to the outer face are the unknowns, numbered in the
  // order they are reached, which keeps neighbours close in the matrix.
  std::vector<unsigned> var(n, kInvalidId), nodeOfVar;
  for (size_t q = 0; q < queue.size(); ++q) {
    unsigned u = queue[q];
    for (unsigned e = rs.firstDart(u); e < rs.firstDart(u + 1); ++e) {
      unsigned v = rs.head(e);
      if (kind[v]) continue;
      kind[v] = 2;
      var[v] = unsigned(nodeOfVar.size());
      nodeOfVar.push_back(v);
      queue.push_back(v);
    }
  }
  const unsigned m = unsigned(nodeOfVar.size());
  rep.moved = m;
  if (m == 0) return;

  // Row i: deg(i) x_i - sum of unknown neighbours = sum of fixed neighbours.
  // Solved in the degree-scaled form (D^-1/2 A D^-1/2) z = D^-1/2 b with
  // x = D^-1/2 z, which is Jacobi preconditioning, matrix-free: the matrix is
  // only the neighbour lists.
  TutteOperator op;
  op.first.resize(m + 1);
  op.neighbours.reserve(rs.numberOfDarts());
  op.scale.resize(m);
  Eigen::VectorXd bx = Eigen::VectorXd::Zero(m), by = Eigen::VectorXd::Zero(m);
  Eigen::VectorXd x(m), y(m);
  for (unsigned i = 0; i < m; ++i) {
    unsigned u = nodeOfVar[i];
    op.first[i] = unsigned(op.neighbours.size());
    unsigned degree = 0;
    for (unsigned e = rs.firstDart(u); e < rs.firstDart(u + 1); ++e) {
      unsigned v = rs.head(e);
      if (v == u) continue;
      ++degree;
      if (kind[v] == 1) {
        const Coord& pv = layout->getNodeValue(rs.nodeAt(v));
        bx[i] += pv.x;
        by[i] += pv.y;
      } else {
        op.neighbours.push_back(var[v]);
      }
    }
    double s = 1.0 / std::sqrt(double(degree));
    op.scale[i] = s;
    const Coord& pu = layout->getNodeValue(rs.nodeAt(u));
    x[i] = pu.x / s;
    y[i] = pu.y / s;
    bx[i] *= s;
    by[i] *= s;
  }
  op.first[m] = unsigned(op.neighbours.size());
  op.work.resize(m);

  Eigen::ConjugateGradient<TutteOperator, Eigen::Lower | Eigen::Upper, Eigen::IdentityPreconditioner> cg;
  cg.setTolerance(kBarycenterTolerance);
  cg.setMaxIterations(kBarycenterMaxIterations);
  cg.compute(op);
  Eigen::VectorXd sx = cg.solveWithGuess(bx, x);
  rep.iterations = unsigned(cg.iterations());
  rep.residual = cg.error();
  Eigen::VectorXd sy = cg.solveWithGuess(by, y);
  rep.iterations = std::max(rep.iterations, unsigned(cg.iterations()));
  rep.residual = std::max(rep.residual, cg.error());
  sx = sx.cwiseProduct(op.scale);
  sy = sy.cwiseProduct(op.scale);

  for (unsigned i = 0; i < m; ++i) {
    node v = rs.nodeAt(nodeOfVar[i]);
    Coord p = layout->getNodeValue(v);
    p.x = float(sx[i]);
    p.y = float(sy[i]);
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
