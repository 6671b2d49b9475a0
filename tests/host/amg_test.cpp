// The multigrid preconditioner: symmetric, positive, and effective.
#include "host/amg.h"

#include <gtest/gtest.h>

#include <Eigen/IterativeLinearSolvers>
#include <cmath>
#include <cstring>
#include <vector>

#include "tests/support/trees.h"

using namespace orv;

namespace {

// The Laplacian of a side x side grid graph whose outside neighbours are
// fixed (Dirichlet rows: degree 4 everywhere), with every `cut`-th row of
// links weakened, so that the matrix is not a plain stencil.
AmgHierarchy::Matrix gridLaplacian(int side, int cut = 0) {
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
  AmgHierarchy::Matrix A(side * side, side * side);
  A.setFromTriplets(t.begin(), t.end());
  return A;
}

Eigen::VectorXd randomVector(Eigen::Index n, uint64_t seed) {
  testing_trees::Rng rng(seed);
  Eigen::VectorXd v(n);
  for (Eigen::Index i = 0; i < n; ++i) v[i] = rng.uniform() - 0.5;
  return v;
}

}  // namespace

TEST(Amg, CycleIsASymmetricPositiveOperator) {
  for (int cut : {0, 3}) {
    AmgHierarchy amg;
    amg.build(gridLaplacian(60, cut));
    ASSERT_GT(amg.numberOfLevels(), 1u);
    for (size_t l = 1; l < amg.numberOfLevels(); ++l) EXPECT_LT(amg.levelSize(l), amg.levelSize(l - 1));
    EXPECT_LE(amg.levelSize(amg.numberOfLevels() - 1), kAmgCoarsest);
    AmgPreconditioner M;
    M.attach(&amg);
    for (uint64_t s = 1; s <= 5; ++s) {
      Eigen::VectorXd a = randomVector(3600, s), b = randomVector(3600, s + 100);
      Eigen::VectorXd Ma = M.solve(a), Mb = M.solve(b);
      EXPECT_NEAR(Ma.dot(b), a.dot(Mb), 1e-10 * Ma.norm() * b.norm()) << cut;
      EXPECT_GT(Ma.dot(a), 0.0);
    }
  }
}

// The hierarchy's prolongations and coarse systems, bit for bit, against
// Eigen's own sparse products of the defining formulas: P = T - omega D^-1 A T
// with omega = 4 / (3 rho), and P^T (A P).
TEST(Amg, LevelsEqualEigensProductsToTheBit) {
  for (int cut : {0, 3, 7}) {
    AmgHierarchy amg;
    amg.build(gridLaplacian(70, cut));
    ASSERT_GT(amg.numberOfLevels(), 2u);
    for (size_t l = 0; l + 1 < amg.numberOfLevels(); ++l) {
      const AmgHierarchy::Matrix& A = amg.levelMatrix(l);
      const AmgHierarchy::Matrix& P = amg.prolongation(l);
      const Eigen::Index n = A.rows(), nc = P.cols();
      const Eigen::VectorXd invDiag = Eigen::VectorXd(A.diagonal()).cwiseInverse();
      std::vector<Eigen::Index> agg;
      ASSERT_EQ(AmgHierarchy::aggregate(A, agg), nc);
      AmgHierarchy::Matrix T(n, nc);
      T.reserve(Eigen::VectorXi::Ones(n));
      for (Eigen::Index i = 0; i < n; ++i) T.insert(i, agg[size_t(i)]) = 1.0;
      T.makeCompressed();
      double rho = 0;
      for (Eigen::Index i = 0; i < n; ++i) {
        double s = 0;
        for (AmgHierarchy::Matrix::InnerIterator it(A, i); it; ++it) s += std::fabs(it.value());
        rho = std::max(rho, s * invDiag[i]);
      }
      const double omega = 4.0 / (3.0 * rho);
      AmgHierarchy::Matrix DA = invDiag.asDiagonal() * A;
      AmgHierarchy::Matrix refP = T - omega * AmgHierarchy::Matrix(DA * T);
      AmgHierarchy::Matrix R = refP.transpose();
      AmgHierarchy::Matrix refAc = R * AmgHierarchy::Matrix(A * refP);
      auto sameBits = [](const AmgHierarchy::Matrix& a, const AmgHierarchy::Matrix& b) {
        if (a.rows() != b.rows() || a.cols() != b.cols() || a.nonZeros() != b.nonZeros()) return false;
        for (Eigen::Index k = 0; k <= a.rows(); ++k)
          if (a.outerIndexPtr()[k] != b.outerIndexPtr()[k]) return false;
        for (Eigen::Index k = 0; k < a.nonZeros(); ++k)
          if (a.innerIndexPtr()[k] != b.innerIndexPtr()[k] ||
              std::memcmp(&a.valuePtr()[k], &b.valuePtr()[k], sizeof(double)) != 0)
            return false;
        return true;
      };
      EXPECT_TRUE(sameBits(P, refP)) << "cut " << cut << " level " << l;
      EXPECT_TRUE(sameBits(amg.levelMatrix(l + 1), refAc)) << "cut " << cut << " level " << l;
    }
  }
}

TEST(Amg, SmallSystemsAreSolvedExactly) {
  AmgHierarchy amg;
  AmgHierarchy::Matrix A = gridLaplacian(20);  // 400 unknowns: one level
  amg.build(A);
  EXPECT_EQ(amg.numberOfLevels(), 1u);
  AmgPreconditioner M;
  M.attach(&amg);
  Eigen::VectorXd b = randomVector(400, 9);
  EXPECT_LT((A * M.solve(b) - b).norm(), 1e-12 * b.norm());
}

TEST(Amg, ConjugateGradientNeedsFewIterationsAtAnySize) {
  for (int side : {50, 200}) {
    AmgHierarchy amg;
    amg.build(gridLaplacian(side, 5));
    Eigen::ConjugateGradient<AmgHierarchy::Matrix, Eigen::Lower | Eigen::Upper, AmgPreconditioner> cg;
    cg.setTolerance(1e-10);
    cg.preconditioner().attach(&amg);
    cg.compute(amg.matrix());
    Eigen::VectorXd b = randomVector(side * side, 3);
    Eigen::VectorXd x = cg.solve(b);
    EXPECT_EQ(cg.info(), Eigen::Success);
    EXPECT_LT((amg.matrix() * x - b).norm(), 1e-9 * b.norm());
    EXPECT_LT(cg.iterations(), 40) << side;  // unpreconditioned: hundreds
  }
}

// The hierarchy's own conjugate gradient takes Eigen's steps to the bit: same
// solution, iteration count and error, with integer (int16) and fractional
// matrix values, columns near their rows and one far from it (a link between
// the first and last unknowns of a 200 x 200 grid), a warm start, and a zero
// right-hand side.
TEST(Amg, SolveIsEigensConjugateGradientToTheBit) {
  struct Case {
    int side, cut;
    bool farLink;
  };
  for (const Case& c : {Case{90, 0, false}, Case{90, 3, false}, Case{200, 0, true}}) {
    AmgHierarchy::Matrix A = gridLaplacian(c.side, c.cut);
    if (c.farLink) {
      const int last = c.side * c.side - 1;
      A.coeffRef(0, last) = -1.0;
      A.coeffRef(last, 0) = -1.0;
      A.coeffRef(0, 0) += 1.0;
      A.coeffRef(last, last) += 1.0;
      A.makeCompressed();
    }
    AmgHierarchy amg;
    amg.build(A);
    const Eigen::Index n = amg.levelSize(0);
    for (uint64_t s : {0, 1, 2}) {
      const Eigen::VectorXd b = s == 0 ? Eigen::VectorXd::Zero(n) : randomVector(n, s);
      const Eigen::VectorXd start = randomVector(n, s + 50);
      Eigen::ConjugateGradient<AmgHierarchy::Matrix, Eigen::Lower | Eigen::Upper, AmgPreconditioner> cg;
      cg.setTolerance(1e-9);
      cg.setMaxIterations(1000);
      cg.preconditioner().attach(&amg);
      cg.compute(amg.matrix());
      const Eigen::VectorXd expected = cg.solveWithGuess(b, start);
      Eigen::VectorXd x = start;
      const AmgHierarchy::Solve got = amg.solve(b, x, 1e-9, 1000);
      const double error = cg.error();
      EXPECT_EQ(got.iterations, unsigned(cg.iterations())) << c.side << " " << c.cut << " " << s;
      EXPECT_EQ(std::memcmp(&got.error, &error, sizeof(double)), 0) << c.side << " " << c.cut << " " << s;
      EXPECT_EQ(std::memcmp(x.data(), expected.data(), sizeof(double) * size_t(n)), 0)
          << c.side << " " << c.cut << " " << s;
    }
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
    auto same = [](const Eigen::VectorXd& u, const Eigen::VectorXd& v) {
      return u.size() == v.size() && std::memcmp(u.data(), v.data(), sizeof(double) * size_t(u.size())) == 0;
    };
    for (size_t k = 0; k < std::size(cases); ++k) {
      const Case& t = cases[k];
      Eigen::VectorXd x = t.startX, y = t.startY, loneX = t.startX, loneY = t.startY;
      const auto [sx, sy] = amg.solvePair(*t.b, x, *t.c, y, 1e-9, t.maxIterations);
      const AmgHierarchy::Solve lx = amg.solve(*t.b, loneX, 1e-9, t.maxIterations);
      const AmgHierarchy::Solve ly = amg.solve(*t.c, loneY, 1e-9, t.maxIterations);
      EXPECT_TRUE(same(x, loneX)) << side << " " << k;
      EXPECT_TRUE(same(y, loneY)) << side << " " << k;
      EXPECT_EQ(sx.iterations, lx.iterations) << side << " " << k;
      EXPECT_EQ(sy.iterations, ly.iterations) << side << " " << k;
      EXPECT_EQ(std::memcmp(&sx.error, &lx.error, sizeof(double)), 0) << side << " " << k;
      EXPECT_EQ(std::memcmp(&sy.error, &ly.error, sizeof(double)), 0) << side << " " << k;
    }
  }
}
