// Breadth-first searches in hops, and a centre of least eccentricity, over
// an adjacency in compressed rows: `adj.firstDart(u)` .. `adj.firstDart(u + 1)`
// are the slots of node u's neighbours, in order, and `adj.head(k)` is the
// neighbour in slot k (a RotationSystem is one such adjacency). Nodes are
// 0 .. n - 1. The storage is kept between searches and between graphs.
#ifndef ORV_HOPSEARCH_H
#define ORV_HOPSEARCH_H

#include <algorithm>
#include <vector>

#include "host/graph.h"

namespace orv {

class HopSearch {
 public:
  // Ready for a graph of n nodes.
  void reset(unsigned n) {
    hops_.assign(n, kInvalidId);
    reached_.clear();
    lower_.resize(n);
    swept_.resize(n);
  }

  // Hops from `from` to every node it reaches, neighbours taken in slot
  // order; returns the nodes reached in visiting order. The hops of the
  // others are kInvalidId.
  template <typename Adjacency>
  const std::vector<unsigned>& run(const Adjacency& adj, unsigned from) {
    for (unsigned v : reached_) hops_[v] = kInvalidId;
    reached_.assign(1, from);
    hops_[from] = 0;
    for (size_t q = 0; q < reached_.size(); ++q) {
      const unsigned u = reached_[q];
      for (unsigned k = adj.firstDart(u), end = adj.firstDart(u + 1); k < end; ++k) {
        const unsigned v = adj.head(k);
        if (hops_[v] == kInvalidId) {
          hops_[v] = hops_[u] + 1;
          reached_.push_back(v);
        }
      }
    }
    return reached_;
  }
  // A node of least eccentricity in hops of the connected piece that holds
  // `from`, which must be the least node of its piece (as when pieces are
  // taken in node order); ties go to the first in node order. The search
  // from `from` that finds the piece is the first sweep. Each search bounds
  // every node's eccentricity from below (ecc(v) >= max(d, ecc(s) - d)); the
  // next starts at the unswept node of least bound, until none can beat the
  // best eccentricity measured. On trees this settles after a few searches;
  // the cap of kMaxSweeps keeps the cost linear on graphs where it would not
  // (a long cycle, whose nodes all tie).
  static constexpr unsigned kMaxSweeps = 16;
  template <typename Adjacency>
  unsigned centreOfPieceFrom(const Adjacency& adj, unsigned from) {
    run(adj, from);
    piece_.assign(reached_.begin(), reached_.end());
    std::sort(piece_.begin(), piece_.end());
    const std::vector<unsigned>& piece = piece_;
    for (unsigned v : piece) {
      lower_[v] = 0;
      swept_[v] = 0;
    }
    unsigned best = kInvalidId, bestNode = from, candidate = from;
    for (unsigned sweep = 0; sweep < kMaxSweeps; ++sweep) {
      if (sweep > 0) run(adj, candidate);
      swept_[candidate] = 1;
      const unsigned ecc = hops_[reached_.back()];
      if (ecc < best) {
        best = ecc;
        bestNode = candidate;
      }
      unsigned next = kInvalidId;
      for (unsigned v : piece) {
        const unsigned d = hops_[v];
        lower_[v] = std::max({lower_[v], d, ecc - d});
        if (!swept_[v] && lower_[v] < best && (next == kInvalidId || lower_[v] < lower_[next])) next = v;
      }
      if (next == kInvalidId) break;
      candidate = next;
    }
    return bestNode;
  }

 private:
  std::vector<unsigned> hops_, reached_, lower_, piece_;
  std::vector<char> swept_;
};

}  // namespace orv

#endif
