// Child ordering of a rooted tree that brings linked nodes close together.
//
// What it promises:
//  1. Input: a graph holding a rooted tree, whose edges run from parent to
//     child and have a "weight" (DoubleProperty, edges) of 0, plus link edges
//     between any two nodes, whose "weight" is not 0 and is the link's
//     weight; and an oracle, the point of each leaf position.
//  2. Positions: the leaves are numbered 0, 1, 2, ... in depth-first order of
//     the tree; an inner node sits at the middle of its children's span. The
//     cost is the sum over the links of weight x distance between the oracle
//     points of the positions (truncated to integers) of the link's ends.
//     Links and their weights are read when the object is built.
//  3. orderTree lowers that cost layer by layer, with a barycentre sort of the
//     children and then random permutations drawn with rand() (which it does
//     not seed), keeping a change only when it lowers the cost of the whole
//     tree as it would be kept; the cost therefore never rises. It returns
//     the subgraph "tree", the input without its links, whose nodes
//     list their children (getOutNodes, getOutEdges) in the new order. The
//     parent of every node never changes.
//  4. Left in the hierarchy afterwards: the subgraphs "tree" and "arrange"
//     (every node, the links, and one edge per pair of ancestors that a link
//     is lifted to; those edges are also edges of the input graph), the
//     edge property "count" of the input graph and the node property "depth"
//     of the root graph.
//  5. The constructor checks the limits the algorithm reads within: the
//     weight-0 edges form a rooted tree (TreeTest::isTree), the oracle holds
//     at least one point per leaf, every node id lies below the node count,
//     and "weight", "depth" and "count" are double properties. Outside them
//     orderTree reorders nothing, says why on the log's note stream and
//     returns null.
//  6. Walks of the tree use an explicit stack: any depth is fine.
//  7. Text goes to the StageLog given at construction (standard output and
//     standard error unless given): the layer lines and the warnings of
//     graphAugmentation to its stage stream, the input's fault to its notes.
//     A layer line gives the cost truncated to an integer: within the 64-bit
//     signed range, a larger one (links of huge weights, whose sum may be
//     infinite) as its largest value, one that is not a number as 0.
//
// Cost: one evaluation of the cost visits every link end and recomputes the
// terms of the links whose ends changed point, then sums all terms: O(links).
// A layer of fewer than 200 nodes is tried node by node (one evaluation per
// node with two or more children and per try); a larger layer is tried as a
// whole (one evaluation per try).
#ifndef TESSAREA_TREEORDERING_H
#define TESSAREA_TREEORDERING_H

#include <map>
#include <string>
#include <vector>

#include "host/geometry.h"
#include "host/graph.h"
#include "host/stagelog.h"

namespace orv {

// A value per node, stored densely by node id. As with operator[] of a
// std::map<node, double>, reading a node that holds no value enters it with 0.
class NodeValueMap {
 public:
  double& operator[](node n) {
    if (n.id >= v_.size()) v_.resize(size_t(n.id) + 1, 0.0);
    return v_[n.id];
  }
  // Makes room for the ids below `count` at once.
  void reserve(size_t count) {
    if (v_.size() < count) v_.resize(count, 0.0);
  }

 private:
  std::vector<double> v_;
};

// Node a goes before node b when its value is smaller. Used with stable
// sorts, so equal values keep their current order.
struct Ordering {
  explicit Ordering(NodeValueMap& values) : values(values) {}
  bool operator()(node a, node b) const {
    double va = values[a];
    return va < values[b];
  }
  NodeValueMap& values;
};

// Edge e1 of node n goes before e2 when the value of its other end is smaller.
struct OrderingEdge {
  OrderingEdge(NodeValueMap& values, const Graph* g, node n) : values(values), g(g), n(n) {}
  bool operator()(edge e1, edge e2) const {
    double v1 = values[g->opposite(e1, n)];
    return v1 < values[g->opposite(e2, n)];
  }
  NodeValueMap& values;
  const Graph* g;
  node n;
};

// The first in-neighbour of n in g: its parent when g is a tree; the invalid
// node for a root.
node getFather(const Graph* g, node n);

class TreeOrdering {
 public:
  // Clones the input into "tree", takes the links out of it, checks the
  // limits above and, within them, writes "depth" and fills the layers.
  // `oracle`, and the streams of `log`, must outlive the object.
  TreeOrdering(Graph* graph, std::vector<Vec2f>& oracle, const StageLog& log = StageLog());

  // Runs the two-sweep layer search with nbTry tries per layer (the first
  // try is the barycentre sort, the others random permutations; 0 tries
  // nothing). Writes one line per layer visited to the log's stage stream.
  // Returns "tree", or null when the input lies outside the limits above.
  Graph* orderTree(unsigned nbTry);

  // Positions of every node from the root.
  void initOrder();
  // Positions of the subtree of n, its leaves numbered from pos on; pos ends
  // past them. To renumber one subtree in place, pass a copy of orderMin[n]:
  // its leaves keep their run of positions.
  void computeOrder(node n, double& pos);
  // "depth" of the subtree of n, n at `level`, one more per generation.
  void computeDepth(node n, double level);
  // Builds "arrange" and "count": every link is lifted level by level to the
  // pairs of ancestors of its ends below their lowest common ancestor, each
  // pair's edge gaining the link's weight as "count". A link between a node
  // and one of its ancestors gets a "[WARNING]" line on the log's stage
  // stream.
  void graphAugmentation();
  // The cost of the current positions. REQUIRES: positions from initOrder or
  // computeOrder (each below the oracle's length).
  double orderCost();
  // Barycentre update of the positions of the nodes at depth `level`, over
  // "arrange" weighted by "count"; leaves every node's position as its rank.
  void oneStep(double level);
  // Save and put back the edge order in "tree" of every node of a layer, or
  // of one node.
  void storeTopology(size_t layer);
  void storeTopology(node n);
  void restoreTopology(size_t layer);
  void restoreTopology(node n);

  // Why the input lies outside the limits; empty when it is within them.
  const std::string& inputError() const { return inputError_; }

  node rootNode;
  Graph* graph;
  Graph* arrange = nullptr;
  Graph* tree = nullptr;
  // Position of each node; the first leaf position of each node's subtree.
  NodeValueMap order;
  NodeValueMap orderMin;
  // The nodes of each depth, in the input graph's node order.
  std::map<int, std::vector<node>> layers;
  // Every node of the input graph, in node order, later sorted by position.
  std::vector<node> orderList;
  int maxLayerWithVoirLink = 0;
  const std::vector<Vec2f>& oracle;
  // Saved edge order of each node in "tree", by node id.
  std::vector<std::vector<edge>> topology;
  // The links, in the input graph's edge order.
  std::vector<edge> linkEdges;

 private:
  // A link as the cost reads it, taken when the object is built.
  struct Link {
    node source, target;
    double weight;
  };
  struct Frame {
    node v;
    size_t begin, next, end;  // v's children in kids_
  };
  // The middle of the smallest and largest position of v's children.
  double childrenMiddle(node v);
  // The edge of "arrange" joining a and b (either way), created a -> b when
  // there is none.
  edge join(node a, node b);
  void addCount(edge e, double w);
  // Positions of n's subtree after its children were reordered, in place,
  // and the middles of n's ancestors, which follow from them.
  void renumber(node n);
  std::string checkInput() const;
  void childEdges(node n, std::vector<edge>& out) const;

  StageLog log_;
  DoubleProperty* weight_ = nullptr;
  DoubleProperty* depth_ = nullptr;
  DoubleProperty* count_ = nullptr;
  std::string inputError_;
  std::vector<Link> links_;  // parallel to linkEdges
  // The cost's cache: the nodes that end links (by id), the links at each
  // (endLinks_ from linkNodeStart_[k] to linkNodeStart_[k + 1]), the
  // truncated position each had when its links' terms were last computed,
  // and the term of each link.
  void indexLinkEnds();
  std::vector<node> linkNodes_;
  std::vector<size_t> linkNodeStart_, endLinks_, seenPos_;
  std::vector<double> contrib_;
  // Buffers reused across calls.
  NodeValueMap newOrder_;
  std::vector<Frame> frames_;
  std::vector<node> kids_;
  std::vector<edge> edges_;
};

}  // namespace orv

#endif
