/*
 * Walks the fan of triangles around a site to build its Voronoi cell: an ordered list of vertex
 * indices, plus ray indices where the fan meets the hull. A triangle's number is also the index of
 * its Voronoi vertex, so the diagram's vertices and rays and the triangle-to-ray table must be
 * filled before tracing starts. If the first walk runs off the hull, a second one goes the other
 * way and the two are joined into a single chain. Orientation is settled last, by reversing the
 * whole cell.
 */
#include "voronoi/celltracer.h"

#include <algorithm>
#include <ostream>

// Last: Triangle's header defines function-like macros (org, dest, mark, ...).
#include <triangle.h>

namespace orv {

namespace {

// Cross product of two float vectors: products and difference in double,
// rounded to float, as every orientation test of the tracer takes it.
float crossF(float ax, float ay, float bx, float by) { return float(double(ax) * by - double(ay) * bx); }

}  // namespace

// Each corner is traced towards the neighbour counter-clockwise around it: with a, b, c
// counter-clockwise, that means crossing side ca for a, ab for b and bc for c.
void computeVoronoiCells(const std::vector<Coord>& points, const triangulateio& triangleOutput,
                         const std::vector<int>& triToRay, VoronoiDiagram& voronoiDiagram,
                         std::ostream& notes) {
  // Sized before any tracing, because traceCell works through a reference into this vector.
  voronoiDiagram.cells.resize(points.size());
  std::vector<bool> visited(points.size(), false);
  for (int t = 0; t < triangleOutput.numberoftriangles; ++t) {
    const int a = corner(triangleOutput, t, 0), b = corner(triangleOutput, t, 1),
              c = corner(triangleOutput, t, 2);
    const int bc = neighbour(triangleOutput, t, 0), ca = neighbour(triangleOutput, t, 1),
              ab = neighbour(triangleOutput, t, 2);
    if (!visited[size_t(a)])
      traceCell(a, t, ca, triangleOutput, voronoiDiagram.cells[size_t(a)], triToRay, voronoiDiagram, notes);
    if (!visited[size_t(b)])
      traceCell(b, t, ab, triangleOutput, voronoiDiagram.cells[size_t(b)], triToRay, voronoiDiagram, notes);
    if (!visited[size_t(c)])
      traceCell(c, t, bc, triangleOutput, voronoiDiagram.cells[size_t(c)], triToRay, voronoiDiagram, notes);
    // traceCell appends to its cell, so a site must not be traced again from a later triangle.
    visited[size_t(a)] = visited[size_t(b)] = visited[size_t(c)] = true;
  }
}

// Two sides of the triangle meet at V, and the one not leading to W is the way on. The final
// return serves V == c arriving over ca. If both sides at V are hull sides, W = -1 yields -1
// again, which ends the walk.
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
                               const VoronoiDiagram& voronoiDiagram, std::ostream& notes) {
  const int start = curVoronoiVertex;
  // Nothing is appended in this case; the caller has already stored the start vertex.
  if (nextVoronoiVertex == start || nextVoronoiVertex == -1) return true;
  bool ok = true;
  // A fan holds each triangle at most once: a longer walk is inconsistent input.
  for (int steps = 0;; ++steps) {
    if (steps > triangleOutput.numberoftriangles) {
      notes << "voronoi cell walk around site " << voronoiCentre << " did not close" << std::endl;
      return ok;
    }
    const int nn = getUnvisited(voronoiCentre, curVoronoiVertex, nextVoronoiVertex, triangleOutput);
    if (nn != -1) {
      const Coord& P = voronoiDiagram.vertices[size_t(curVoronoiVertex)];
      const Coord& Q = voronoiDiagram.vertices[size_t(nextVoronoiVertex)];
      const Coord& R = voronoiDiagram.vertices[size_t(nn)];
      // From P (0,0) and Q (1,0), R (1,1) gives +1, a left turn, while R (1,-1) gives -1 and
      // clears ok. The walk still continues, since the caller needs the full list to reverse it.
      if (crossF(Q.x - P.x, Q.y - P.y, R.x - Q.x, R.y - Q.y) < -FLOAT_ERROR) ok = false;
    }
    curVoronoiVertex = nextVoronoiVertex;
    nextVoronoiVertex = nn;
    vertices.push_back(unsigned(curVoronoiVertex));
    // The start is not appended again: a closed fan 0, 1, 2 adds only 1 and 2 here.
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
    // Side k lies opposite corner k, so V is an end of it unless V is that corner.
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
  // With d1 = (1,0) and d2 = (0,1) the product is 1, so d2 goes first: a counter-clockwise
  // boundary comes in along d2 and leaves along d1.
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
               const std::vector<int>& triToRay, const VoronoiDiagram& voronoiDiagram, std::ostream& notes) {
  const int V = voronoiCentre, s = startingVoronoiVertex, sn = startingNextVoronoiVertex;
  voronoiCell.vertices.push_back(unsigned(s));
  int cur = s, next = sn;
  bool ok =
      counterclockwiseTraversal(V, cur, next, triangleOutput, voronoiCell.vertices, voronoiDiagram, notes);
  if (next == -1) {
    // Open: the first walk reached the hull at cur; walk the other way from s.
    setInfiniteEdges(V, cur, triangleOutput, voronoiCell, triToRay, voronoiDiagram);
    int cur2 = s;
    // Passing sn as the visited side selects the other side of s at V.
    int next2 = getUnvisited(V, sn, s, triangleOutput);
    std::vector<unsigned> other;
    bool ok2 = counterclockwiseTraversal(V, cur2, next2, triangleOutput, other, voronoiDiagram, notes);
    if (voronoiCell.rays.size() == 1)
      setInfiniteEdges(V, cur2, triangleOutput, voronoiCell, triToRay, voronoiDiagram);
    std::vector<unsigned> firstWalk;
    firstWalk.swap(voronoiCell.vertices);
    voronoiCell.vertices.swap(other);
    // Must run before firstWalk is appended, so that only the second walk is turned round. First
    // walk 5, 6, 7 and second walk 4, 3 become 3, 4, 5, 6, 7, and the swap puts the ray found at 3
    // ahead of the one found at 7.
    reverseCellOrder(voronoiCell);
    voronoiCell.vertices.insert(voronoiCell.vertices.end(), firstWalk.begin(), firstWalk.end());
    // Orientation from the first ray; without one (inconsistent input only)
    // the walks' own verdicts decide, as for a one-vertex chain.
    if (voronoiCell.vertices.size() < 2 || voronoiCell.rays.empty()) {
      // For a single vertex both walks return true, so ok becomes false and the final reversal
      // undoes the ray swap above, restoring the order chosen by setInfiniteEdges.
      ok = ok && !ok2;
    } else {
      const Coord& P0 = voronoiDiagram.vertices[voronoiCell.vertices[0]];
      const Coord& P1 = voronoiDiagram.vertices[voronoiCell.vertices[1]];
      // Rays point outwards, so the negated direction is that of travel coming in to P0; a left
      // turn from it towards P1 means the chain is counter-clockwise.
      const Coord w = -voronoiDiagram.rays[voronoiCell.rays[0]].v;
      ok = crossF(w.x, w.y, P1.x - P0.x, P1.y - P0.y) >= -FLOAT_ERROR;
    }
  }
  if (!ok) reverseCellOrder(voronoiCell);
}

}  // namespace orv
