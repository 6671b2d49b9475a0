/*
 * Looks up edges and walks outlines on graphs that share their root's cyclic edge order, and tests
 * points against polygons. getEdge and edgeAfter scan the root's list at a node and skip edges
 * outside the graph passed in. findContours picks a start and a first edge, then repeats
 * edgeAfter, feeding each edge taken back in as the next arrival, so the embedding must be current
 * beforehand.
 */
#include "polygons/contours.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <ostream>

#include "host/internalerror.h"

namespace orv {

edge getEdge(const Graph* g, node a, node b) {
  if (!g->isElement(a)) return edge();
  for (edge e : g->rootAdjacency(a))
    if (g->opposite(e, a) == b && g->isElement(e)) return e;
  return edge();
}

edge edgeAfter(const Graph* g, node n, edge e) {
  const EdgeSpan adj = g->rootAdjacency(n);
  const size_t k = adj.size();
  size_t from = 0;
  if (g->isElement(e)) {
    auto it = std::find(adj.begin(), adj.end(), e);
    // Starting one past e leaves e's own slot for last, so e comes back when n has no other edge
    // in g. With four slots and e in slot 3, from is 4 and wraps to slot 0.
    if (it != adj.end()) from = size_t(it - adj.begin()) + 1;
  }
  for (size_t i = 0; i < k; ++i) {
    edge f = adj[(from + i) % k];
    if (g->isElement(f)) return f;
  }
  return edge();
}

void edgesOf(const Graph* g, node n, std::vector<edge>& out) {
  out.clear();
  g->forEachInOutEdge(n, [&](edge f) { out.push_back(f); });
}

void edgesAround(const Graph* g, node n, edge e, std::vector<edge>& out) {
  edgesOf(g, n, out);
  rotateAfter(out, e);
}

void rotateAfter(std::vector<edge>& edges, edge e) {
  auto it = std::find(edges.begin(), edges.end(), e);
  if (it != edges.end()) std::rotate(edges.begin(), it + 1, edges.end());
}

std::vector<edge> findContours(Graph* g, const StageLog& log) {
  std::vector<edge> result;
  if (g->numberOfNodes() <= 1) return result;
  LayoutProperty* layout = g->getProperty<LayoutProperty>("viewLayout");

  node start;
  double minY = std::numeric_limits<double>::max();
  for (node n : g->nodes()) {
    double y = layout->getNodeValue(n).y;
    if (y < minY) {
      minY = y;
      start = n;
    }
  }
  if (g->deg(start) == 0) {
    log.stage() << "Disconnected regions cant find contour" << std::endl;
    return result;
  }

  // Leaving the lowest node by the edge nearest +x keeps the outer face on
  // the right of the walk.
  const Coord pstart = layout->getNodeValue(start);
  node chosen;
  double best = std::numeric_limits<double>::lowest();
  g->forEachInOutEdge(start, [&](edge e) {
    node m = g->opposite(e, start);
    Coord v = layout->getNodeValue(m) - pstart;
    float len = v.norm();
    if (len < 1e-6) log.stage() << "grid error" << std::endl;
    v /= len;
    // A neighbour at start's own position gives a NaN direction, which fails this comparison.
    if (v.x > best) {
      best = v.x;
      chosen = m;
    }
  });
  if (!chosen.isValid()) throw InternalError("a contour start whose neighbours all lie on it");

  edge arrival = getEdge(g, start, chosen);
  if (!arrival.isValid()) log.stage() << "ERROR";
  result.push_back(arrival);
  // A closed face walk uses an edge at most twice, once per direction.
  const size_t bound = 2 * size_t(g->numberOfEdges());
  for (node cur = chosen; cur != start;) {
    if (result.size() > bound) {
      log.note() << "contour walk did not close: inconsistent embedding" << std::endl;
      break;
    }
    edge e = edgeAfter(g, cur, arrival);
    // At a node of degree 1 the arrival edge comes back normally: the walk turns and retraces it.
    if (e == arrival && g->deg(cur) != 1) log.stage() << "ERROR1" << std::endl;
    cur = g->opposite(e, cur);
    result.push_back(e);
    arrival = e;
  }
  return result;
}

bool isInside(const std::vector<Coord>& vec, const Coord& p, const StageLog& log) {
  const size_t nvert = vec.size();
  if (nvert < 3) {
    log.stage() << "poly < 3" << std::endl;
    return false;
  }
  bool c = false;
  for (size_t i = 0, j = nvert - 1; i < nvert; j = i++) {
    // Skips horizontal sides, which keeps the divisor below nonzero. For the square (0,0) to (4,4)
    // and p (1,2), the side x = 4 flips c and x = 0 does not, giving true.
    if ((vec[i].y > p.y) != (vec[j].y > p.y)) {
      float x = (vec[j].x - vec[i].x) * (p.y - vec[i].y) / (vec[j].y - vec[i].y) + vec[i].x;
      if (p.x < x) c = !c;
    }
  }
  return c;
}

}  // namespace orv
