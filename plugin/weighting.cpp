#include "plugin/weighting.h"

#include "host/leafcells.h"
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

void MapLayout::weightLeaves() {
  nodeToDelete.clear();
  if (!sizeM) return;
  // The range of the leaf weights as given, before the sums below: the
  // leaves keep their weights, so it is the range weightedLeafCount saw.
  double minS, maxS;
  leafWeightRange(graph, sizeM, minS, maxS);
  const LeafCellRule rule{weighting, discretisation, minCells};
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
    const long long k = dummyLeafCount(sizeM->getNodeValue(n), minS, maxS, rule);
    for (long long i = 0; i < k; ++i) {
      node d = tree->addNode();
      tree->addEdge(n, d);
      nodeToDelete.push_back(d);
      if (i > 0) ++nbleaves;
    }
  }
}

}  // namespace orv
