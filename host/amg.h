// orvane-core algebraic multigrid: a smoothed-aggregation V-cycle used as the
// preconditioner of Eigen's conjugate gradient on graph-Laplacian systems
// (the barycentric embedding solves one of a million unknowns and more, where
// plain or Jacobi-scaled conjugate gradient needs thousands of iterations).
//
// Guarantees:
//  1. AmgHierarchy::build(A) takes a symmetric positive-definite row-major
//     sparse matrix with a positive diagonal, such as a graph Laplacian with
//     some nodes fixed. Each level aggregates strongly connected unknowns
//     (-a_ij >= 0.08 sqrt(a_ii a_jj)), smooths the piecewise-constant
//     prolongation with one damped Jacobi step, and forms the coarse matrix
//     P^T A P; coarsening stops at kAmgCoarsest unknowns (or when it no longer
//     shrinks the system), whose system is solved exactly by LDL^T.
//  2. AmgPreconditioner applies one V-cycle with zero start: a forward
//     Gauss-Seidel sweep before each coarse correction and a backward sweep
//     after it, which makes it a symmetric positive-definite approximation of
//     A^-1, as conjugate gradient requires. It plugs into
//     Eigen::ConjugateGradient<AmgHierarchy::Matrix, Eigen::Lower |
//     Eigen::Upper, AmgPreconditioner> after attach(); its compute() does
//     nothing. Several preconditioners (one per thread) may share a hierarchy;
//     each holds its own work vectors.
//  3. No recursion: the cycle is a loop over the levels.
//  4. Cost: setup a few sparse products the size of A; one V-cycle about five
//     products with A. On planar meshes conjugate gradient then needs a few
//     tens of iterations whatever the size.
#ifndef ORV_AMG_H
#define ORV_AMG_H

#include <Eigen/SparseCholesky>
#include <Eigen/SparseCore>
#include <vector>

namespace orv {

constexpr Eigen::Index kAmgCoarsest = 500;

class AmgHierarchy {
 public:
  using Matrix = Eigen::SparseMatrix<double, Eigen::RowMajor>;

  void build(Matrix A);
  const Matrix& matrix() const { return levels_.front().A; }
  size_t numberOfLevels() const { return levels_.size(); }
  Eigen::Index levelSize(size_t level) const { return levels_[level].A.rows(); }

  // Work vectors of one cycle, per level.
  struct Workspace {
    std::vector<Eigen::VectorXd> x, b, r;
  };
  // x = one V-cycle applied to b.
  void cycle(const Eigen::VectorXd& b, Eigen::VectorXd& x, Workspace& w) const;

 private:
  struct Level {
    Matrix A, P, R;  // R = P^T; P and R are empty on the coarsest level
    Eigen::VectorXd invDiag;
  };
  std::vector<Level> levels_;
  Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>> coarse_;
};

class AmgPreconditioner {
 public:
  AmgPreconditioner() = default;
  void attach(const AmgHierarchy* hierarchy) { h_ = hierarchy; }

  template <typename M>
  AmgPreconditioner& analyzePattern(const M&) { return *this; }
  template <typename M>
  AmgPreconditioner& factorize(const M&) { return *this; }
  template <typename M>
  AmgPreconditioner& compute(const M&) { return *this; }
  Eigen::ComputationInfo info() { return Eigen::Success; }

  Eigen::VectorXd solve(const Eigen::VectorXd& b) const {
    Eigen::VectorXd x;
    h_->cycle(b, x, work_);
    return x;
  }

 private:
  const AmgHierarchy* h_ = nullptr;
  mutable AmgHierarchy::Workspace work_;
};

}  // namespace orv

#endif
