// The multigrid solver: its levels, the residual its solves promise on grids
// and on an irregular mesh, a pair solved as two lone solves, the same bits on
// any number of threads, and a failing member reaching the caller.
#include "host/amg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host/parallel.h"
#include "tests/support/trees.h"

using namespace orv;

namespace {

using Matrix = AmgHierarchy::Matrix;

// The Laplacian of a side x side grid graph whose outside neighbours are
// fixed (Dirichlet rows: degree 4 everywhere), with every `cut`-th row of
// links weakened, so that the matrix is not a plain stencil. `farLink` adds a
// link between the first and the last unknowns, a column far from its row.
Matrix gridLaplacian(int side, int cut = 0, bool farLink = false) {
  std::vector<Eigen::Triplet<double>> t;
  auto id = [side](int r, int c) { return r * side + c; };
  for (int r = 0; r < side; ++r)
    for (int c = 0; c < side; ++c) {
      t.push_back({id(r, c), id(r, c), 4.0});
      const int dr[2] = {0, 1}, dc[2] = {1, 0};
      for (int k = 0; k < 2; ++k) {
        int r2 = r + dr[k], c2 = c + dc[k];
        if (r2 >= side || c2 >= side) continue;
        double w = (cut && k == 1 && r % cut == 0) ? 0.01 : 1.0;
        t.push_back({id(r, c), id(r2, c2), -w});
        t.push_back({id(r2, c2), id(r, c), -w});
        t.push_back({id(r, c), id(r, c), w - 1.0});  // keep the row sum of the weakened link
        t.push_back({id(r2, c2), id(r2, c2), w - 1.0});
      }
    }
  if (farLink) {
    const int last = side * side - 1;
    t.push_back({0, last, -1.0});
    t.push_back({last, 0, -1.0});
    t.push_back({0, 0, 1.0});
    t.push_back({last, last, 1.0});
  }
  Matrix A(side * side, side * side);
  A.setFromTriplets(t.begin(), t.end());
  return A;
}

// The barycentric system of a random planar triangulation: a grid of
// (side + 2) x (side + 2) nodes whose every square is split by a random
// diagonal (degrees 2 to 8), its outer ring fixed, the unknowns numbered in
// a random order, so that neighbours lie all over the matrix.
Matrix triangulationLaplacian(int side, uint64_t seed) {
  testing_trees::Rng rng(seed);
  const int w = side + 2;
  std::vector<int> unknown(size_t(w) * size_t(w), -1);  // -1: fixed
  std::vector<int> order(size_t(side) * size_t(side));
  for (size_t k = 0; k < order.size(); ++k) order[k] = int(k);
  for (size_t k = order.size(); k > 1; --k) std::swap(order[k - 1], order[size_t(rng.next() % k)]);
  for (int r = 1; r <= side; ++r)
    for (int c = 1; c <= side; ++c) unknown[size_t(r * w + c)] = order[size_t((r - 1) * side + c - 1)];
  std::vector<Eigen::Triplet<double>> t;
  auto link = [&](int u, int v) {
    const int iu = unknown[size_t(u)], iv = unknown[size_t(v)];
    if (iu >= 0) t.push_back({iu, iu, 1.0});
    if (iv >= 0) t.push_back({iv, iv, 1.0});
    if (iu >= 0 && iv >= 0) t.push_back({iu, iv, -1.0}), t.push_back({iv, iu, -1.0});
  };
  for (int r = 0; r < w; ++r)
    for (int c = 0; c < w; ++c) {
      const int v = r * w + c;
      if (c + 1 < w) link(v, v + 1);
      if (r + 1 < w) link(v, v + w);
      if (c + 1 < w && r + 1 < w) rng.next() % 2 ? link(v, v + w + 1) : link(v + 1, v + w);
    }
  Matrix A(side * side, side * side);
  A.setFromTriplets(t.begin(), t.end());
  return A;
}

Eigen::VectorXd randomVector(Eigen::Index n, uint64_t seed) {
  testing_trees::Rng rng(seed);
  Eigen::VectorXd v(n);
  for (Eigen::Index i = 0; i < n; ++i) v[i] = rng.uniform() - 0.5;
  return v;
}

bool sameBits(const Eigen::VectorXd& u, const Eigen::VectorXd& v) {
  return u.size() == v.size() && std::memcmp(u.data(), v.data(), sizeof(double) * size_t(u.size())) == 0;
}

bool sameBits(const Matrix& a, const Matrix& b) {
  return a.rows() == b.rows() && a.cols() == b.cols() && a.nonZeros() == b.nonZeros() &&
         std::memcmp(a.outerIndexPtr(), b.outerIndexPtr(), sizeof(int) * size_t(a.rows() + 1)) == 0 &&
         std::memcmp(a.innerIndexPtr(), b.innerIndexPtr(), sizeof(int) * size_t(a.nonZeros())) == 0 &&
         std::memcmp(a.valuePtr(), b.valuePtr(), sizeof(double) * size_t(a.nonZeros())) == 0;
}

bool sameBits(const AmgHierarchy::Solve& s, const AmgHierarchy::Solve& t) {
  return s.iterations == t.iterations && std::memcmp(&s.error, &t.error, sizeof(double)) == 0;
}

struct System {
  std::string name;
  Matrix A;
};

// Grids whose values are integers or fractions, whose columns are all near
// their rows or not, and the irregular mesh.
std::vector<System> systems() {
  std::vector<System> s;
  s.push_back({"100 x 100 grid", gridLaplacian(100)});
  s.push_back({"90 x 90 grid with weak rows", gridLaplacian(90, 3)});
  s.push_back({"200 x 200 grid with a far link", gridLaplacian(200, 0, true)});
  s.push_back({"random triangulation", triangulationLaplacian(190, 11)});
  return s;
}

// Tests that set the pool's size give it back its default size.
class AmgThreads : public ::testing::Test {
 protected:
  void TearDown() override { setThreadCount(0); }
};

}  // namespace

TEST(Amg, LevelsShrinkDownToASmallSystem) {
  for (const System& s : systems()) {
    AmgHierarchy amg;
    amg.build(s.A);
    ASSERT_GT(amg.numberOfLevels(), 1u) << s.name;
    EXPECT_TRUE(sameBits(amg.levelMatrix(0), s.A)) << s.name;
    for (size_t l = 1; l < amg.numberOfLevels(); ++l)
      EXPECT_LT(amg.levelSize(l), amg.levelSize(l - 1)) << s.name;
    EXPECT_LE(amg.levelSize(amg.numberOfLevels() - 1), kAmgCoarsest) << s.name;
  }
}

// The hierarchy's prolongations and coarse systems against Eigen's sparse
// products of the defining formulas, P = T - omega D^-1 A T with omega =
// 4 / (3 rho), and P^T (A P): the same entries, each within a few roundings.
TEST(Amg, LevelsAreTheSmoothedProlongationAndTheGalerkinProduct) {
  // The 150 x 150 grids' products come in several parts, whose rows of A P
  // overlap, and their setup passes in several chunks of rows; the far link
  // leaves the finest level's columns whole.
  struct Case {
    int side, cut;
    bool farLink;
  } cases[] = {{70, 0, false}, {70, 3, false}, {70, 7, false}, {150, 3, false}, {150, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.side << " x " << c.side << " cut " << c.cut << " far " << c.farLink);
    AmgHierarchy amg;
    amg.build(gridLaplacian(c.side, c.cut, c.farLink));
    ASSERT_GT(amg.numberOfLevels(), 2u);
    for (size_t l = 0; l + 1 < amg.numberOfLevels(); ++l) {
      const Matrix& A = amg.levelMatrix(l);
      const Matrix& P = amg.prolongation(l);
      const Eigen::Index n = A.rows(), nc = P.cols();
      const Eigen::VectorXd invDiag = Eigen::VectorXd(A.diagonal()).cwiseInverse();
      std::vector<Eigen::Index> agg;
      ASSERT_EQ(AmgHierarchy::aggregate(A, agg), nc);
      Matrix T(n, nc);
      T.reserve(Eigen::VectorXi::Ones(n));
      for (Eigen::Index i = 0; i < n; ++i) T.insert(i, agg[size_t(i)]) = 1.0;
      T.makeCompressed();
      double rho = 0;
      for (Eigen::Index i = 0; i < n; ++i) rho = std::max(rho, A.row(i).cwiseAbs().sum() * invDiag[i]);
      const double omega = 4.0 / (3.0 * rho);
      Matrix DA = invDiag.asDiagonal() * A;
      Matrix refP = T - omega * Matrix(DA * T);
      Matrix R = refP.transpose();
      Matrix refAc = R * Matrix(A * refP);
      auto near = [](const Matrix& a, const Matrix& b) {
        if (a.rows() != b.rows() || a.cols() != b.cols() || a.nonZeros() != b.nonZeros()) return false;
        const double scale =
            Eigen::Map<const Eigen::VectorXd>(b.valuePtr(), b.nonZeros()).cwiseAbs().maxCoeff();
        for (Eigen::Index k = 0; k <= a.rows(); ++k)
          if (a.outerIndexPtr()[k] != b.outerIndexPtr()[k]) return false;
        for (Eigen::Index k = 0; k < a.nonZeros(); ++k)
          if (a.innerIndexPtr()[k] != b.innerIndexPtr()[k] ||
              std::fabs(a.valuePtr()[k] - b.valuePtr()[k]) > 1e-13 * scale)
            return false;
        return true;
      };
      EXPECT_TRUE(near(P, refP)) << "level " << l;
      EXPECT_TRUE(near(amg.levelMatrix(l + 1), refAc)) << "level " << l;
    }
  }
}

// A system small enough for one level is solved exactly: the first step
// reaches the residual of a few roundings.
TEST(Amg, SmallSystemsAreSolvedInOneStep) {
  AmgHierarchy amg;
  const Matrix A = gridLaplacian(20);  // 400 unknowns
  amg.build(A);
  ASSERT_EQ(amg.numberOfLevels(), 1u);
  const Eigen::VectorXd b = randomVector(400, 9);
  Eigen::VectorXd x = Eigen::VectorXd::Zero(400);
  const AmgHierarchy::Solve s = amg.solve(b, x, 1e-12, 1000);
  EXPECT_EQ(s.iterations, 0u);
  EXPECT_LT((b - A * x).norm(), 1e-12 * b.norm());
}

// From a random start, every system reaches the relative residual asked for
// (the one reported, and the true |b - A x| / |b| within a few roundings of
// it) in a few tens of iterations; the iteration bound stops a solve short;
// a zero right-hand side gives zero, and a start at the solution no step.
TEST(Amg, SolveReachesTheResidualItPromises) {
  for (const System& s : systems()) {
    AmgHierarchy amg;
    amg.build(s.A);
    const Eigen::Index n = s.A.rows();
    for (double tolerance : {1e-6, 1e-9}) {
      const Eigen::VectorXd b = randomVector(n, 1);
      Eigen::VectorXd x = randomVector(n, 2);
      const AmgHierarchy::Solve got = amg.solve(b, x, tolerance, 1000);
      const double trueError = (b - s.A * x).norm() / b.norm();
      EXPECT_LT(got.error, tolerance) << s.name;
      EXPECT_NEAR(trueError, got.error, 1e-12) << s.name;
      EXPECT_LE(got.iterations, 30u) << s.name << " " << tolerance;  // Jacobi-scaled: hundreds

      Eigen::VectorXd again = x;
      const AmgHierarchy::Solve none = amg.solve(b, again, tolerance, 1000);
      EXPECT_EQ(none.iterations, 0u) << s.name;
      EXPECT_TRUE(sameBits(again, x)) << s.name;

      Eigen::VectorXd shortX = randomVector(n, 2);
      const AmgHierarchy::Solve cut = amg.solve(b, shortX, tolerance, 3);
      EXPECT_EQ(cut.iterations, 3u) << s.name;
      EXPECT_GE(cut.error, tolerance) << s.name;
      EXPECT_NEAR((b - s.A * shortX).norm() / b.norm(), cut.error, 1e-12) << s.name;
    }
    Eigen::VectorXd x = randomVector(n, 3);
    const AmgHierarchy::Solve zero = amg.solve(Eigen::VectorXd::Zero(n), x, 1e-9, 1000);
    EXPECT_EQ(zero.iterations, 0u) << s.name;
    EXPECT_EQ(zero.error, 0.0) << s.name;
    EXPECT_TRUE(sameBits(x, Eigen::VectorXd::Zero(n))) << s.name;
  }
}

// Two systems solved at once on two threads give each lone solve's solution,
// iteration count and error to the bit: a system large enough that the
// threads share its products and one solved as two lone solves side by
// side, with pairs whose solves end apart (one with a zero right-hand side,
// one started at its solution, one cut short by the maximum of iterations)
// so that one goes on alone.
TEST(Amg, SolvePairIsTwoLoneSolvesToTheBit) {
  for (int side : {200, 100}) {  // 40,000 unknowns (shared products), 10,000 (none)
    AmgHierarchy amg;
    amg.build(gridLaplacian(side, 3));
    const Eigen::Index n = amg.levelSize(0);
    const Eigen::VectorXd b = randomVector(n, 1), c = randomVector(n, 2), zero = Eigen::VectorXd::Zero(n);
    Eigen::VectorXd solved = randomVector(n, 3);
    amg.solve(c, solved, 1e-9, 1000);
    struct Case {
      const Eigen::VectorXd *b, *c;
      Eigen::VectorXd startX, startY;
      unsigned maxIterations;
    };
    const Case cases[] = {
        {&b, &c, randomVector(n, 4), randomVector(n, 5), 1000},
        {&zero, &c, randomVector(n, 4), randomVector(n, 5), 1000},
        {&b, &c, randomVector(n, 4), solved, 1000},
        {&c, &b, randomVector(n, 6), randomVector(n, 7), 3},
    };
    for (size_t k = 0; k < std::size(cases); ++k) {
      const Case& t = cases[k];
      Eigen::VectorXd x = t.startX, y = t.startY, loneX = t.startX, loneY = t.startY;
      const auto [sx, sy] = amg.solvePair(*t.b, x, *t.c, y, 1e-9, t.maxIterations);
      const AmgHierarchy::Solve lx = amg.solve(*t.b, loneX, 1e-9, t.maxIterations);
      const AmgHierarchy::Solve ly = amg.solve(*t.c, loneY, 1e-9, t.maxIterations);
      EXPECT_TRUE(sameBits(x, loneX)) << side << " " << k;
      EXPECT_TRUE(sameBits(y, loneY)) << side << " " << k;
      EXPECT_TRUE(sameBits(sx, lx)) << side << " " << k;
      EXPECT_TRUE(sameBits(sy, ly)) << side << " " << k;
    }
  }
}

// The hierarchy (its products formed in parts on every thread) and the
// solves, lone and paired (sharing products, or solved apart when no worker
// is free; their vector steps and the cycle's products in chunks on the
// pool: the 380 x 380 grid has more than two), are the same bits on 1, 2 and
// 15 threads.
TEST_F(AmgThreads, ThreadCountChangesNoBit) {
  const Matrix systems[] = {gridLaplacian(200, 3), triangulationLaplacian(200, 5), gridLaplacian(380)};
  for (size_t k = 0; k < std::size(systems); ++k) {
    const Eigen::Index n = systems[k].rows();
    const Eigen::VectorXd b = randomVector(n, 1), c = randomVector(n, 2);
    std::vector<Matrix> levels;
    Eigen::VectorXd lone, pairX, pairY;
    AmgHierarchy::Solve loneSolve, pairSolves[2];
    for (unsigned threads : {1u, 2u, 15u}) {
      setThreadCount(threads);
      AmgHierarchy amg;
      amg.build(systems[k]);
      Eigen::VectorXd x = randomVector(n, 3), y = randomVector(n, 4), z = x;
      const AmgHierarchy::Solve s = amg.solve(b, z, 1e-9, 1000);
      const auto [sx, sy] = amg.solvePair(b, x, c, y, 1e-9, 1000);
      if (threads == 1) {
        for (size_t l = 0; l < amg.numberOfLevels(); ++l) levels.push_back(amg.levelMatrix(l));
        lone = z, pairX = x, pairY = y;
        loneSolve = s, pairSolves[0] = sx, pairSolves[1] = sy;
        continue;
      }
      ASSERT_EQ(amg.numberOfLevels(), levels.size()) << k << " " << threads;
      for (size_t l = 0; l < levels.size(); ++l)
        EXPECT_TRUE(sameBits(amg.levelMatrix(l), levels[l])) << k << " " << threads << " " << l;
      EXPECT_TRUE(sameBits(z, lone)) << k << " " << threads;
      EXPECT_TRUE(sameBits(x, pairX)) << k << " " << threads;
      EXPECT_TRUE(sameBits(y, pairY)) << k << " " << threads;
      EXPECT_TRUE(sameBits(s, loneSolve) && sameBits(sx, pairSolves[0]) && sameBits(sy, pairSolves[1]))
          << k << " " << threads;
    }
  }
}

// A vector of the wrong size fails its member as it sets up: the failure
// reaches the caller whichever member it is, whether the two share products
// (the other then leaves its meeting) or not, and the solver still works
// after it. A lone solve that fails leaves x as it was.
TEST_F(AmgThreads, AFailingMemberReachesTheCaller) {
  for (unsigned threads : {1u, 2u}) {
    setThreadCount(threads);
    for (int side : {200, 100}) {  // shared products, none
      AmgHierarchy amg;
      amg.build(gridLaplacian(side, 3));
      const Eigen::Index n = amg.levelSize(0);
      const Eigen::VectorXd b = randomVector(n, 1), shortB = randomVector(n - 1, 1);
      for (int failing : {0, 1}) {
        Eigen::VectorXd x = randomVector(n, 2), y = randomVector(n, 3);
        EXPECT_THROW(amg.solvePair(failing == 0 ? shortB : b, x, failing == 1 ? shortB : b, y, 1e-9, 1000),
                     std::invalid_argument)
            << threads << " " << side << " " << failing;
      }
      Eigen::VectorXd x = randomVector(n, 2), y = randomVector(n, 3);
      const Eigen::VectorXd start = x;
      EXPECT_THROW(amg.solve(shortB, x, 1e-9, 1000), std::invalid_argument);
      EXPECT_TRUE(sameBits(x, start));
      const auto [sx, sy] = amg.solvePair(b, x, b, y, 1e-9, 1000);
      EXPECT_LT(sx.error, 1e-9) << threads << " " << side;
      EXPECT_LT(sy.error, 1e-9) << threads << " " << side;
    }
  }
}
