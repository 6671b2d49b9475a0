// orvane-core algebraic multigrid: a smoothed-aggregation V-cycle used as the
// preconditioner of Eigen's conjugate gradient on graph-Laplacian systems
// (the barycentric embedding solves one of a million unknowns and more, where
// plain or Jacobi-scaled conjugate gradient needs thousands of iterations).
//
// Guarantees:
//  1. AmgHierarchy::build(A) takes a symmetric positive-definite row-major
//     sparse matrix with a positive diagonal and the columns of each row in
//     increasing order (as Eigen keeps them), such as a graph Laplacian with
//     some nodes fixed. Each level aggregates strongly connected unknowns
//     (-a_ij >= 0.08 sqrt(a_ii a_jj)), smooths the piecewise-constant
//     prolongation T with one damped Jacobi step, P = T - omega D^-1 A T, and
//     forms the coarse matrix P^T A P; coarsening stops at kAmgCoarsest
//     unknowns (or when it no longer shrinks the system), whose system is
//     solved exactly by LDL^T. Every entry of P and of P^T (A P) is the sum
//     that Eigen's sparse products form for the same expressions, term for
//     term in the same order (a product entry sums over the shared index in
//     increasing order, starting from its first term), so the hierarchy is
//     the same to the last bit; it is built directly because Eigen's
//     products take several times the time and memory (A P and P^T held at
//     once, transposed twice to sort them). Large products are formed in two
//     halves of their rows on two threads, each entry the same sum. A level
//     whose values are all 16-bit integers to the bit (a graph Laplacian)
//     also keeps them as such, and one whose columns all lie within 32,767
//     of their row keeps them as int16 offsets; the cycle and solve() read
//     those (fewer bytes, the same products).
//  2. AmgPreconditioner applies one V-cycle with zero start: a forward
//     Gauss-Seidel sweep before each coarse correction and a backward sweep
//     after it, which makes it a symmetric positive-definite approximation of
//     A^-1, as conjugate gradient requires. It plugs into
//     Eigen::ConjugateGradient<AmgHierarchy::Matrix, Eigen::Lower |
//     Eigen::Upper, AmgPreconditioner> after attach(); its compute() does
//     nothing. Several preconditioners (one per thread) may share a hierarchy;
//     each holds its own work vectors. AmgHierarchy::solve() is that
//     conjugate gradient's every step, without the solver's generic product.
//  3. No recursion: the cycle is a loop over the levels.
//  4. Cost: setup a few sparse products the size of A; one V-cycle about five
//     products with A. On planar meshes conjugate gradient then needs a few
//     tens of iterations whatever the size.
#ifndef ORV_AMG_H
#define ORV_AMG_H

#include <Eigen/SparseCholesky>
#include <Eigen/SparseCore>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

namespace orv {

constexpr Eigen::Index kAmgCoarsest = 500;

class AmgHierarchy {
 public:
  using Matrix = Eigen::SparseMatrix<double, Eigen::RowMajor>;

  // Builds the hierarchy of A. The rvalue form takes A's storage (Eigen's
  // sparse matrices have no move constructor: passing by value would copy).
  void build(const Matrix& A);
  void build(Matrix&& A);
  const Matrix& matrix() const { return levels_.front().A; }
  size_t numberOfLevels() const { return levels_.size(); }
  Eigen::Index levelSize(size_t level) const { return levels_[level].A.rows(); }
  // The aggregates build() forms on a level whose system is A: agg[i] is the
  // coarse unknown of unknown i; returns the number of aggregates.
  static Eigen::Index aggregate(const Matrix& A, std::vector<Eigen::Index>& agg);
  // The system of a level (0: the matrix given to build) and the
  // prolongation from the next coarser level (empty on the coarsest).
  const Matrix& levelMatrix(size_t level) const { return levels_[level].A; }
  const Matrix& prolongation(size_t level) const { return levels_[level].P; }

  // Work vectors of one cycle, per level.
  struct Workspace {
    std::vector<Eigen::VectorXd> x, b, r;  // r: b - A x of the levels whose rows two threads share
  };
  // One V-cycle applied to b; the result lives in w until its next cycle.
  const Eigen::VectorXd& cycle(const Eigen::VectorXd& b, Workspace& w) const;

  struct Solve {
    unsigned iterations = 0;
    double error = 0;  // the relative residual reached
  };
  // Solves A x = b by conjugate gradient preconditioned with one V-cycle,
  // starting from x and leaving the solution there: to the last bit the
  // steps, iteration count and error of Eigen::ConjugateGradient<Matrix,
  // Eigen::Lower | Eigen::Upper, AmgPreconditioner>::solveWithGuess with the
  // same tolerance and maximum of iterations, its products with A reading
  // the int16 values where the cycle does. Solves may run on several threads
  // at once; each holds its own vectors.
  Solve solve(const Eigen::VectorXd& b, Eigen::VectorXd& x, double tolerance, unsigned maxIterations) const;
  // Solves A x = b and A y = c at once on two threads, each solve solve()'s
  // to the last bit (steps, iterations, error): each thread runs the
  // Gauss-Seidel sweeps and vector steps of its own system, and on the
  // levels of 32,768 unknowns or more they share the row-independent
  // products (b - A x, the prolongation, A p), each taking half the rows for
  // both systems in one pass, every row's sum formed as a lone solve forms
  // it. When one solve is done, the other goes on with both threads' help.
  // Systems of fewer unknowns are two lone solves side by side. A failure
  // on either thread (the coarsest level's exact solve may allocate) stops
  // both and is thrown on to the caller.
  std::pair<Solve, Solve> solvePair(const Eigen::VectorXd& b, Eigen::VectorXd& x, const Eigen::VectorXd& c,
                                    Eigen::VectorXd& y, double tolerance, unsigned maxIterations) const;

 private:
  struct Level {
    Matrix A, P;  // P is empty on the coarsest level; restriction applies P^T
    Eigen::VectorXd invDiag;
    std::vector<int16_t> smallValues;  // A's values when all are small integers, else empty
    std::vector<int16_t> nearColumns;  // A's columns less the row when all fit, else empty
  };
  struct Lane;  // one right-hand side being solved
  class Crew;   // the threads of a solve
  // Sizes every work vector of the lane's cycles in a crew of `members`.
  void prepare(Lane& lane, unsigned members) const;
  // One V-cycle of each active lane, as run by crew member `member`, which
  // sweeps lane `member`.
  void cycle(Lane* lanes, Crew& crew, unsigned member) const;
  void conjugateGradient(Lane* lanes, Crew& crew, unsigned member, double tolerance, unsigned maxIterations) const;
  // Solves the `count` (1 or 2) lanes, one thread each.
  void solveLanes(Lane* lanes, unsigned count, double tolerance, unsigned maxIterations) const;

  std::deque<Level> levels_;  // a deque: growing it moves no level (a copy, for Eigen)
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

  // Valid until the next call.
  const Eigen::VectorXd& solve(const Eigen::VectorXd& b) const { return h_->cycle(b, work_); }

 private:
  const AmgHierarchy* h_ = nullptr;
  mutable AmgHierarchy::Workspace work_;
};

}  // namespace orv

#endif
