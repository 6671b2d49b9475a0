// orvane-core graph tests: trees, connectivity, planar embeddings.
//
// All tests are read-only unless stated, run in O(nodes + edges) and accept
// empty graphs.
#ifndef ORV_GRAPHTESTS_H
#define ORV_GRAPHTESTS_H

#include "host/graph.h"

namespace orv {

class PluginProgress;

struct TreeTest {
  // A rooted tree: exactly one node without in-edges, every other node with
  // in-degree 1, and connected. The empty graph is not a tree.
  static bool isTree(const Graph* g);
  // g itself when it is a rooted tree. Otherwise a subgraph of g (named
  // "spanning tree") holding a rooted spanning tree, rooted at a centre of g
  // (least eccentricity in hops), edges oriented from parent to child; where
  // an edge of g points the other way a reversed edge is added. A
  // disconnected graph gets a new root joined to a centre of each component.
  // An empty graph is returned as it is.
  static Graph* computeTree(Graph* g, PluginProgress* progress = nullptr);
};

struct ConnectedTest {
  // Whether every node reaches every other ignoring edge directions. True
  // for the empty graph and a single node.
  static bool isConnected(const Graph* g);
};

struct PlanarityTest {
  // Whether the current cyclic edge orders of g form a planar embedding:
  // traces the faces of the rotation system and checks Euler's formula
  // (V - E + F = 1 + C) for every connected component.
  static bool isPlanarEmbedding(const Graph* g);
};

}  // namespace orv

#endif
