// Plain C entry points for host programs that load this library with dlopen
// and do not link against it (the tessarea command): they find these with
// dlsym and reach the library's auxiliary algorithms through them.
//
// tessarea_order_tree(graph, tries, costBefore, costAfter, log)
//   `graph` holds a rooted tree (edges parent to child, edge "weight" 0)
//   plus link edges (edge "weight" > 0). Builds the curve oracle for the
//   tree's leaf count (the least order, at least 3, whose 7^order points
//   cover the leaves) and runs TreeOrdering with `tries` tries per layer.
//   Returns the "tree" subgraph whose nodes list their children in the new
//   order, and the link cost before and after; null (reason on the notes
//   stream of `log`) when the input lies outside TreeOrdering's limits. The
//   ordering's texts go to `log`. The caller seeds rand().
//
// tessarea_depth_colouring(graph, tree, root, rootColour, log)
//   Writes "viewColor" (and the depth as the z of "viewLayout") of `graph`
//   by MapLayout::dfsColoring from `root` of `tree`, with the whole
//   twelve-colour palette; its notes go to `log`.
#include <cmath>
#include <vector>

#include "oracle/oracle.h"
#include "ordering/treeordering.h"
#include "plugin/maplayout.h"

extern "C" {

orv::Graph* tessarea_order_tree(orv::Graph* graph, unsigned tries, double* costBefore, double* costAfter,
                                const orv::StageLog* log) {
  orv::DoubleProperty* weight = graph->getProperty<orv::DoubleProperty>("weight");
  unsigned leaves = 0;
  for (orv::node n : graph->nodes()) {
    bool leaf = true;
    graph->forEachInOutEdge(n, [&](orv::edge e) {
      if (graph->source(e) == n && (!weight || weight->getEdgeValue(e) == 0)) leaf = false;
    });
    leaves += leaf;
  }
  unsigned order = 3;
  while (std::pow(7.0, double(order)) < double(leaves)) ++order;
  std::vector<orv::Vec2f> oracle;
  orv::GosperCurve::createCurve(order, oracle);
  orv::TreeOrdering ordering(graph, oracle, *log);
  if (!ordering.inputError().empty()) return ordering.orderTree(tries);
  ordering.initOrder();
  *costBefore = ordering.orderCost();
  orv::Graph* tree = ordering.orderTree(tries);
  ordering.initOrder();
  *costAfter = ordering.orderCost();
  return tree;
}

void tessarea_depth_colouring(orv::Graph* graph, orv::Graph* tree, unsigned root,
                              const orv::Color* rootColour, const orv::StageLog* log) {
  orv::AlgorithmContext context(graph, nullptr, nullptr);
  context.log = *log;
  orv::MapLayout layout(&context);
  layout.dfsColoring(tree, orv::node(root), *rootColour, std::vector<orv::Color>(12), 0.0);
}
}
