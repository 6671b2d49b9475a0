// Tree families for tests and benchmarks, all deterministic (fixed seeds,
// our own generator, so every platform builds the same trees).
//
// Every builder returns a new root graph (caller deletes) that is a rooted
// tree, with a "viewLabel" per node ("n<id>") and, when weighted, a "size"
// double per leaf.
#ifndef TESSAREA_TESTS_TREES_H
#define TESSAREA_TESTS_TREES_H

#include <cstdint>
#include <string>

#include "host/dataset.h"
#include "host/graph.h"

namespace testing_trees {

// splitmix64: tiny, fast, identical everywhere.
class Rng {
 public:
  explicit Rng(uint64_t seed) : s_(seed) {}
  uint64_t next();
  // Uniform in [lo, hi].
  unsigned range(unsigned lo, unsigned hi) { return lo + unsigned(next() % (hi - lo + 1)); }
  double uniform() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
  double normal();  // standard normal (Box-Muller, one uniform pair per value)

 private:
  uint64_t s_;
};

// A tree with exactly `leaves` leaves: every internal node has 2..maxChildren
// children, depth at most maxDepth (below that, the remaining leaves hang
// from the last level). Weighted: lognormal leaf weights in "size".
orv::Graph* randomTree(unsigned leaves, uint64_t seed, bool weighted = false, unsigned maxChildren = 8,
                       unsigned maxDepth = 6);
// The scaling benchmark's trees, deeper and lopsided: 2..12 children per
// internal node, depth at most 8, each leaf beyond the first of each child
// going to child floor(u^1.5 k) (the first children get most), lognormal
// leaf weights exp(N(0, 1)) in "size".
orv::Graph* skewedTree(unsigned leaves, uint64_t seed);
orv::Graph* star(unsigned leaves);            // a root with `leaves` leaf children
orv::Graph* chain(unsigned nodes);            // a path of `nodes` nodes
orv::Graph* caterpillar(unsigned depth);      // a chain with one leaf at each step
orv::Graph* completeBinary(unsigned levels);  // 2^levels leaves
orv::Graph* singleNode();

// A nested JSON tree ({"name", "children": [...], "value"}) read as a graph:
// nodes in pre-order of the document, children in document order,
// "viewLabel" from "name" and "size" from "value". Throws on a file that
// does not parse.
orv::Graph* readNested(const std::string& path);

// The random maps every end-to-end check draws: a tree of randomTree(leaves,
// 900 + leaves, weighted) run with `discretisation` (0: the default).
struct MapCase {
  const char* name;
  unsigned leaves;
  bool weighted;
  int discretisation;
};
extern const MapCase kMapCases[7];
orv::Graph* build(const MapCase& c);
// The parameters of c's run.
orv::DataSet paramsOf(const MapCase& c);

// Runs the registered "Tessarea" algorithm on g. When `out` / `errText` are
// given, standard output / error of the run are captured into them.
bool runTessarea(orv::Graph* g, orv::DataSet* params = nullptr, std::string* out = nullptr,
                 std::string* errText = nullptr);

}  // namespace testing_trees

#endif
