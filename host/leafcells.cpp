#include "host/leafcells.h"

#include <climits>
#include <cmath>
#include <limits>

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
  minS = std::numeric_limits<double>::max();
  maxS = -minS;
  for (node n : g->nodes())
    if (g->outdeg(n) == 0) {
      const double w = weights->getNodeValue(n);
      if (w < minS) minS = w;
      if (w > maxS) maxS = w;
    }
}

namespace {
// A count as promise 3 wants it: 0 unless a 32-bit signed integer.
long long checkedCount(double t, long long plus) {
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

int largestDiscretisation(const Graph* g, const DoubleProperty* weights, const LeafCellRule& rule,
                          unsigned long long budget) {
  LeafCellRule trial = rule;
  int lo = 1, hi = rule.discretisation;  // the answer lies in [lo, hi]
  while (lo < hi) {
    trial.discretisation = lo + (hi - lo + 1) / 2;
    if (weightedLeafCount(g, weights, trial) <= budget)
      lo = trial.discretisation;
    else
      hi = trial.discretisation - 1;
  }
  return lo;
}

}  // namespace orv
