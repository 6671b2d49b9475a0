// Triangulated hexagonal lattices for the services' tests and benchmarks.
//
// hexLattice(R, jitter, seed): the points of the unit triangular lattice at
// hop distance at most R from the origin (3R(R + 1) + 1 nodes, a hexagon),
// each joined to its lattice neighbours, so every inner face is a triangle
// and the outer face is the ring of the 6R boundary nodes. Interior nodes are
// moved by up to `jitter` in x and in y (fixed seed; 0.2 keeps every triangle
// counter-clockwise). Positions are in the root graph's "viewLayout"; the
// embedding is computed. Header-only so that benchmarks can share it.
#ifndef TESSAREA_TESTS_HOST_LATTICE_H
#define TESSAREA_TESTS_HOST_LATTICE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "host/graph.h"
#include "host/property.h"

namespace lattice {

struct Lattice {
  orv::Graph* graph = nullptr;  // caller deletes
  orv::LayoutProperty* layout = nullptr;
  std::vector<orv::node> boundary;                  // the outer ring, in node order
  std::vector<std::array<orv::node, 3>> triangles;  // every inner face, counter-clockwise
};

inline Lattice hexLattice(int R, double jitter = 0.0, uint64_t seed = 1) {
  Lattice L;
  L.graph = orv::newGraph();
  L.layout = L.graph->getProperty<orv::LayoutProperty>("viewLayout");
  const int W = 2 * R + 1;
  std::vector<orv::node> at(size_t(W) * W);
  auto inside = [R](int q, int r) { return std::abs(q) <= R && std::abs(r) <= R && std::abs(q + r) <= R; };
  auto cell = [&](int q, int r) -> orv::node& { return at[size_t(r + R) * W + size_t(q + R)]; };
  uint64_t s = seed;
  auto uniform = [&s]() {  // splitmix64 in [-1, 1)
    uint64_t z = (s += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    return double(z >> 11) * (2.0 / 9007199254740992.0) - 1.0;
  };
  for (int r = -R; r <= R; ++r)
    for (int q = -R; q <= R; ++q) {
      if (!inside(q, r)) continue;
      orv::node n = L.graph->addNode();
      cell(q, r) = n;
      double x = q + 0.5 * r, y = r * std::sqrt(3.0) / 2.0;
      bool onRing = std::max({std::abs(q), std::abs(r), std::abs(q + r)}) == R;
      if (onRing)
        L.boundary.push_back(n);
      else if (jitter > 0) {
        x += jitter * uniform();
        y += jitter * uniform();
      }
      L.layout->setNodeValue(n, orv::Coord(float(x), float(y), 0));
    }
  const int dq[3] = {1, 0, -1}, dr[3] = {0, 1, 1};
  for (int r = -R; r <= R; ++r)
    for (int q = -R; q <= R; ++q) {
      if (!inside(q, r)) continue;
      for (int k = 0; k < 3; ++k)
        if (inside(q + dq[k], r + dr[k])) L.graph->addEdge(cell(q, r), cell(q + dq[k], r + dr[k]));
      if (inside(q + 1, r) && inside(q, r + 1))
        L.triangles.push_back({cell(q, r), cell(q + 1, r), cell(q, r + 1)});
      if (inside(q + 1, r) && inside(q + 1, r + 1) && inside(q, r + 1))
        L.triangles.push_back({cell(q + 1, r), cell(q + 1, r + 1), cell(q, r + 1)});
    }
  L.layout->computeEmbedding(L.graph);
  return L;
}

}  // namespace lattice

#endif
