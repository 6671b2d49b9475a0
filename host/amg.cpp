#include "host/amg.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace orv {

namespace {

using Matrix = AmgHierarchy::Matrix;

// -a_ij of at least this times sqrt(a_ii a_jj) makes a strong connection.
constexpr double kStrength = 0.08;

// Aggregates of the strongly connected unknowns of A (Vanek's three passes):
// whole free neighbourhoods first, then stragglers join a neighbouring
// aggregate of the first pass, then what is left groups with its free
// neighbours. Returns the number of aggregates; agg[i] is i's aggregate.
Eigen::Index aggregate(const Matrix& A, const Eigen::VectorXd& diag, std::vector<Eigen::Index>& agg) {
  const Eigen::Index n = A.rows();
  auto strong = [&](Eigen::Index i, Matrix::InnerIterator& it) {
    return it.col() != i && -it.value() >= kStrength * std::sqrt(diag[i] * diag[it.col()]);
  };
  agg.assign(size_t(n), -1);
  Eigen::Index count = 0;
  for (Eigen::Index i = 0; i < n; ++i) {
    if (agg[i] != -1) continue;
    bool free = true;
    for (Matrix::InnerIterator it(A, i); it && free; ++it)
      if (strong(i, it) && agg[it.col()] != -1) free = false;
    if (!free) continue;
    agg[i] = count;
    for (Matrix::InnerIterator it(A, i); it; ++it)
      if (strong(i, it)) agg[it.col()] = count;
    ++count;
  }
  const std::vector<Eigen::Index> first = agg;
  for (Eigen::Index i = 0; i < n; ++i) {
    if (agg[i] != -1) continue;
    double best = 0;
    for (Matrix::InnerIterator it(A, i); it; ++it)
      if (strong(i, it) && first[it.col()] != -1 && -it.value() > best) {
        best = -it.value();
        agg[i] = first[it.col()];
      }
  }
  for (Eigen::Index i = 0; i < n; ++i) {
    if (agg[i] != -1) continue;
    agg[i] = count;
    for (Matrix::InnerIterator it(A, i); it; ++it)
      if (strong(i, it) && agg[it.col()] == -1) agg[it.col()] = count;
    ++count;
  }
  return count;
}

// One Gauss-Seidel sweep on A x = b, rows in increasing or decreasing order.
void gaussSeidel(const Matrix& A, const Eigen::VectorXd& invDiag, const Eigen::VectorXd& b, Eigen::VectorXd& x,
                 bool forward) {
  const Eigen::Index n = A.rows();
  const int* outer = A.outerIndexPtr();
  const int* inner = A.innerIndexPtr();
  const double* value = A.valuePtr();
  for (Eigen::Index k = 0; k < n; ++k) {
    const Eigen::Index i = forward ? k : n - 1 - k;
    double s = b[i];
    for (int p = outer[i]; p < outer[i + 1]; ++p) s -= value[p] * x[inner[p]];
    x[i] += s * invDiag[i];
  }
}

}  // namespace

void AmgHierarchy::build(Matrix A) {
  levels_.clear();
  levels_.push_back({std::move(A), {}, {}, {}});
  std::vector<Eigen::Index> agg;
  for (;;) {
    Level& L = levels_.back();
    L.A.makeCompressed();
    const Eigen::Index n = L.A.rows();
    Eigen::VectorXd diag = L.A.diagonal();
    L.invDiag = diag.cwiseInverse();
    if (n <= kAmgCoarsest) break;
    const Eigen::Index nc = aggregate(L.A, diag, agg);
    if (nc * 10 > n * 9) break;  // no longer shrinking: solve this level directly
    // Smoothed prolongation P = (I - omega D^-1 A) T, T piecewise constant,
    // omega = 4 / (3 rho) with rho >= the spectral radius of D^-1 A
    // (Gershgorin), the damping that best smooths the highest modes.
    Matrix T(n, nc);
    T.reserve(Eigen::VectorXi::Ones(n));
    for (Eigen::Index i = 0; i < n; ++i) T.insert(i, agg[i]) = 1.0;
    T.makeCompressed();
    double rho = 0;
    for (Eigen::Index i = 0; i < n; ++i) {
      double s = 0;
      for (Matrix::InnerIterator it(L.A, i); it; ++it) s += std::fabs(it.value());
      rho = std::max(rho, s * L.invDiag[i]);
    }
    const double omega = 4.0 / (3.0 * rho);
    Matrix DA = L.invDiag.asDiagonal() * L.A;
    Matrix P = T - omega * Matrix(DA * T);
    Matrix R = P.transpose();
    Matrix Ac = R * Matrix(L.A * P);
    L.P = std::move(P);
    L.R = std::move(R);
    levels_.push_back({std::move(Ac), {}, {}, {}});
  }
  coarse_.compute(Eigen::SparseMatrix<double>(levels_.back().A));
}

void AmgHierarchy::cycle(const Eigen::VectorXd& b, Eigen::VectorXd& x, Workspace& w) const {
  const size_t last = levels_.size() - 1;
  w.x.resize(levels_.size());
  w.b.resize(levels_.size());
  w.r.resize(levels_.size());
  const Eigen::VectorXd* rhs = &b;
  for (size_t l = 0; l < last; ++l) {
    const Level& L = levels_[l];
    w.x[l].setZero(L.A.rows());
    gaussSeidel(L.A, L.invDiag, *rhs, w.x[l], true);
    w.r[l] = *rhs;
    w.r[l].noalias() -= L.A * w.x[l];
    w.b[l + 1].noalias() = L.R * w.r[l];
    rhs = &w.b[l + 1];
  }
  w.x[last] = coarse_.solve(*rhs);
  for (size_t l = last; l-- > 0;) {
    const Level& L = levels_[l];
    w.x[l].noalias() += L.P * w.x[l + 1];
    gaussSeidel(L.A, L.invDiag, l == 0 ? b : w.b[l], w.x[l], false);
  }
  x = w.x[0];
}

}  // namespace orv
