#include "plugin/weighting.h"

#include <climits>
#include <cmath>
#include <limits>

#include "plugin/maplayout.h"
#include "plugin/postorder.h"

namespace orv {

void updateSize(Graph* tree, node n, DoubleProperty* sizes) {
  forEachPostOrder(tree, n, [&](node v, const node* first, const node* last) {
    if (first == last) return;
    double sum = 0;
    for (const node* c = first; c != last; ++c) sum += sizes->getNodeValue(*c);
    sizes->setNodeValue(v, sum);
  });
}

namespace {
// The number of dummy leaves for a leaf of weight w, where minS and maxS are
// the least and greatest leaf weights. The divisor is maxS itself, not the
// range. A count that is not a number or not a 32-bit signed integer is 0:
// the leaf then stays a leaf.
long long dummyCount(double w, double minS, double maxS, int discretisation) {
  if (!(maxS > 0)) return 1;
  double t = std::trunc(((w - minS) / maxS) * discretisation);
  if (!(t >= double(INT_MIN) && t <= double(INT_MAX))) return 0;
  long long n = (long long)t + 1;
  return n > INT_MAX ? 0 : n;
}

// The least and greatest weight among the leaves (outdegree 0) of g.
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
}  // namespace

unsigned long long MapLayout::weightedLeafCount(const DoubleProperty* weights) const {
  unsigned long long total = nbleaves;
  if (!weights) return total;
  double minS, maxS;
  leafWeightRange(graph, weights, minS, maxS);
  for (node n : graph->nodes())
    if (graph->outdeg(n) == 0) {
      const long long k = dummyCount(weights->getNodeValue(n), minS, maxS, discretisation);
      if (k > 1) total += (unsigned long long)(k - 1);
    }
  return total;
}

void MapLayout::weightLeaves() {
  nodeToDelete.clear();
  if (!sizeM) return;
  // The range of the leaf weights as given, before the sums below: the
  // leaves keep their weights, so it is the range weightedLeafCount saw.
  double minS, maxS;
  leafWeightRange(graph, sizeM, minS, maxS);
  updateSize(tree, start, sizeM);
  auto* label = graph->getProperty<StringProperty>("viewLabel");
  auto* leafLabel = graph->getProperty<StringProperty>("viewLabelPolygon");
  auto* borderLabel = graph->getProperty<StringProperty>("borderLabels");
  const std::vector<node> snapshot = tree->nodes();  // the dummy leaves are not visited
  for (node n : snapshot) {
    if (tree->outdeg(n) > 0) {
      borderLabel->setNodeValue(n, label->getNodeValue(n));
      continue;
    }
    leafLabel->setNodeValue(n, label->getNodeValue(n));
    long long k = dummyCount(sizeM->getNodeValue(n), minS, maxS, discretisation);
    for (long long i = 0; i < k; ++i) {
      node d = tree->addNode();
      tree->addEdge(n, d);
      nodeToDelete.push_back(d);
      if (i > 0) ++nbleaves;
    }
  }
}

}  // namespace orv
