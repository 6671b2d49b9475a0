/*
 * Reorders the children of a rooted tree so that the weighted distance between linked nodes,
 * measured between oracle points, goes down. Construction splits the input into the tree and its
 * links, checks them and groups the nodes by depth; orderTree then goes through the layers,
 * proposes child orders and measures them. The edge order held in tree is the real state and the
 * positions are derived from it, so a change to it needs initOrder or renumber before the next
 * orderCost. topology keeps the last accepted edge order, which a rejected try goes back to.
 */
#include "ordering/treeordering.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <utility>

#include "host/graphtests.h"
#include "host/property.h"

namespace orv {

node getFather(const Graph* g, node n) { return g->inNeighbour(n, 1); }

namespace {
// `cost` as a layer line shows it (promise 7): a conversion of a double
// beyond the integer's range would be undefined.
long long shownCost(double cost) {
  // 2^63 is exact as a double while the largest long long, 2^63 - 1, is not; hence the >= below,
  // as 2^63 itself no longer fits.
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  if (std::isnan(cost)) return 0;
  if (cost >= kLimit) return std::numeric_limits<long long>::max();
  if (cost <= -kLimit) return std::numeric_limits<long long>::min();
  return (long long)cost;
}
}  // namespace

TreeOrdering::TreeOrdering(Graph* graph, std::vector<Vec2f>& oracle, const StageLog& log)
    : rootNode(), graph(graph), orderList(graph->nodes()), oracle(oracle), log_(log) {
  topology.resize(graph->numberOfNodes());
  tree = graph->cloneSubgraph("tree");
  weight_ = graph->getProperty<DoubleProperty>("weight");
  depth_ = graph->rootGraph()->getLocalProperty<DoubleProperty>("depth");
  count_ = graph->getLocalProperty<DoubleProperty>("count");
  if (weight_) {
    for (edge e : graph->edges())
      if (weight_->getEdgeValue(e) != 0) {
        linkEdges.push_back(e);
        links_.push_back({graph->source(e), graph->target(e), weight_->getEdgeValue(e)});
        tree->delEdge(e);
      }
  }
  // Must follow the removal of the links, since the tree test may see only weight-0 edges. On an
  // error layers stays empty and orderTree returns null.
  inputError_ = checkInput();
  if (!inputError_.empty()) return;

  const size_t ids = graph->numberOfNodes();
  order.reserve(ids);
  orderMin.reserve(ids);
  newOrder_.reserve(ids);
  indexLinkEnds();
  rootNode = tree->sourceNode();
  computeDepth(rootNode, 0);
  for (edge e : linkEdges)
    for (node end : {graph->source(e), graph->target(e)})
      maxLayerWithVoirLink = std::max(maxLayerWithVoirLink, int(depth_->getNodeValue(end)));
  for (node n : graph->nodes()) layers[int(depth_->getNodeValue(n))].push_back(n);
}

std::string TreeOrdering::checkInput() const {
  if (!weight_ || !depth_ || !count_) return "\"weight\", \"depth\" and \"count\" must be double properties";
  const unsigned count = graph->numberOfNodes();
  // topology is indexed by node id with no bounds check: with 5 nodes, ids 0 to 4 pass and an id
  // of 5 fails.
  for (node n : graph->nodes())
    if (n.id >= count)
      return "node id " + std::to_string(n.id) + " is not below the node count " + std::to_string(count);
  if (!TreeTest::isTree(tree))
    return "the edges of weight 0 do not form a rooted tree (one source, one parent for every other "
           "node, all connected)";
  size_t leaves = 0;
  for (node n : tree->nodes()) leaves += tree->outdeg(n) == 0;
  // Leaf positions run from 0 to leaves - 1 and an inner node's middle lies within that range, so
  // one point per leaf keeps every truncated position inside the oracle.
  if (oracle.size() < leaves)
    return "the oracle holds " + std::to_string(oracle.size()) + " points for " + std::to_string(leaves) +
           " leaves";
  return "";
}

void TreeOrdering::childEdges(node n, std::vector<edge>& out) const {
  out.clear();
  tree->forEachInOutEdge(n, [&](edge e) {
    if (tree->source(e) == n) out.push_back(e);
  });
}

void TreeOrdering::computeDepth(node n, double level) {
  // Pre-order, children in the tree's order.
  std::vector<std::pair<node, double>> stack{{n, level}};
  while (!stack.empty()) {
    // A copy, because the pop and the pushes below would leave a reference dangling.
    auto [v, lv] = stack.back();
    stack.pop_back();
    depth_->setNodeValue(v, lv);
    const size_t mark = stack.size();
    tree->forEachInOutEdge(v, [&, v = v, lv = lv](edge e) {
      if (tree->source(e) == v) stack.push_back({tree->target(e), lv + 1});
    });
    // The last push comes off first, so the children are reversed to be visited in the tree's
    // order.
    std::reverse(stack.begin() + mark, stack.end());
  }
}

void TreeOrdering::initOrder() {
  double pos = 0;
  computeOrder(rootNode, pos);
}

double TreeOrdering::childrenMiddle(node v) {
  // Positions are never negative, so -100 lies below them all. Only the extremes count, not the
  // mean: children at 0, 1 and 5 give 2.5. v must have at least one child.
  double lo = std::numeric_limits<double>::max(), hi = -100;
  tree->forEachInOutEdge(v, [&](edge e) {
    if (tree->source(e) != v) return;
    const double o = order[tree->target(e)];
    lo = std::min(lo, o);
    hi = std::max(hi, o);
  });
  return (lo + hi) / 2;
}

// A frame closes once all its children have positions, which childrenMiddle then reads. For a root
// over A and the leaf z, with A over the leaves x and y, starting at 0: x = 0, y = 1, A = 0.5, z =
// 2, root = 1.25.
void TreeOrdering::computeOrder(node n, double& pos) {
  frames_.clear();
  kids_.clear();
  // Enters v: a leaf takes the next position at once; an inner node opens a
  // frame over its children.
  auto enter = [&](node v) {
    orderMin[v] = pos;
    const size_t begin = kids_.size();
    tree->forEachInOutEdge(v, [&](edge e) {
      if (tree->source(e) == v) kids_.push_back(tree->target(e));
    });
    if (kids_.size() == begin) {
      order[v] = pos;
      pos += 1;
    } else {
      frames_.push_back({v, begin, begin, kids_.size()});
    }
  };
  enter(n);
  while (!frames_.empty()) {
    Frame& f = frames_.back();
    if (f.next < f.end) {
      // enter may grow frames_ and so invalidate f; f.next is advanced before the call and f is
      // not used after it.
      enter(kids_[f.next++]);
      continue;
    }
    const node v = f.v;
    // Deeper frames have already cut off their own children, so v's children are the tail of
    // kids_.
    kids_.resize(f.begin);
    frames_.pop_back();
    order[v] = childrenMiddle(v);
  }
}

// Reordering n's children only shuffles leaves within the run starting at orderMin[n], so nodes
// neither below nor above n keep their positions. Ancestors are updated bottom up because each
// middle depends on the one beneath it.
void TreeOrdering::renumber(node n) {
  double pos = orderMin[n];
  computeOrder(n, pos);
  for (node a = getFather(tree, n); a.isValid(); a = getFather(tree, a)) order[a] = childrenMiddle(a);
}

edge TreeOrdering::join(node a, node b) {
  edge e = arrange->existEdge(a, b, true);
  if (!e.isValid()) e = arrange->existEdge(b, a, true);
  if (!e.isValid()) e = arrange->addEdge(a, b);
  return e;
}

void TreeOrdering::addCount(edge e, double w) { count_->setEdgeValue(e, count_->getEdgeValue(e) + w); }

void TreeOrdering::graphAugmentation() {
  count_->setAllEdgeValue(0);
  arrange = graph->addSubGraph("arrange");
  for (node n : graph->nodes()) arrange->addNode(n);
  for (edge e : linkEdges) {
    const double w = weight_->getEdgeValue(e);
    arrange->addEdge(e);
    addCount(e, w);
    node s = graph->source(e), t = graph->target(e);
    // Makes s the deeper end, so only s has to climb until the depths match.
    if (depth_->getNodeValue(t) > depth_->getNodeValue(s)) std::swap(s, t);
    while (depth_->getNodeValue(s) > depth_->getNodeValue(t)) {
      s = getFather(tree, s);
      addCount(join(s, t), w);
    }
    if (s == t) {
      log_.stage() << "[WARNING] : edge_id[" << e.id << "] in input graph "
                   << "is a loop or link between a node and one of its ancestors" << std::endl;
      continue;
    }
    // At equal depth both ends climb in step, so they meet at their lowest common ancestor and the
    // loop stops before joining it to itself.
    while (s != t) {
      addCount(join(s, t), w);
      s = getFather(tree, s);
      t = getFather(tree, t);
    }
  }
}

void TreeOrdering::indexLinkEnds() {
  std::vector<std::pair<node, size_t>> ends;
  for (size_t j = 0; j < links_.size(); ++j) {
    ends.push_back({links_[j].source, j});
    if (links_[j].target != links_[j].source) ends.push_back({links_[j].target, j});
  }
  // Sorting groups the entries by node. Links 0 = (4, 2) and 1 = (2, 7) give linkNodes_ 2, 4, 7,
  // starts 0, 2, 3, 4 and endLinks_ 0, 1, 0, 1.
  std::sort(ends.begin(), ends.end());
  for (const auto& [n, j] : ends) {
    if (linkNodes_.empty() || linkNodes_.back() != n) {
      linkNodes_.push_back(n);
      linkNodeStart_.push_back(endLinks_.size());
    }
    endLinks_.push_back(j);
  }
  linkNodeStart_.push_back(endLinks_.size());
  // No position equals this value, so the first orderCost computes every term.
  seenPos_.assign(linkNodes_.size(), std::numeric_limits<size_t>::max());
  contrib_.assign(links_.size(), 0.0);
}

double TreeOrdering::orderCost() {
  // A link's term depends only on the truncated positions of its ends: the
  // terms of links whose ends kept their points are reused. Summing every
  // term in link order gives the same double as evaluating them all.
  for (size_t k = 0; k < linkNodes_.size(); ++k) {
    const size_t p = size_t(order[linkNodes_[k]]);
    // A move from 2 to 2.5 truncates to the same point and is skipped.
    if (p == seenPos_[k]) continue;
    seenPos_[k] = p;
    for (size_t x = linkNodeStart_[k]; x < linkNodeStart_[k + 1]; ++x) {
      const Link& l = links_[endLinks_[x]];
      const double ps = order[l.source];
      const double pt = order[l.target];
      const Vec2f d = oracle[size_t(ps)] - oracle[size_t(pt)];
      contrib_[endLinks_[x]] = l.weight * d.norm();
    }
  }
  double cost = 0;
  for (double term : contrib_) cost += term;
  return cost;
}

void TreeOrdering::oneStep(double level) {
  newOrder_ = order;
  const std::vector<node>& layer = layers[int(level)];
  for (int pass = 0; pass < 3; ++pass) {
    for (node n : layer) {
      double bary = 0, wDeg = 0;
      arrange->forEachInOutEdge(n, [&](edge e) {
        const double c = count_->getEdgeValue(e);
        // Reads newOrder_, so nodes later in the layer already see the new values of earlier ones.
        // Neighbours at 2 with count 3 and at 6 with count 1 give 12 / 4 = 3.
        bary += c * newOrder_[arrange->opposite(e, n)];
        wDeg += c;
      });
      newOrder_[n] = wDeg > 0.01 ? bary / wDeg : order[n];
    }
    std::stable_sort(orderList.begin(), orderList.end(), Ordering(newOrder_));
    double rank = 0;
    // Ranks number all nodes, inner ones included, so they can exceed the oracle's length. They
    // serve to sort child edges; initOrder must run before the next orderCost.
    for (node n : orderList) newOrder_[n] = rank++;
    order = newOrder_;
  }
}

void TreeOrdering::storeTopology(size_t layer) {
  for (node n : layers[int(layer)]) storeTopology(n);
}

void TreeOrdering::storeTopology(node n) {
  std::vector<edge>& saved = topology[n.id];
  saved.clear();
  tree->forEachInOutEdge(n, [&](edge e) { saved.push_back(e); });
}

void TreeOrdering::restoreTopology(size_t layer) {
  for (node n : layers[int(layer)]) restoreTopology(n);
}

void TreeOrdering::restoreTopology(node n) { tree->setEdgeOrder(n, topology[n.id]); }

Graph* TreeOrdering::orderTree(unsigned nbTry) {
  if (!inputError_.empty()) {
    log_.note() << "TreeOrdering: " << inputError_ << "; no child is reordered" << std::endl;
    return nullptr;
  }
  const int nbTest = int(nbTry);
  graphAugmentation();
  initOrder();
  double prevcost = orderCost();
  int i = 0;
  bool stepOne = true;
  // Layers of this size or more are permuted as a whole and measured once
  // per try, which keeps a try at one cost evaluation however wide the layer.
  const size_t kNodeByNode = 200;
  // The first sweep repeats a layer while it improves and restarts at 0 on reaching the last one;
  // the second steps back after a gain and forward otherwise. With a last layer of 2 and no gains
  // the visits are 0, 1, 0, 1, 2. Repeats need a strictly lower cost, so the search ends.
  while (i <= maxLayerWithVoirLink) {
    const std::vector<node>& layer = layers[i];
    log_.stage() << "Optimzation of layer " << i + 1 << " : nb nodes: " << layer.size() << " => "
                 << "distance : " << shownCost(prevcost) << std::endl;
    storeTopology(size_t(i));
    bool costReduced = false;
    const bool nodeByNode = layer.size() < kNodeByNode;
    auto keepIfLower = [&](double cost) {
      // Written as a negated > so that a cost that is not a number is rejected too.
      if (!(prevcost > cost)) return false;
      costReduced = true;
      prevcost = cost;
      return true;
    };
    for (int gg = 0; gg < nbTest; ++gg) {
      // Ranks the nodes one layer down, which are the children the sort below arranges.
      if (gg == 0) oneStep(i + 1);
      for (node n : layer) {
        if (tree->outdeg(n) <= 1) continue;
        childEdges(n, edges_);
        if (gg == 0) {
          std::stable_sort(edges_.begin(), edges_.end(), OrderingEdge(order, tree, n));
        } else {
          const size_t m = edges_.size();
          for (size_t k = 0; k < m; ++k) std::swap(edges_[0], edges_[size_t(std::rand()) % m]);
        }
        tree->setEdgeOrder(n, edges_);
        if (nodeByNode && gg > 0) {
          renumber(n);
          if (keepIfLower(orderCost())) {
            storeTopology(n);
          } else {
            // Both the edges and the positions go back, since the next node's try is measured from
            // them.
            restoreTopology(n);
            renumber(n);
          }
        }
      }
      if (gg == 0 || !nodeByNode) {
        initOrder();
        if (keepIfLower(orderCost())) {
          storeTopology(size_t(i));
        } else if (nodeByNode) {
          // The node-by-node tries measure the whole layer each time, so they
          // must start from the orders that would be put back, not from a
          // barycentre order that was just turned down.
          restoreTopology(size_t(i));
          initOrder();
        }
      }
    }
    // A wide layer's rejected tries are not undone one by one, each shuffling on from the last;
    // this returns to the best order found, the one prevcost belongs to.
    restoreTopology(size_t(i));
    initOrder();
    if (stepOne) {
      if (!costReduced) ++i;
      if (i == maxLayerWithVoirLink) {
        i = 0;
        stepOne = false;
      }
    } else if (costReduced && i > 0) {
      --i;
    } else {
      ++i;
    }
  }
  return tree;
}

}  // namespace orv
