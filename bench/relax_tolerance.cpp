// How far the grid relaxation lands from its tight solution when its solver
// stops earlier: runs the pipeline on a tree, takes the grid as the
// relaxation receives it, solves it once to a relative residual of 1e-12 (the
// reference) and once at each tolerance below, and prints per tolerance the
// iterations, the solve's time and the largest distance of a grid node from
// its reference position over the diagonal of the reference's bounding box;
// then the iterations at the default tolerance from the grid's positions
// and from a cold start (every moved node at the centre of the map).
//
//   relax_tolerance                      the golden maps (the atlas, the random
//                                        tree of 3,000 leaves), random trees of
//                                        5,000 and 100,000 leaves
//   relax_tolerance atlas 3000 5k 100k   the named cases
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "host/barycenter.h"
#include "host/property.h"
#include "plugin/maplayout.h"
#include "tests/support/flush_tap.h"
#include "tests/support/trees.h"

#ifndef TESSAREA_SOURCE_DIR
#define TESSAREA_SOURCE_DIR "."
#endif

namespace {

using Clock = std::chrono::steady_clock;

struct Case {
  const char* name;
  orv::Graph* (*build)();
};

const Case kCases[] = {
    {"atlas", [] { return testing_trees::readNested(TESSAREA_SOURCE_DIR "/tests/data/golden/atlas.json"); }},
    {"3000", [] { return testing_trees::randomTree(3000, 2026, false); }},
    {"5k", [] { return testing_trees::randomTree(5000, 2025); }},
    {"100k", [] { return testing_trees::randomTree(100000, 2026); }},
};

constexpr double kReference = 1e-12;
constexpr double kTolerances[] = {1e-9, 1e-8, 1e-7, 1e-6, 1e-5, 1e-4};

void measure(const Case& c) {
  std::unique_ptr<orv::Graph> g(c.build());
  bool done = false;
  FlushTap out([&](const std::string& text) {
    if (done || text != "barycenter layout : ") return;
    done = true;
    orv::Graph* grid = g->subGraphs()[1];
    auto* l = g->getLocalProperty<orv::LayoutProperty>("viewLayout");
    auto solve = [&](double tolerance, orv::LayoutProperty& into, orv::BarycenterReport& rep) {
      for (orv::node n : grid->nodes()) into.setNodeValue(n, l->getNodeValue(n));
      const Clock::time_point t0 = Clock::now();
      orv::barycentricEmbedding(grid, &into, &rep, tolerance);
      return std::chrono::duration<double>(Clock::now() - t0).count();
    };
    orv::LayoutProperty reference(g.get()), loose(g.get());
    orv::BarycenterReport rep;
    solve(kReference, reference, rep);
    float lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
    for (orv::node n : grid->nodes()) {
      const orv::Coord p = reference.getNodeValue(n);
      lo[0] = std::min(lo[0], p.x), lo[1] = std::min(lo[1], p.y);
      hi[0] = std::max(hi[0], p.x), hi[1] = std::max(hi[1], p.y);
    }
    const double diagonal = std::hypot(double(hi[0]) - lo[0], double(hi[1]) - lo[1]);
    std::printf("%s: %u grid nodes, %u moved, reference %u iterations\n", c.name, grid->numberOfNodes(),
                rep.moved, rep.iterations);
    std::printf("  %-9s %10s %9s %13s\n", "tolerance", "iterations", "solve_s", "max_dist/diag");
    for (double tolerance : kTolerances) {
      const double time = solve(tolerance, loose, rep);
      double worst = 0;
      for (orv::node n : grid->nodes()) {
        const orv::Coord p = reference.getNodeValue(n), q = loose.getNodeValue(n);
        worst = std::max(worst, std::hypot(double(p.x) - q.x, double(p.y) - q.y));
      }
      std::printf("  %-9.0e %10u %9.3f %13.3e\n", tolerance, rep.iterations, time, worst / diagonal);
      std::fflush(stdout);
    }
    // How much the warm start (the grid's own positions) saves: the same
    // solve with every moved node starting at the centre of the map.
    for (orv::node n : grid->nodes()) loose.setNodeValue(n, l->getNodeValue(n));
    const orv::Coord centre((lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, 0);
    for (orv::node n : grid->nodes())
      if (reference.getNodeValue(n) != l->getNodeValue(n)) loose.setNodeValue(n, centre);
    orv::barycentricEmbedding(grid, &loose, &rep);
    const unsigned cold = rep.iterations;
    solve(orv::kBarycenterTolerance, loose, rep);
    std::printf("  at %.0e: %u iterations from the grid's positions, %u from the centre\n",
                orv::kBarycenterTolerance, rep.iterations, cold);
  });
  // The pipeline's own progress text is not shown.
  FlushTap quiet([](const std::string&) {});
  std::streambuf* oldOut = std::cout.rdbuf(&out);
  std::streambuf* oldErr = std::cerr.rdbuf(&quiet);
  orv::AlgorithmContext ctx(g.get(), nullptr, nullptr);
  orv::MapLayout(&ctx).run();
  std::cout.rdbuf(oldOut);
  std::cerr.rdbuf(oldErr);
}

}  // namespace

int main(int argc, char** argv) {
  for (const Case& c : kCases) {
    bool wanted = argc == 1;
    for (int i = 1; i < argc; ++i) wanted = wanted || std::strcmp(argv[i], c.name) == 0;
    if (wanted) measure(c);
  }
  return 0;
}
