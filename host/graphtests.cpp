#include "host/graphtests.h"

#include <vector>

#include "host/hopsearch.h"
#include "host/parallel.h"
#include "host/rotation.h"

namespace orv {

namespace {

// Planarity checks of at least this many darts use two threads.

}  // namespace

bool TreeTest::isTree(const Graph* g) {
  if (g->numberOfNodes() == 0) return false;
  if (g->numberOfEdges() != g->numberOfNodes() - 1) return false;
  node root;
  for (node n : g->nodes()) {
    unsigned d = g->indeg(n);
    if (d == 0) {
      if (root.isValid()) return false;
      root = n;
    } else if (d != 1) {
      return false;
    }
  }
  // One source, every other node with one in-edge and n - 1 edges: the graph
  // is a tree exactly when it is connected.
  return ConnectedTest::isConnected(g);
}

Graph* TreeTest::computeTree(Graph* g, PluginProgress*) {
  if (g->numberOfNodes() == 0 || isTree(g)) return g;
  RotationSystem rs;
  rs.build(g);
  const unsigned n = rs.numberOfNodes();
  HopSearch search;
  search.reset(n);
  std::vector<unsigned> queue;
  std::vector<char> placed(n, 0);

  // Tree edges as (parent, child, edge of g or invalid when reversed), made
  // before the graph changes: adding edges would disturb the adjacency walked.
  struct TreeEdge {
    node parent, child;
    edge e;
  };
  std::vector<TreeEdge> treeEdges;
  treeEdges.reserve(n);
  std::vector<node> centres;
  for (unsigned s = 0; s < n; ++s) {
    if (placed[s]) continue;
    unsigned c = search.centreOfPieceFrom(rs, s);
    centres.push_back(rs.nodeAt(c));
    placed[c] = 1;
    queue.assign(1, c);
    for (size_t q = 0; q < queue.size(); ++q) {
      unsigned u = queue[q];
      node un = rs.nodeAt(u);
      for (unsigned d = rs.firstDart(u), end = rs.firstDart(u + 1); d < end; ++d) {
        unsigned v = rs.head(d);
        if (placed[v]) continue;
        placed[v] = 1;
        queue.push_back(v);
        edge e = rs.dartEdge(d);
        treeEdges.push_back({un, rs.nodeAt(v), g->source(e) == un ? e : edge()});
      }
    }
  }

  Graph* tree = g->addSubGraph("spanning tree");
  for (node v : rs.nodes()) tree->addNode(v);
  for (const TreeEdge& t : treeEdges) {
    if (t.e.isValid())
      tree->addEdge(t.e);
    else
      tree->addEdge(t.parent, t.child);
  }
  if (centres.size() > 1) {
    node root = tree->addNode();
    for (node c : centres) tree->addEdge(root, c);
  }
  return tree;
}

bool ConnectedTest::isConnected(const Graph* g) {
  if (g->numberOfNodes() < 2) return true;
  RotationSystem rs;
  rs.build(g);
  HopSearch search;
  search.reset(rs.numberOfNodes());
  return search.run(rs, 0).size() == rs.numberOfNodes();
}

bool PlanarityTest::isPlanarEmbedding(const Graph* g) {
  RotationSystem rs;
  rs.build(g);
  return isPlanarEmbedding(rs, true);
}

bool PlanarityTest::isPlanarEmbedding(const RotationSystem& rs, bool twoThreads) {
  const unsigned n = rs.numberOfNodes(), darts = rs.numberOfDarts();
  struct Counts {
    long long nodes = 0, darts = 0, faces = 0;
  };
  std::vector<Counts> counts;
  std::vector<unsigned> comp(n, kInvalidId), queue;
  // The local node of each face's first dart, in dart order.
  std::vector<unsigned> faceTails;
  auto components = [&] {
    for (unsigned s = 0; s < n; ++s) {
      if (comp[s] != kInvalidId) continue;
      unsigned c = unsigned(counts.size());
      counts.emplace_back();
      comp[s] = c;
      queue.assign(1, s);
      for (size_t q = 0; q < queue.size(); ++q) {
        unsigned u = queue[q];
        counts[c].nodes += 1;
        counts[c].darts += rs.degree(u);
        // An isolated node is a sphere with one face.
        if (rs.degree(u) == 0) counts[c].faces += 1;
        for (unsigned d = rs.firstDart(u), end = rs.firstDart(u + 1); d < end; ++d) {
          unsigned v = rs.head(d);
          if (comp[v] == kInvalidId) {
            comp[v] = c;
            queue.push_back(v);
          }
        }
      }
    }
  };
  auto faces = [&] {
    std::vector<char> seen(darts, 0);
    for (unsigned d0 = 0; d0 < darts; ++d0) {
      if (seen[d0]) continue;
      faceTails.push_back(rs.tail(d0));
      for (unsigned d = d0; !seen[d]; d = rs.faceNext(d)) seen[d] = 1;
    }
  };
  // The components and the faces read only the rotation system and write
  // their own arrays: large graphs trace them on two threads.
  bothOf(twoThreads && darts >= grain::kGraphTestDarts, components, faces);
  for (unsigned t : faceTails) counts[comp[t]].faces += 1;
  // Genus 0 in every component: V - E + F = 2, with E = darts / 2.
  for (const Counts& c : counts)
    if (2 * c.nodes - c.darts + 2 * c.faces != 4) return false;
  return true;
}

}  // namespace orv
