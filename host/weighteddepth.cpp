#include "host/weighteddepth.h"

#include <algorithm>
#include <vector>

#include "host/plugin.h"

namespace orv {

bool weightedDepth(const Graph* g, DoubleProperty* depth) {
  const DoubleProperty* dist = dynamic_cast<const DoubleProperty*>(g->getProperty("dist"));
  // Kahn's order from the sinks upwards: a node is done once every child is.
  std::vector<unsigned> pendingChildren(g->nodeCapacity(), 0);
  std::vector<double> height(g->nodeCapacity(), 0.0);
  std::vector<node> ready;
  for (node n : g->nodes()) {
    pendingChildren[n.id] = g->outdeg(n);
    if (pendingChildren[n.id] == 0) ready.push_back(n);
  }
  size_t done = 0;
  while (!ready.empty()) {
    node n = ready.back();
    ready.pop_back();
    ++done;
    g->forEachInOutEdge(n, [&](edge e) {
      node parent = g->source(e);
      if (g->target(e) != n || parent == n) return;
      double w = dist ? dist->getEdgeValue(e) : 1.0;
      height[parent.id] = std::max(height[parent.id], height[n.id] + w);
      if (--pendingChildren[parent.id] == 0) ready.push_back(parent);
    });
  }
  if (done != g->numberOfNodes()) return false;
  for (node n : g->nodes()) depth->setNodeValue(n, height[n.id]);
  return true;
}

namespace {

class WeightedDepth : public CorePropertyAlgorithm {
 public:
  using CorePropertyAlgorithm::CorePropertyAlgorithm;
  std::string category() const override { return "Double"; }
  std::string name() const override { return "Weighted Depth"; }
  std::string info() const override {
    return "For every node, the greatest sum of the edge property \"dist\" (else 1 per edge) along a "
           "downward path to a leaf.";
  }
  const char* resultTypename() const override { return "double"; }
  bool run() override {
    if (weightedDepth(graph, static_cast<DoubleProperty*>(result))) return true;
    if (errorMessage) *errorMessage = "the graph has a directed cycle";
    return false;
  }
};

PluginRegistration<WeightedDepth> registration;

}  // namespace

}  // namespace orv
