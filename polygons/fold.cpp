// MergeFold: the recursive merge's fold of mergePolygon, spliced in place
// where the union is the plain one (see union.h).
#include <cmath>

#include "polygons/union.h"

namespace orv {

namespace {

// The side of the index's cells: far below the spacing of a map's grid
// points, so a cell mostly holds one point or none, and far above the
// tolerance, so a look-up mostly probes one cell.
constexpr double kCell = 64 * kTolerance;
// How far from p a point at p's position can lie along an axis, widened by a
// hair against rounding in the division by the cell side.
constexpr double kReach = kTolerance * (1 + 1e-9);

int64_t cellOf(double v) { return int64_t(std::floor(v / kCell)); }
uint64_t cellKey(int64_t cx, int64_t cy) { return (uint64_t(uint32_t(cx)) << 32) | uint64_t(uint32_t(cy)); }
uint64_t cellKey(const Coord& p) { return cellKey(cellOf(p.x), cellOf(p.y)); }
// One position under the union's point identity.
bool samePosition(const Coord& a, const Coord& b) {
  return tolerantCompare(a.x, b.x) == 0 && tolerantCompare(a.y, b.y) == 0 && tolerantCompare(a.z, b.z) == 0;
}
// The shoelace term of the side p -> q, in float as adjustPolygon forms it.
float term(const Coord& p, const Coord& q) { return p.x * q.y - q.x * p.y; }

}  // namespace

unsigned MergeFold::newPoint(const Coord& p) {
  unsigned i;
  if (!freePoints_.empty()) {
    i = freePoints_.back();
    freePoints_.pop_back();
  } else {
    i = unsigned(pool_.size());
    pool_.emplace_back();
  }
  pool_[i] = {p, kNone, kNone, kNone};
  return i;
}

void MergeFold::freePoint(unsigned i) { freePoints_.push_back(i); }

unsigned MergeFold::newRing() {
  if (!freeRings_.empty()) {
    unsigned r = freeRings_.back();
    freeRings_.pop_back();
    return r;
  }
  rings_.emplace_back();
  return unsigned(rings_.size() - 1);
}

unsigned MergeFold::lookup(const RingData& r, const Coord& p, bool& several) const {
  several = false;
  unsigned found = kNone;
  const int64_t x0 = cellOf(double(p.x) - kReach), x1 = cellOf(double(p.x) + kReach);
  const int64_t y0 = cellOf(double(p.y) - kReach), y1 = cellOf(double(p.y) + kReach);
  for (int64_t cx = x0; cx <= x1; ++cx)
    for (int64_t cy = y0; cy <= y1; ++cy) {
      const unsigned* head = r.cells.find(cellKey(cx, cy));
      if (!head) continue;
      for (unsigned i = *head; i != kNone; i = pool_[i].cellNext) {
        if (!samePosition(pool_[i].p, p)) continue;
        several = several || found != kNone;
        found = i;
      }
    }
  return found;
}

void MergeFold::index(RingData& r, unsigned i) {
  auto [head, added] = r.cells.insert(cellKey(pool_[i].p), i);
  pool_[i].cellNext = added ? kNone : *head;
  *head = i;
}

void MergeFold::unindex(RingData& r, unsigned i) {
  const uint64_t cell = cellKey(pool_[i].p);
  unsigned* head = r.cells.find(cell);
  if (*head == i) {
    if (pool_[i].cellNext == kNone)
      r.cells.erase(cell);
    else
      *head = pool_[i].cellNext;
    return;
  }
  unsigned k = *head;
  while (pool_[k].cellNext != i) k = pool_[k].cellNext;
  pool_[k].cellNext = pool_[i].cellNext;
}

MergeFold::Ring MergeFold::ring(const std::vector<Coord>& polygon) {
  const Ring handle = newRing();
  RingData& r = rings_[handle];
  r = RingData();
  const unsigned n = unsigned(polygon.size());
  unsigned prev = kNone;
  for (unsigned k = 0; k < n; ++k) {
    unsigned i = newPoint(polygon[k]);
    if (prev == kNone)
      r.head = i;
    else
      pool_[prev].next = i;
    pool_[i].prev = prev;
    prev = i;
  }
  if (n == 0) return handle;
  pool_[prev].next = r.head;
  pool_[r.head].prev = prev;
  r.size = n;
  // A splice reads each ring as a simple ring whose orientation no rounding
  // of the shoelace sum can flip; other rings have no index.
  r.simple = n >= 3;
  if (r.simple) r.cells.reserve(n);
  double sum = 0, absSum = 0;  // shoelace terms (float each), their sum and absolute sum
  unsigned i = r.head;
  for (unsigned k = 0; k < n; ++k, i = pool_[i].next) {
    const Coord& p = pool_[i].p;
    float t = term(p, pool_[pool_[i].next].p);
    sum += t;
    absSum += std::fabs(t);
    if (!r.simple) continue;
    bool several = false;
    // A non-finite point has no cell.
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || lookup(r, p, several) != kNone)
      r.simple = false;
    else
      index(r, i);
  }
  r.simple = r.simple && sum < -1e-9 * absSum;
  if (!r.simple) r.cells = FlatMap<uint64_t, unsigned>();
  return handle;
}

void MergeFold::points(Ring handle, std::vector<Coord>& out) const {
  const RingData& r = rings_[handle];
  out.clear();
  unsigned i = r.head;
  for (unsigned k = 0; k < r.size; ++k, i = pool_[i].next) out.push_back(pool_[i].p);
}

void MergeFold::release(Ring handle) {
  RingData& r = rings_[handle];
  unsigned i = r.head;
  for (unsigned k = 0; k < r.size; ++k) {
    unsigned next = pool_[i].next;
    freePoint(i);
    i = next;
  }
  r = RingData();
  freeRings_.push_back(handle);
}

void MergeFold::merge(Ring& acc, Ring other) {
  if (rings_[acc].simple && rings_[other].simple && splice(acc, other)) {
    ++spliced_;
    return;
  }
  ++delegated_;
  points(acc, a_);
  points(other, b_);
  merger_.merge(a_, b_, merged_);
  release(acc);
  release(other);
  acc = ring(merged_);
}

// The plain union, spliced. X is the smaller ring, Y the larger; the shared
// chain is x_1..x_s along X and y_s..y_1 along Y (y_j the point at x_j's
// position). The union keeps Y's points but y_2..y_(s-1), and X's off the
// chain: y_s -> X after x_s ... X before x_1 -> y_1. The chain's ends keep
// acc's positions, as mergePolygon places a point where it first met it.
// The union starts where mergePolygon's walk starts, for the later stages
// read a region from its first point (its border, and through it the
// relaxed layout): at acc's first point when it is off the chain, at the
// point after the chain's start in the union when it is the start of the
// chain, else at the chain's end. Returns false, changing nothing, when the
// union is not plain.
bool MergeFold::splice(Ring& acc, Ring other) {
  const bool accIsX = rings_[acc].size <= rings_[other].size;
  const Ring xr = accIsX ? acc : other, yr = accIsX ? other : acc;
  RingData& X = rings_[xr];
  RingData& Y = rings_[yr];
  const unsigned n = X.size;
  run_.clear();
  match_.clear();
  unsigned shared = 0;
  unsigned i = X.head;
  for (unsigned k = 0; k < n; ++k, i = pool_[i].next) {
    bool several = false;
    unsigned m = lookup(Y, pool_[i].p, several);
    // Two of Y's points, apart, at the position of one of X's: which of
    // them the union joins depends on the order the points are met in.
    if (several) return false;
    run_.push_back(i);
    match_.push_back(m);
    if (m != kNone) ++shared;
  }
  if (shared < 2 || shared == n || shared >= Y.size) return false;
  unsigned starts = 0, first = 0;
  for (unsigned k = 0; k < n; ++k)
    if (match_[k] != kNone && match_[(k + n - 1) % n] == kNone) {
      ++starts;
      first = k;
    }
  if (starts != 1) return false;
  auto x = [&](unsigned j) { return run_[(first + j) % n]; };
  auto y = [&](unsigned j) { return match_[(first + j) % n]; };
  for (unsigned j = 0; j + 1 < shared; ++j)
    if (pool_[y(j + 1)].next != y(j)) return false;

  // Chain start and end as acc runs: x_1 and x_s when acc is X, y_s and y_1
  // when acc is Y; kept as Y's points.
  const unsigned last = shared - 1;
  const unsigned chainStart = accIsX ? y(0) : y(last), chainEnd = accIsX ? y(last) : y(0);
  enum { KeepHead, AfterStart, AtEnd } rule = KeepHead;
  unsigned accHeadAt = kNone;  // its place on the chain, counted along X
  if (accIsX) {
    if (match_[0] != kNone) accHeadAt = (n - first) % n;
  } else {
    for (unsigned j = 0; j <= last; ++j)
      if (y(j) == Y.head) accHeadAt = j;
  }
  if (accHeadAt != kNone) {
    const bool atStart = accIsX ? accHeadAt == 0 : accHeadAt == last;
    rule = atStart ? AfterStart : AtEnd;
  }
  const unsigned keptHead = accIsX ? X.head : Y.head;
  if (accIsX)
    for (unsigned j : {0u, last}) {
      unindex(Y, y(j));
      pool_[y(j)].p = pool_[x(j)].p;
      index(Y, y(j));
    }

  const unsigned afterX = pool_[x(last)].next, beforeX = pool_[x(0)].prev;
  const unsigned y1 = y(0), ys = y(last);
  for (unsigned j = 1; j < last; ++j) {
    unindex(Y, y(j));
    freePoint(y(j));
  }
  for (unsigned j = 0; j <= last; ++j) freePoint(x(j));
  pool_[ys].next = afterX;
  pool_[afterX].prev = ys;
  pool_[beforeX].next = y1;
  pool_[y1].prev = beforeX;
  for (unsigned k = afterX;; k = pool_[k].next) {
    index(Y, k);
    if (k == beforeX) break;
  }
  Y.size = Y.size + n - 2 * shared + 2;
  Y.head = rule == KeepHead ? keptHead : rule == AfterStart ? pool_[chainStart].next : chainEnd;
  X = RingData();
  freeRings_.push_back(xr);
  acc = yr;
  return true;
}

}  // namespace orv
