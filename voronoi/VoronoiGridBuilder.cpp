#include "voronoi/VoronoiGridBuilder.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>

#include "host/property.h"

// Last: Triangle's header defines function-like macros (org, dest, mark, ...).
#include <triangle.h>

namespace orv {

namespace {

// Runs `triangulate` with the floating-point control word saved before and
// every control bit restored after. The word matters where it governs double
// arithmetic (the x87 unit of 32-bit x86, whose precision control Triangle's
// exact predicates depend on). On x86-64 doubles are computed in SSE registers,
// which the control word does not affect, so there is nothing to save or
// restore and this is a no-op.
template <typename F>
void withSavedFloatControl(F&& triangulateCall) {
  triangulateCall();
}

// The input record: our own array of 2n doubles, nothing else.
void inputInitTriangle(triangulateio& in, std::vector<double>& pointArray, int numberOfPoints) {
  in.pointlist = pointArray.data();
  in.numberofpoints = numberOfPoints;
  in.pointmarkerlist = nullptr;
  in.numberofpointattributes = 0;
  in.numberoftriangleattributes = 0;
}

// An output record with every array null, so that Triangle allocates each one
// it writes and cleanupTriangle frees exactly those.
void outputInitTriangle(triangulateio& out) {
  out.pointlist = nullptr;
  out.pointattributelist = nullptr;
  out.pointmarkerlist = nullptr;
  out.trianglelist = nullptr;
  out.triangleattributelist = nullptr;
  out.trianglearealist = nullptr;
  out.neighborlist = nullptr;
  out.segmentlist = nullptr;
  out.segmentmarkerlist = nullptr;
  out.holelist = nullptr;
  out.regionlist = nullptr;
  out.edgelist = nullptr;
  out.edgemarkerlist = nullptr;
  out.normlist = nullptr;
  out.numberofpointattributes = 0;
}

void copyToTriangleList(const triangulateio& out, std::vector<DelaunayTriangle>* triangleList) {
  if (!triangleList || out.numberoftriangles <= 0) return;
  triangleList->reserve(triangleList->size() + size_t(out.numberoftriangles));
  for (int k = 0; k < out.numberoftriangles; ++k)
    triangleList->push_back({unsigned(out.trianglelist[3 * k]), unsigned(out.trianglelist[3 * k + 1]),
                             unsigned(out.trianglelist[3 * k + 2])});
}

void copyToNeighbourList(const triangulateio& out, std::vector<DelaunayNeighbours>* neighbourList) {
  if (!neighbourList || out.numberoftriangles <= 0) return;
  neighbourList->reserve(neighbourList->size() + size_t(out.numberoftriangles));
  for (int k = 0; k < out.numberoftriangles; ++k)
    neighbourList->push_back({out.neighborlist[3 * k], out.neighborlist[3 * k + 1], out.neighborlist[3 * k + 2]});
}

void copyToEdgeList(const triangulateio& out, std::vector<DelaunayEdge>* edgeList) {
  if (!edgeList || out.numberofedges <= 0) return;
  edgeList->reserve(edgeList->size() + size_t(out.numberofedges));
  for (int k = 0; k < out.numberofedges; ++k)
    edgeList->emplace_back(unsigned(out.edgelist[2 * k]), unsigned(out.edgelist[2 * k + 1]));
}

void copyVorVertexToVorDiagram(const triangulateio& vor, VoronoiDiagram& vd) {
  vd.vertices.reserve(vd.vertices.size() + size_t(std::max(vor.numberofpoints, 0)));
  for (int k = 0; k < vor.numberofpoints; ++k)
    vd.vertices.emplace_back(float(vor.pointlist[2 * k]), float(vor.pointlist[2 * k + 1]), 0.f);
}

// Triangle marks a ray by -1 at one end of a Voronoi edge; its direction is
// the edge's normlist entry.
void copyVorEdgeAndRaysToVorDiagram(const triangulateio& vor, bool computeVoronoiEdgeList,
                                    VoronoiDiagram& vd) {
  for (int k = 0; k < vor.numberofedges; ++k) {
    int e0 = vor.edgelist[2 * k], e1 = vor.edgelist[2 * k + 1];
    if (e0 != -1 && e1 != -1) {
      if (computeVoronoiEdgeList) vd.edges.push_back({unsigned(e0), unsigned(e1)});
      continue;
    }
    VoronoiDiagram::Ray ray;
    ray.p = unsigned(e0 == -1 ? e1 : e0);
    ray.v = Coord(float(vor.normlist[2 * k]), float(vor.normlist[2 * k + 1]), 0.f);
    float len = ray.v.norm();
    if (len > FLOAT_ERROR) ray.v /= len;
    vd.rays.push_back(ray);
  }
}

// Held across each triangulate() call: Triangle's state is global.
std::mutex triangleGlobals;

// Corner k and neighbour k (the triangle across the edge opposite corner k).
int corner(const triangulateio& tri, int t, int k) { return tri.trianglelist[3 * t + k]; }
int neighbour(const triangulateio& tri, int t, int k) { return tri.neighborlist[3 * t + k]; }

// Cross product of two float vectors: products and difference in double,
// rounded to float, as every orientation test of the tracer takes it.
float crossF(float ax, float ay, float bx, float by) {
  return float(double(ax) * by - double(ay) * bx);
}

}  // namespace

bool triangleFree() {
  if (!triangleGlobals.try_lock()) return false;
  triangleGlobals.unlock();
  return true;
}

void runTriangle(const std::vector<Coord>& points, std::vector<DelaunayEdge>* edgeList,
                 std::vector<DelaunayTriangle>* triangleList, bool computeVoronoiEdgeList,
                 VoronoiDiagram* voronoiDiagram, std::vector<DelaunayNeighbours>* neighbourList) {
  const size_t n = points.size();
  if (n < 2) return;
  if (n == 2) {
    if (edgeList) edgeList->emplace_back(0u, 1u);
    if (voronoiDiagram) voronoiOfTwo(points, *voronoiDiagram);
    return;
  }
  // Triangle crashes when every point is the same: answer as it does for
  // points without a triangle (collinear ones): nothing, and empty cells.
  if (std::all_of(points.begin(), points.end(),
                  [&](const Coord& p) { return p.x == points[0].x && p.y == points[0].y; })) {
    if (voronoiDiagram) voronoiDiagram->cells.resize(n);
    return;
  }
  std::vector<double> pointArray(2 * n);
  for (size_t i = 0; i < n; ++i) {
    pointArray[2 * i] = double(points[i].x);
    pointArray[2 * i + 1] = double(points[i].y);
  }
  triangulateio in{}, out{}, vor{};
  inputInitTriangle(in, pointArray, int(n));
  outputInitTriangle(out);
  outputInitTriangle(vor);

  std::string switches = "zQPB";
  if (edgeList) switches += "e";
  if (voronoiDiagram)
    switches += "env";
  else if (neighbourList)
    switches += "n";
  {
    // Triangle keeps its state in globals: the random seed its sorts and
    // point location draw from, and the error bounds of its predicates. Each
    // triangulate() call sets them afresh (randomseed = 1, then exactinit()),
    // so calls taken one at a time give what they give alone; two at once
    // would share the seed's sequence.
    const std::lock_guard<std::mutex> oneAtATime(triangleGlobals);
    withSavedFloatControl([&] { triangulate(&switches[0], &in, &out, &vor); });
  }

  copyToTriangleList(out, triangleList);
  copyToNeighbourList(out, neighbourList);
  copyToEdgeList(out, edgeList);
  if (voronoiDiagram) {
    copyVorVertexToVorDiagram(vor, *voronoiDiagram);
    copyVorEdgeAndRaysToVorDiagram(vor, computeVoronoiEdgeList, *voronoiDiagram);
    std::vector<int> triToRay;
    initTriToRay(triToRay, points, out, *voronoiDiagram);
    computeVoronoiCells(points, out, triToRay, *voronoiDiagram);
  }
  cleanupTriangle(out);
  cleanupTriangle(vor);
}

void voronoiOfTwo(const std::vector<Coord>& points, VoronoiDiagram& voronoiDiagram) {
  const Coord& p0 = points[0];
  const Coord& p1 = points[1];
  voronoiDiagram.vertices.push_back((p0 + p1) * 0.5f);
  Coord d = p1 - p0;
  float len = d.norm();
  if (len > FLOAT_ERROR) d /= len;
  Coord v(d.y, -d.x, 0.f);
  voronoiDiagram.rays.push_back({0u, v});
  voronoiDiagram.rays.push_back({0u, -v});
  voronoiDiagram.cells.push_back({{0u}, {0u, 1u}});
  voronoiDiagram.cells.push_back({{0u}, {1u, 0u}});
}

void initTriToRay(std::vector<int>& triToRay, const std::vector<Coord>& points,
                  const triangulateio& triangleOutput, const VoronoiDiagram& voronoiDiagram) {
  triToRay.assign(3 * size_t(std::max(triangleOutput.numberoftriangles, 0)), -1);
  // |edge . v| in float, the absolute value taken in double.
  auto across = [&](int from, int to, const Coord& v) {
    const Coord& p = points[size_t(from)];
    const Coord& q = points[size_t(to)];
    float dx = q.x - p.x, dy = q.y - p.y;
    float dotF = dx * v.x + dy * v.y;
    return std::fabs(double(dotF));
  };
  for (size_t r = 0; r < voronoiDiagram.rays.size(); ++r) {
    const VoronoiDiagram::Ray& ray = voronoiDiagram.rays[r];
    const int t = int(ray.p);
    const int a = corner(triangleOutput, t, 0), b = corner(triangleOutput, t, 1),
              c = corner(triangleOutput, t, 2);
    double minDot = DBL_MAX;
    int offset = 0;
    if (neighbour(triangleOutput, t, 0) == -1 && across(b, c, ray.v) < minDot) {
      offset = 0;
      minDot = across(b, c, ray.v);
    }
    if (neighbour(triangleOutput, t, 1) == -1 && across(c, a, ray.v) < minDot) {
      offset = 1;
      minDot = across(c, a, ray.v);
    }
    if (neighbour(triangleOutput, t, 2) == -1 && across(a, b, ray.v) < minDot) offset = 2;
    triToRay[3 * size_t(t) + size_t(offset)] = int(r);
  }
}

void cleanupTriangle(triangulateio& record) {
  for (void* p : {static_cast<void*>(record.pointlist), static_cast<void*>(record.pointattributelist),
                  static_cast<void*>(record.pointmarkerlist), static_cast<void*>(record.trianglelist),
                  static_cast<void*>(record.triangleattributelist),
                  static_cast<void*>(record.trianglearealist), static_cast<void*>(record.neighborlist),
                  static_cast<void*>(record.segmentlist), static_cast<void*>(record.segmentmarkerlist),
                  static_cast<void*>(record.holelist), static_cast<void*>(record.regionlist),
                  static_cast<void*>(record.edgelist), static_cast<void*>(record.edgemarkerlist),
                  static_cast<void*>(record.normlist)})
    if (p) std::free(p);
}

// ---------------------------------------------------------------- cell tracer

void computeVoronoiCells(const std::vector<Coord>& points, const triangulateio& triangleOutput,
                         const std::vector<int>& triToRay, VoronoiDiagram& voronoiDiagram) {
  voronoiDiagram.cells.resize(points.size());
  std::vector<bool> visited(points.size(), false);
  for (int t = 0; t < triangleOutput.numberoftriangles; ++t) {
    const int a = corner(triangleOutput, t, 0), b = corner(triangleOutput, t, 1),
              c = corner(triangleOutput, t, 2);
    const int bc = neighbour(triangleOutput, t, 0), ca = neighbour(triangleOutput, t, 1),
              ab = neighbour(triangleOutput, t, 2);
    if (!visited[size_t(a)])
      traceCell(a, t, ca, triangleOutput, voronoiDiagram.cells[size_t(a)], triToRay, voronoiDiagram);
    if (!visited[size_t(b)])
      traceCell(b, t, ab, triangleOutput, voronoiDiagram.cells[size_t(b)], triToRay, voronoiDiagram);
    if (!visited[size_t(c)])
      traceCell(c, t, bc, triangleOutput, voronoiDiagram.cells[size_t(c)], triToRay, voronoiDiagram);
    visited[size_t(a)] = visited[size_t(b)] = visited[size_t(c)] = true;
  }
}

int getUnvisited(int voronoiCentre, int visitedVoronoiVertex, int curVoronoiVertex,
                 const triangulateio& triangleOutput) {
  const int t = curVoronoiVertex, V = voronoiCentre, W = visitedVoronoiVertex;
  const int a = corner(triangleOutput, t, 0), b = corner(triangleOutput, t, 1),
            c = corner(triangleOutput, t, 2);
  const int bc = neighbour(triangleOutput, t, 0), ca = neighbour(triangleOutput, t, 1),
            ab = neighbour(triangleOutput, t, 2);
  if (V == a && W == ab) return ca;
  if (V == a && W == ca) return ab;
  if (V == b && W == ab) return bc;
  if (V == b && W == bc) return ab;
  if (V == c && W == bc) return ca;
  return bc;
}

bool counterclockwiseTraversal(int voronoiCentre, int& curVoronoiVertex, int& nextVoronoiVertex,
                               const triangulateio& triangleOutput, std::vector<unsigned>& vertices,
                               const VoronoiDiagram& voronoiDiagram) {
  const int start = curVoronoiVertex;
  if (nextVoronoiVertex == start || nextVoronoiVertex == -1) return true;
  bool ok = true;
  // A fan holds each triangle at most once: a longer walk is inconsistent input.
  for (int steps = 0;; ++steps) {
    if (steps > triangleOutput.numberoftriangles) {
      std::cerr << "voronoi cell walk around site " << voronoiCentre << " did not close" << std::endl;
      return ok;
    }
    const int nn = getUnvisited(voronoiCentre, curVoronoiVertex, nextVoronoiVertex, triangleOutput);
    if (nn != -1) {
      const Coord& P = voronoiDiagram.vertices[size_t(curVoronoiVertex)];
      const Coord& Q = voronoiDiagram.vertices[size_t(nextVoronoiVertex)];
      const Coord& R = voronoiDiagram.vertices[size_t(nn)];
      if (crossF(Q.x - P.x, Q.y - P.y, R.x - Q.x, R.y - Q.y) < -FLOAT_ERROR) ok = false;
    }
    curVoronoiVertex = nextVoronoiVertex;
    nextVoronoiVertex = nn;
    vertices.push_back(unsigned(curVoronoiVertex));
    if (nextVoronoiVertex == start || nextVoronoiVertex == -1) return ok;
  }
}

void setInfiniteEdges(int voronoiCentre, int curVoronoiVertex, const triangulateio& triangleOutput,
                      VoronoiDiagram::Cell& voronoiCell, const std::vector<int>& triToRay,
                      const VoronoiDiagram& voronoiDiagram) {
  const int t = curVoronoiVertex, V = voronoiCentre;
  const int a = corner(triangleOutput, t, 0), b = corner(triangleOutput, t, 1),
            c = corner(triangleOutput, t, 2);
  int found[2];
  int count = 0;
  // A hull edge counts when V is one of its ends; one whose ray went to the
  // other hull edge of the triangle (entry -1) has none to give.
  auto collect = [&](int k, int oppositeCorner) {
    if (neighbour(triangleOutput, t, k) != -1 || V == oppositeCorner) return;
    int r = triToRay[3 * size_t(t) + size_t(k)];
    if (r != -1 && count < 2) found[count++] = r;
  };
  collect(2, c);
  collect(0, a);
  collect(1, b);
  if (count == 0) return;
  voronoiCell.rays.push_back(unsigned(found[0]));
  if (count < 2) return;
  voronoiCell.rays.push_back(unsigned(found[1]));
  const Coord& d1 = voronoiDiagram.rays[size_t(found[0])].v;
  const Coord& d2 = voronoiDiagram.rays[size_t(found[1])].v;
  if (crossF(d1.x, d1.y, d2.x, d2.y) >= -FLOAT_ERROR) {
    voronoiCell.rays[0] = unsigned(found[1]);
    voronoiCell.rays[1] = unsigned(found[0]);
  }
}

void reverseCellOrder(VoronoiDiagram::Cell& voronoiCell) {
  std::reverse(voronoiCell.vertices.begin(), voronoiCell.vertices.end());
  if (voronoiCell.rays.size() >= 2) std::swap(voronoiCell.rays[0], voronoiCell.rays[1]);
}

void traceCell(int voronoiCentre, int startingVoronoiVertex, int startingNextVoronoiVertex,
               const triangulateio& triangleOutput, VoronoiDiagram::Cell& voronoiCell,
               const std::vector<int>& triToRay, const VoronoiDiagram& voronoiDiagram) {
  const int V = voronoiCentre, s = startingVoronoiVertex, sn = startingNextVoronoiVertex;
  voronoiCell.vertices.push_back(unsigned(s));
  int cur = s, next = sn;
  bool ok = counterclockwiseTraversal(V, cur, next, triangleOutput, voronoiCell.vertices, voronoiDiagram);
  if (next == -1) {
    // Open: the first walk reached the hull at cur; walk the other way from s.
    setInfiniteEdges(V, cur, triangleOutput, voronoiCell, triToRay, voronoiDiagram);
    int cur2 = s;
    int next2 = getUnvisited(V, sn, s, triangleOutput);
    std::vector<unsigned> other;
    bool ok2 = counterclockwiseTraversal(V, cur2, next2, triangleOutput, other, voronoiDiagram);
    if (voronoiCell.rays.size() == 1)
      setInfiniteEdges(V, cur2, triangleOutput, voronoiCell, triToRay, voronoiDiagram);
    std::vector<unsigned> firstWalk;
    firstWalk.swap(voronoiCell.vertices);
    voronoiCell.vertices.swap(other);
    reverseCellOrder(voronoiCell);
    voronoiCell.vertices.insert(voronoiCell.vertices.end(), firstWalk.begin(), firstWalk.end());
    // Orientation from the first ray; without one (inconsistent input only)
    // the walks' own verdicts decide, as for a one-vertex chain.
    if (voronoiCell.vertices.size() < 2 || voronoiCell.rays.empty()) {
      ok = ok && !ok2;
    } else {
      const Coord& P0 = voronoiDiagram.vertices[voronoiCell.vertices[0]];
      const Coord& P1 = voronoiDiagram.vertices[voronoiCell.vertices[1]];
      const Coord w = -voronoiDiagram.rays[voronoiCell.rays[0]].v;
      ok = crossF(w.x, w.y, P1.x - P0.x, P1.y - P0.y) >= -FLOAT_ERROR;
    }
  }
  if (!ok) reverseCellOrder(voronoiCell);
}

// ---------------------------------------------------------------- grid graph

void computeVoronoiGrid(const std::vector<Coord>& points, VoronoiGrid& grid) {
  grid.centres.clear();
  grid.edges.clear();
  std::vector<DelaunayTriangle> triangles;
  std::vector<DelaunayNeighbours> neighbours;
  runTriangle(points, nullptr, &triangles, false, nullptr, &neighbours);
  if (triangles.empty()) return;

  const unsigned sites = unsigned(points.size());
  grid.centres.reserve(triangles.size());
  grid.edges.reserve(6 * triangles.size());
  for (size_t t = 0; t < triangles.size(); ++t) {
    const unsigned a = triangles[t][0], b = triangles[t][1], c = triangles[t][2];
    const unsigned d = sites + unsigned(t);
    // Sides ab, bc, ac: the neighbours opposite corners 2, 0, 1. A side
    // belongs to two triangles at most, so an earlier one across it is the
    // first triangle holding it.
    for (unsigned k : {2u, 0u, 1u}) {
      const int u = neighbours[t][k];
      if (u >= 0 && size_t(u) < t) grid.edges.emplace_back(d, sites + unsigned(u));
    }
    grid.centres.push_back(getCenter(points[a], points[b], points[c]));
    grid.edges.emplace_back(a, d);
    if (b != a) grid.edges.emplace_back(b, d);
    if (c != b && c != a) grid.edges.emplace_back(c, d);
  }
}

void VoronoiGridBuilder::computeVoronoiDiagram(Graph* graph) {
  LayoutProperty* layout = graph->getProperty<LayoutProperty>("viewLayout");
  DoubleProperty* nodetype = graph->getProperty<DoubleProperty>("nodetype");
  nodetype->setAllNodeValue(0);
  nodetype->setAllEdgeValue(0);

  std::vector<node> nodes = graph->nodes();  // a copy: nodes are added below
  std::vector<Coord> points;
  points.reserve(nodes.size());
  for (node s : nodes) points.push_back(layout->getNodeValue(s));
  VoronoiGrid grid;
  computeVoronoiGrid(points, grid);
  // Ids are handed out in order, so adding every vertex before the edges
  // gives the nodes, edges and cyclic orders of adding them triangle by
  // triangle.
  nodes.reserve(nodes.size() + grid.centres.size());
  for (const Coord& centre : grid.centres) {
    const node d = graph->addNode();
    nodes.push_back(d);
    layout->setNodeValue(d, centre);
    nodetype->setNodeValue(d, 8);
  }
  for (const auto& [from, to] : grid.edges) nodetype->setEdgeValue(graph->addEdge(nodes[from], nodes[to]), 8);
}

namespace {

// The perpendicular bisector of the chord p -> q, in double: y = a x + b, or,
// when `vertical`, the line x = a.
struct Bisector {
  Vec2d mid;
  double a = 0, b = 0;
  bool vertical = false;
};

Bisector bisectorOf(const Coord& p, const Coord& q) {
  Bisector bis;
  bis.mid = (Vec2d(p.x, p.y) + Vec2d(q.x, q.y)) * 0.5;
  const Vec2d chord(double(q.x) - double(p.x), double(q.y) - double(p.y));
  const Vec2d u = chord / chord.norm();
  const double tol = double(FLOAT_ERROR);
  if (std::fabs(u.x) <= tol) {  // vertical chord: horizontal bisector
    bis.b = bis.mid.y;
    return bis;
  }
  const double slope = u.y / u.x;
  if (std::fabs(slope) <= tol) {  // horizontal chord: vertical bisector
    bis.vertical = true;
    bis.a = bis.mid.x;
    return bis;
  }
  bis.a = -1.0 / slope;
  bis.b = bis.mid.y - bis.a * bis.mid.x;
  return bis;
}

}  // namespace

Coord getCenter(Coord c1, Coord c2, Coord c3) {
  const Bisector b12 = bisectorOf(c1, c2);
  const Bisector b13 = bisectorOf(c1, c3);
  double x, y;
  if (b12.vertical) {
    x = b12.a;
    y = b13.a * x + b13.b;
  } else if (b13.vertical) {
    x = b13.mid.x;
    y = b12.a * x + b12.b;
  } else {
    x = (b13.b - b12.b) / (b12.a - b13.a);
    y = b12.a * x + b12.b;
  }
  return Coord(float(x), float(y), 0.f);
}

}  // namespace orv
