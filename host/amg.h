// orvane-core algebraic multigrid: conjugate gradient preconditioned with a
// smoothed-aggregation V-cycle, the solver of graph-Laplacian systems (the
// barycentric embedding solves one of a million unknowns and more, where
// plain or Jacobi-scaled conjugate gradient needs thousands of iterations).
//
// Guarantees:
//  1. AmgHierarchy::build(A) takes a symmetric positive-definite row-major
//     sparse matrix with a positive diagonal and the columns of each row in
//     increasing order (as Eigen keeps them), such as a graph Laplacian with
//     some nodes fixed. Each level aggregates strongly connected unknowns
//     (-a_ij >= 0.08 sqrt(a_ii a_jj)), smooths the piecewise-constant
//     prolongation T with one damped Jacobi step, P = T - omega D^-1 A T, and
//     forms the coarse matrix P^T (A P); coarsening stops at kAmgCoarsest
//     unknowns (or when it no longer shrinks the system), whose system is
//     solved exactly by LDL^T. The products are formed row by row rather
//     than with Eigen's sparse products, which take several times the time
//     and memory (A P and P^T held at once, transposed twice to sort them),
//     in parts of a fixed number of rows on every thread of the pool. A level whose
//     values are all 16-bit integers to the bit (a graph Laplacian) also
//     keeps them as such, and one whose columns all lie within 32,767 of
//     their row keeps them as int16 offsets; the cycle and the solves read
//     those (fewer bytes, the same values). A level with both keeps no other
//     copy of its values and columns (a graph Laplacian's finest level: 4
//     bytes an entry instead of 16).
//  2. The preconditioner is one V-cycle with zero start: a forward
//     Gauss-Seidel sweep before each coarse correction and a backward sweep
//     after it, which makes it a symmetric positive-definite approximation of
//     A^-1, as conjugate gradient requires.
//  3. solve() and solvePair() stop once the residual r = b - A x (updated
//     along the iterations) has |r| < tolerance |b|, or after maxIterations
//     preconditioned steps, and report the iterations and |r| / |b| reached.
//     A zero right-hand side gives x = 0 at once. solvePair counts the
//     first system's steps into `steps` (host/workmeter.h), when given, its
//     total revised after each step to the steps the residual's fall so far
//     says are left, and set to the steps taken at the end.
//  4. Deterministic: every sum of the setup and of a solve is formed in one
//     fixed order, so the hierarchy and each solution are the same to the
//     bit whatever the number of threads, and a system solved in a pair is
//     solved exactly as alone.
//  5. No recursion: the cycle is a loop over the levels.
//  6. Cost: setup a few sparse products the size of A; one V-cycle about five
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

class WorkPiece;

constexpr Eigen::Index kAmgCoarsest = 500;

class AmgHierarchy {
 public:
  using Matrix = Eigen::SparseMatrix<double, Eigen::RowMajor>;

  // Builds the hierarchy of A. The rvalue form takes A's storage (Eigen's
  // sparse matrices have no move constructor: passing by value would copy).
  void build(const Matrix& A);
  void build(Matrix&& A);
  size_t numberOfLevels() const { return levels_.size(); }
  Eigen::Index levelSize(size_t level) const { return levels_[level].rows; }
  // The aggregates build() forms on a level whose system is A: agg[i] is the
  // coarse unknown of unknown i; returns the number of aggregates.
  static Eigen::Index aggregate(const Matrix& A, std::vector<Eigen::Index>& agg);
  // The system of a level (0: the matrix given to build), a copy (a level
  // may keep only its compact forms, promise 1), and the prolongation from
  // the next coarser level (empty on the coarsest).
  Matrix levelMatrix(size_t level) const;
  const Matrix& prolongation(size_t level) const { return levels_[level].P; }

  struct Solve {
    unsigned iterations = 0;
    double error = 0;  // the relative residual reached
  };
  // Solves A x = b by conjugate gradient preconditioned with one V-cycle,
  // starting from x and leaving the solution there. Throws
  // std::invalid_argument, x untouched, unless b and x have A's size. Solves
  // may run on several threads at once; each holds its own vectors.
  Solve solve(const Eigen::VectorXd& b, Eigen::VectorXd& x, double tolerance, unsigned maxIterations) const;
  // Solves A x = b and A y = c at once on two threads, each to solve()'s
  // bits (steps, iterations, error): each thread runs the Gauss-Seidel
  // sweeps and vector steps of its own system, and on the levels of 32,768
  // unknowns or more they share the row-independent products (b - A x, the
  // prolongation, A p), each taking half the rows for both systems in one
  // pass, every row's sum formed as a lone solve forms it. When one solve is
  // done, the other goes on with both threads' help. Systems of fewer
  // unknowns are two lone solves side by side. A failure on either thread (a
  // vector of the wrong size; the coarsest level's exact solve may allocate)
  // stops both and is thrown on to the caller.
  std::pair<Solve, Solve> solvePair(const Eigen::VectorXd& b, Eigen::VectorXd& x, const Eigen::VectorXd& c,
                                    Eigen::VectorXd& y, double tolerance, unsigned maxIterations,
                                    const WorkPiece* steps = nullptr) const;

 private:
  struct Level {
    // A is empty once both compact forms are made: `outer` then holds its
    // row starts, `cols` its columns.
    Matrix A, P;  // P is empty on the coarsest level; restriction applies P^T
    Eigen::Index rows = 0, cols = 0;
    std::vector<int> outer;
    Eigen::VectorXd invDiag;
    std::vector<int16_t> smallValues;  // A's values when all are small integers, else empty
    std::vector<int16_t> nearColumns;  // A's columns less the row when all fit, else empty
    // Calls f with the level's entries as the sweeps read them.
    template <typename F>
    void withEntries(F&& f) const;
  };
  // Work vectors of one cycle, per level.
  struct Workspace {
    std::vector<Eigen::VectorXd> x, b, r;  // r: b - A x of the levels whose rows two threads share
  };
  struct Lane;  // one right-hand side being solved
  class Crew;   // the threads of a solve
  // Sizes every work vector of the lane's cycles in a crew of `members`.
  void prepare(Lane& lane, unsigned members) const;
  // One V-cycle of each active lane, as run by crew member `member`, which
  // sweeps lane `member`.
  void cycle(Lane* lanes, Crew& crew, unsigned member) const;
  void conjugateGradient(Lane* lanes, Crew& crew, unsigned member, double tolerance,
                         unsigned maxIterations) const;
  // Solves the `count` (1 or 2) lanes, one thread each.
  void solveLanes(Lane* lanes, unsigned count, double tolerance, unsigned maxIterations) const;

  std::deque<Level> levels_;  // a deque: growing it moves no level (a copy, for Eigen)
  Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>> coarse_;
};

}  // namespace orv

#endif
