// MergeFold: the recursive merge's fold of mergePolygon, spliced in place
// where the union is the plain one (see union.h).
#include <cmath>

#include "polygons/union.h"

namespace orv {

namespace {

// Points closer than this in x and in y could be one point, or be taken for
// one another, under the tolerant order; rings that have such pairs are left
// to mergePolygon itself.
constexpr double kNear = 2 * kTolerance;
// The side of the index's cells: 32 times kNear, far below the spacing of a
// map's grid points, so a cell holds one point or none, and a point lies
// within kNear of a neighbouring cell, which a look-up probes too, in about
// one case in eight along each axis (within twice kNear of either side).
constexpr double kCell = 32 * kNear;
// A look-up probes the neighbouring cell along an axis when the point lies
// within twice kNear of that side, a margin no rounding of the division
// crosses.
constexpr double kNearSide = 2 * kNear / kCell;

int64_t cellOf(float v) { return int64_t(std::floor(double(v) / kCell)); }
// The cells along one axis that hold every position within kNear of v:
// v's own, and the one before or after it when v lies near that side.
void cellsNear(float v, int64_t& first, int64_t& last) {
  const double t = double(v) / kCell, c = std::floor(t);
  first = last = int64_t(c);
  if (t - c < kNearSide)
    --first;
  else if (t - c > 1 - kNearSide)
    ++last;
}
uint64_t cellKey(int64_t cx, int64_t cy) { return (uint64_t(uint32_t(cx)) << 32) | uint64_t(uint32_t(cy)); }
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
  pool_[i] = {p, kNone, kNone};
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

void MergeFold::CellIndex::reserve(size_t entries) {
  size_t slots = 16;
  while (slots < 2 * entries) slots *= 2;
  if (slots > slots_.size()) rehash(slots);
}

void MergeFold::CellIndex::insert(uint64_t cell, unsigned point) {
  if (2 * (used_ + 1) > slots_.size()) rehash(slots_.empty() ? 16 : 2 * slots_.size());
  size_t s = home(cell);
  while (slots_[s].point != kNone) s = (s + 1) & mask();
  slots_[s] = {cell, point};
  ++used_;
}

void MergeFold::CellIndex::erase(uint64_t cell, unsigned point) {
  size_t hole = home(cell);
  while (slots_[hole].cell != cell || slots_[hole].point != point) hole = (hole + 1) & mask();
  // Backward shift: an entry after the hole moves into it when the hole lies
  // between the entry's home slot and its slot, so no probe meets a gap.
  for (size_t s = (hole + 1) & mask(); slots_[s].point != kNone; s = (s + 1) & mask())
    if (((s - home(slots_[s].cell)) & mask()) >= ((s - hole) & mask())) {
      slots_[hole] = slots_[s];
      hole = s;
    }
  slots_[hole].point = kNone;
  --used_;
}

void MergeFold::CellIndex::rehash(size_t slots) {
  std::vector<Entry> old(slots);
  old.swap(slots_);
  shift_ = unsigned(64 - __builtin_ctzll(slots_.size()));
  used_ = 0;
  for (const Entry& e : old)
    if (e.point != kNone) insert(e.cell, e.point);
}

void MergeFold::CellIndex::clear() {
  std::vector<Entry>().swap(slots_);
  used_ = 0;
  shift_ = 64;
}

unsigned MergeFold::lookup(const RingData& r, const Coord& p, bool& near) const {
  near = false;
  unsigned found = kNone;
  int64_t x0, x1, y0, y1;
  cellsNear(p.x, x0, x1);
  cellsNear(p.y, y0, y1);
  for (int64_t cx = x0; cx <= x1; ++cx)
    for (int64_t cy = y0; cy <= y1; ++cy)
      r.cells.forEach(cellKey(cx, cy), [&](unsigned i) {
        const Coord& q = pool_[i].p;
        if (q == p)
          found = i;
        else if (std::fabs(double(q.x) - p.x) <= kNear && std::fabs(double(q.y) - p.y) <= kNear)
          near = true;
      });
  return found;
}

void MergeFold::index(RingData& r, unsigned i) {
  r.cells.insert(cellKey(cellOf(pool_[i].p.x), cellOf(pool_[i].p.y)), i);
}

void MergeFold::unindex(RingData& r, unsigned i) {
  r.cells.erase(cellKey(cellOf(pool_[i].p.x), cellOf(pool_[i].p.y)), i);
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
  r.clean = n >= 3;
  if (r.clean) r.cells.reserve(n);
  double sum = 0, absSum = 0;  // shoelace terms (float each), their sum and absolute sum
  unsigned i = r.head;
  for (unsigned k = 0; k < n; ++k, i = pool_[i].next) {
    const Coord& p = pool_[i].p;
    float t = term(p, pool_[pool_[i].next].p);
    sum += t;
    absSum += std::fabs(t);
    if (!r.clean) continue;
    bool near = false;
    if (p.z != 0 || !std::isfinite(p.x) || !std::isfinite(p.y) || lookup(r, p, near) != kNone || near)
      r.clean = false;
    else
      index(r, i);
  }
  r.clean = r.clean && sum < -1e-9 * absSum;
  if (!r.clean) r.cells.clear();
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
  if (rings_[acc].clean && rings_[other].clean && splice(acc, other)) {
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
// chain is x_1..x_s along X and y_s..y_1 along Y (y_j the point equal to
// x_j). The union keeps Y's points but y_2..y_(s-1), and X's off the chain:
// y_s -> X after x_s ... X before x_1 -> y_1. Its first point is where
// mergePolygon's walk starts, read off which of acc's points comes first:
// acc's first point when it is off the chain, the point after the chain's
// start in the union when it is the start of the chain, else the chain's
// end. Returns false, changing nothing, when the union is not plain.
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
    bool near = false;
    unsigned m = lookup(Y, pool_[i].p, near);
    if (near) return false;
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
