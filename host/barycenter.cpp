#include "host/barycenter.h"

#include <Eigen/IterativeLinearSolvers>
#include <Eigen/SparseCore>
#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

#include "host/plugin.h"
#include "host/rotation.h"

namespace orv {
namespace {

// The degree-scaled Tutte matrix S = I - D^-1/2 N D^-1/2 of the unknowns,
// where N holds, per unknown i, its unknown neighbours neighbours[first[i]]
// up to neighbours[first[i + 1]] (a neighbour joined twice listed twice).
// Symmetric positive definite when every unknown reaches a fixed node.
struct TutteSystem {
  std::vector<unsigned> first, neighbours;
  Eigen::VectorXd scale;  // D^-1/2
};

// S as a matrix-free operand of Eigen's solvers; one per solving thread.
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
  explicit TutteOperator(const TutteSystem& sys) : sys_(sys), work_(sys.scale.size()) {}
  Eigen::Index rows() const { return sys_.scale.size(); }
  Eigen::Index cols() const { return rows(); }
  template <typename Rhs>
  Eigen::Product<TutteOperator, Rhs, Eigen::AliasFreeProduct> operator*(const Eigen::MatrixBase<Rhs>& z) const {
    return Eigen::Product<TutteOperator, Rhs, Eigen::AliasFreeProduct>(*this, z.derived());
  }
  // dst = S z (accumulate false) or dst += alpha S z.
  template <typename Dest, typename Rhs>
  void apply(Dest& dst, const Rhs& z, double alpha, bool accumulate) const {
    const Eigen::Index m = rows();
    const Eigen::VectorXd& s = sys_.scale;
    const unsigned* first = sys_.first.data();
    const unsigned* nb = sys_.neighbours.data();
    for (Eigen::Index i = 0; i < m; ++i) work_[i] = s[i] * z[i];
    for (Eigen::Index i = 0; i < m; ++i) {
      double sum = 0;
      for (unsigned k = first[i]; k < first[i + 1]; ++k) sum += work_[nb[k]];
      double v = z[i] - s[i] * sum;
      dst[i] = accumulate ? dst[i] + alpha * v : v;
    }
  }

 private:
  const TutteSystem& sys_;
  mutable Eigen::VectorXd work_;  // scale * z, reused by every product
};

}  // namespace
}  // namespace orv

namespace Eigen {
namespace internal {
template <typename Rhs>
struct generic_product_impl<orv::TutteOperator, Rhs, SparseShape, DenseShape, GemvProduct>
    : generic_product_impl_base<orv::TutteOperator, Rhs, generic_product_impl<orv::TutteOperator, Rhs>> {
  template <typename Dest>
  static void evalTo(Dest& dst, const orv::TutteOperator& lhs, const Rhs& rhs) {
    lhs.apply(dst, rhs, 1.0, false);
  }
  template <typename Dest>
  static void scaleAndAddTo(Dest& dst, const orv::TutteOperator& lhs, const Rhs& rhs, const double& alpha) {
    lhs.apply(dst, rhs, alpha, true);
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

struct Solve {
  unsigned iterations = 0;
  double residual = 0;
};

// Solves S z = b by conjugate gradient, starting from z and leaving the
// solution in z.
Solve solve(const TutteSystem& sys, const Eigen::VectorXd& b, Eigen::VectorXd& z) {
  TutteOperator op(sys);
  Eigen::ConjugateGradient<TutteOperator, Eigen::Lower | Eigen::Upper, Eigen::IdentityPreconditioner> cg;
  cg.setTolerance(kBarycenterTolerance);
  cg.setMaxIterations(kBarycenterMaxIterations);
  cg.compute(op);
  z = cg.solveWithGuess(b, z);
  return {unsigned(cg.iterations()), cg.error()};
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

  // Row i: deg(i) x_i - sum of unknown neighbours = sum of fixed neighbours,
  // solved in the degree-scaled form S z = D^-1/2 b with x = D^-1/2 z (Jacobi
  // preconditioning), matrix-free: the matrix is only the neighbour lists.
  TutteSystem sys;
  sys.first.resize(m + 1);
  sys.neighbours.reserve(rs.numberOfDarts());
  sys.scale.resize(m);
  Eigen::VectorXd bx = Eigen::VectorXd::Zero(m), by = Eigen::VectorXd::Zero(m), zx(m), zy(m);
  for (unsigned i = 0; i < m; ++i) {
    unsigned u = nodeOfVar[i];
    sys.first[i] = unsigned(sys.neighbours.size());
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
        sys.neighbours.push_back(var[v]);
      }
    }
    double s = 1.0 / std::sqrt(double(degree));
    sys.scale[i] = s;
    const Coord& pu = layout->getNodeValue(rs.nodeAt(u));
    zx[i] = pu.x / s;
    zy[i] = pu.y / s;
    bx[i] *= s;
    by[i] *= s;
  }
  sys.first[m] = unsigned(sys.neighbours.size());

  // x and y are independent solves with one matrix: the x solve runs on a
  // second thread, joined before anything is written.
  Solve sx, sy;
  std::thread xThread([&] { sx = solve(sys, bx, zx); });
  sy = solve(sys, by, zy);
  xThread.join();
  rep.iterations = std::max(sx.iterations, sy.iterations);
  rep.residual = std::max(sx.residual, sy.residual);
  zx = zx.cwiseProduct(sys.scale);
  zy = zy.cwiseProduct(sys.scale);

  for (unsigned i = 0; i < m; ++i) {
    node v = rs.nodeAt(nodeOfVar[i]);
    Coord p = layout->getNodeValue(v);
    p.x = float(zx[i]);
    p.y = float(zy[i]);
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
