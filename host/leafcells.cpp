/*
 * Turns leaf weights into cell counts and sizes a map from them. One pass over the leaves finds
 * the weight range, a per-leaf rule maps a weight within that range to a count, and the functions
 * below sum those counts, search for the finest discretisation within a budget, or carry them up
 * the tree to estimate memory. No state is kept between calls, so each trial of the search scans
 * the graph anew.
 */
#include "host/leafcells.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <vector>

namespace orv {

bool parseLeafWeighting(const std::string& name, LeafWeighting& weighting) {
  if (name == "affine")
    weighting = LeafWeighting::Affine;
  else if (name == "proportional")
    weighting = LeafWeighting::Proportional;
  else
    return false;
  return true;
}

const char* leafWeightingName(LeafWeighting weighting) {
  return weighting == LeafWeighting::Affine ? "affine" : "proportional";
}

void leafWeightRange(const Graph* g, const DoubleProperty* weights, double& minS, double& maxS) {
  // Without a comparable leaf weight these inverted bounds remain; maxS is then negative, which
  // dummyLeafCount handles as "not above 0".
  minS = std::numeric_limits<double>::max();
  maxS = -minS;
  for (node n : g->nodes())
    if (g->outdeg(n) == 0) {
      const double w = weights->getNodeValue(n);
      // Two separate tests, as the first leaf must set both bounds; a NaN fails both.
      if (w < minS) minS = w;
      if (w > maxS) maxS = w;
    }
}

namespace {
// A count as promise 3 wants it: 0 unless a 32-bit signed integer.
long long checkedCount(double t, long long plus) {
  // Negated so that NaN fails too, and done before the cast, which is undefined for a double out
  // of range.
  if (!(t >= double(INT_MIN) && t <= double(INT_MAX))) return 0;
  const long long n = (long long)t + plus;
  return n > INT_MAX ? 0 : n;
}
}  // namespace

long long dummyLeafCount(double w, double minS, double maxS, const LeafCellRule& rule) {
  if (rule.weighting == LeafWeighting::Proportional && std::isfinite(w) && w >= 0) {
    const double ratio = maxS > 0 ? w / maxS : 0.0;
    const long long n = checkedCount(std::round(ratio * rule.discretisation), 0);
    return n < rule.minCells ? rule.minCells : n;
  }
  if (!(maxS > 0)) return 1;
  // With minS 10, maxS 40 and discretisation 100, weight 30 gives trunc(50) + 1 = 51 and the
  // heaviest leaf 76.
  return checkedCount(std::trunc(((w - minS) / maxS) * rule.discretisation), 1);
}

unsigned long long weightedLeafCount(const Graph* g, const DoubleProperty* weights,
                                     const LeafCellRule& rule) {
  unsigned long long total = 0;
  if (!weights) {
    for (node n : g->nodes()) total += g->outdeg(n) == 0;
    return total;
  }
  double minS, maxS;
  leafWeightRange(g, weights, minS, maxS);
  for (node n : g->nodes())
    if (g->outdeg(n) == 0) {
      const long long k = dummyLeafCount(weights->getNodeValue(n), minS, maxS, rule);
      total += k > 1 ? (unsigned long long)k : 1ull;
    }
  return total;
}

MapFootprint mapFootprint(const Graph* g, const DoubleProperty* weights, const LeafCellRule& rule) {
  constexpr double kNodesPerCell = 7, kBandNodesPerCell = 12, kBandNodes = 20, kBandExponent = 0.56;
  constexpr double kBytesPerNode = 650;
  constexpr double kBaseBytes = 64.0 * 1024 * 1024;
  MapFootprint f;
  double minS = 0, maxS = 0;
  if (weights) leafWeightRange(g, weights, minS, maxS);
  unsigned size = 0;
  // Ids may have gaps, so the arrays are sized by the greatest id, not the node count.
  for (node n : g->nodes()) size = std::max(size, n.id + 1);
  // Leaves first, then each node once its last child is done: children
  // before parents without a walk from the root.
  std::vector<double> cells(size, 0.0);
  std::vector<unsigned> pending(size, 0);
  std::vector<node> ready;
  for (node n : g->nodes()) {
    pending[n.id] = g->outdeg(n);
    if (pending[n.id] != 0) continue;
    // Without weights the plugin weighs every leaf 0, as its "size" fetch makes them.
    const long long k = dummyLeafCount(weights ? weights->getNodeValue(n) : 0.0, minS, maxS, rule);
    cells[n.id] = double(k > 1 ? k : 1);
    // A leaf that gets dummy leaves becomes a region of them, with a band.
    if (k < 1) cells[n.id] = -cells[n.id];
    ready.push_back(n);
  }
  while (!ready.empty()) {
    const node n = ready.back();
    ready.pop_back();
    const bool banded = cells[n.id] > 0;
    // The sign only marks a leaf without a band; the count is the magnitude. For c = 3 the band is
    // 12 * 3 = 36, while for c = 4 the power term, about 43.5, is below 48.
    const double c = std::abs(cells[n.id]);
    const double band =
        banded ? std::min(kBandNodesPerCell * c, kBandNodes * std::pow(c, kBandExponent)) : 0.0;
    if (g->outdeg(n) == 0) {
      f.cells += (unsigned long long)c;
      f.cellNodes += band;
    } else {
      f.bandNodes += band;
    }
    if (g->indeg(n) == 0) continue;
    const node p = g->inNeighbour(n);
    cells[p.id] += c;
    // The last child to finish releases its parent, whose sum is then complete.
    if (--pending[p.id] == 0) ready.push_back(p);
  }
  f.cellNodes += kNodesPerCell * double(f.cells);
  f.bytes = kBaseBytes + kBytesPerNode * (f.cellNodes + f.bandNodes);
  return f;
}

int largestDiscretisation(const Graph* g, const DoubleProperty* weights, const LeafCellRule& rule,
                          unsigned long long budget) {
  LeafCellRule trial = rule;
  int lo = 1, hi = rule.discretisation;  // the answer lies in [lo, hi]
  while (lo < hi) {
    // Rounds up so that the range always shrinks: with lo 1 and hi 2 it tries 2, where rounding
    // down would retry 1 forever.
    trial.discretisation = lo + (hi - lo + 1) / 2;
    if (weightedLeafCount(g, weights, trial) <= budget)
      lo = trial.discretisation;
    else
      hi = trial.discretisation - 1;
  }
  return lo;
}

}  // namespace orv
