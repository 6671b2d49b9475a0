// orvane-core graph tests: trees, connectivity, planar embeddings.
//
// All tests are read-only unless stated, run in O(nodes + edges) (plus
// arrays sized to the root's id capacity), use no recursion, and accept
// empty graphs.
#ifndef ORV_GRAPHTESTS_H
#define ORV_GRAPHTESTS_H

#include "host/graph.h"

namespace orv {

class PluginProgress;
class RotationSystem;

struct TreeTest {
  // A rooted tree: exactly one node without in-edges, every other node with
  // in-degree 1, and connected. The empty graph is not a tree.
  static bool isTree(const Graph* g);
  // g itself when it is a rooted tree (or empty). Otherwise a new subgraph
  // of g named "spanning tree" holding every node of g (in g's node order)
  // and a breadth-first spanning tree of each connected component (directions
  // ignored), rooted at a centre of the component: a node of least
  // eccentricity in hops, so the tree is as shallow as a spanning tree of it
  // can be. Tree edges run from parent to child; where g's edge points the
  // other way, a reversed edge is added (to g and its ancestors too). With
  // several components a new node (in g too) is the root, joined to the
  // centre of each component, components taken by their first node.
  // The centre is searched with at most 16 breadth-first sweeps that bound
  // every eccentricity; they settle on trees and tree-like graphs, and where
  // they do not (a long cycle) the root is the least eccentric node swept.
  static Graph* computeTree(Graph* g, PluginProgress* progress = nullptr);
};

struct ConnectedTest {
  // Whether every node reaches every other ignoring edge directions. True
  // for the empty graph and a single node.
  static bool isConnected(const Graph* g);
};

struct PlanarityTest {
  // Whether the current cyclic edge orders of g (only g's edges, in the
  // root's order) form a planar embedding: traces the faces of the rotation
  // system (see rotation.h) and checks Euler's formula V - E + F = 2 in every
  // connected component. Loops and parallel edges are allowed.
  static bool isPlanarEmbedding(const Graph* g);
  // The same test on the rotation system of a graph (rs.build(g) done): it
  // reads only rs, so g may change meanwhile. Large systems are traced on
  // two threads when `twoThreads`, else on the calling thread alone.
  static bool isPlanarEmbedding(const RotationSystem& rs, bool twoThreads);
};

}  // namespace orv

#endif
