// PositionIndex<Key, Value>: values found by position, under the tolerant
// identity of points.
//
//  1. Two positions are the same when every coordinate differs by at most
//     kTolerance, the difference formed in double: the equivalence of
//     VecLess (host/geometry.h). Key is Vec2f or Coord (z then counts too).
//  2. find(p) gives the entry inserted first among those at the same
//     position as p, or null. The answer depends on the entries and the
//     order they were inserted in, nothing else: not on capacity, hashing or
//     the order of look-ups. (An ordered map under the tolerant comparison,
//     which is no strict weak order, answers by the shape of its tree.)
//  3. insert(p, v) adds (p, v) unless an entry is at p's position, and gives
//     that entry and whether it was added; operator[](p) gives the value of
//     find(p), adding (p, Value()) when there is none. The key an entry was
//     added with stays its key.
//  4. entries() lists the entries in insertion order; pointers to entries
//     stay valid until the next insertion. clear() keeps the capacity and
//     costs O(size()).
//  5. Cells of side 16 x kTolerance, more than twice the tolerance, so that
//     the positions the same as p lie in at most two cells per axis, and in
//     one but for a chance of 1/8 per axis: a look-up probes at most four
//     cells, 1.27 on average. Cost: O(1) expected per operation for points
//     farther apart than the cell side; 40 to 64 bytes a Vec2f entry.
#ifndef ORV_POSITIONINDEX_H
#define ORV_POSITIONINDEX_H

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "host/flatmap.h"
#include "host/geometry.h"

namespace orv {

template <typename Key, typename Value>
class PositionIndex {
 public:
  struct Entry {
    Key key;
    Value value;
  };

  static constexpr double kCellSide = 16 * kTolerance;

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const std::vector<Entry>& entries() const { return entries_; }

  // Keeps the capacity at a cost of O(size()), not of the capacity: an index
  // refilled per region costs what the region holds.
  void clear() {
    for (const Entry& e : entries_) cells_.erase(cellKey(cellOf(e.key.x), cellOf(e.key.y)));
    entries_.clear();
    next_.clear();
  }
  void reserve(size_t n) {
    entries_.reserve(n);
    next_.reserve(n);
    cells_.reserve(n);
  }

  const Entry* find(const Key& p) const {
    const uint32_t i = first(p);
    return i == kNone ? nullptr : &entries_[i];
  }
  Entry* find(const Key& p) {
    const uint32_t i = first(p);
    return i == kNone ? nullptr : &entries_[i];
  }

  std::pair<Entry*, bool> insert(const Key& p, const Value& v) {
    if (Entry* e = find(p)) return {e, false};
    const uint32_t i = uint32_t(entries_.size());
    entries_.push_back({p, v});
    uint32_t& head = *cells_.insert(cellKey(cellOf(p.x), cellOf(p.y)), kNone).first;
    next_.push_back(head);
    head = i;
    return {&entries_.back(), true};
  }

  Value& operator[](const Key& p) { return insert(p, Value()).first->value; }

 private:
  static constexpr uint32_t kNone = 0xffffffffu;

  // A coordinate beyond 2^62 cells, infinite or NaN falls into the last
  // cell on its side (NaN: cell 0); such keys then meet only their cell's
  // entries, which keeps the answer a function of the entries and their order.
  static int64_t cellOf(double v) {
    const double c = std::floor(v / kCellSide), limit = 4611686018427387904.0;
    if (c >= -limit && c <= limit) return int64_t(c);
    return c > 0 ? int64_t(limit) : c < 0 ? -int64_t(limit) : 0;
  }
  // Distinct cells may share a key (the pair of cells is hashed to 32 bits,
  // which keeps a slot of the cell table at 12 bytes): a look-up checks
  // every entry it meets, so that costs time, never answers.
  static uint32_t cellKey(int64_t cx, int64_t cy) {
    return uint32_t(mixBits((uint64_t(uint32_t(cx)) << 32) | uint32_t(cy)) >> 32);
  }

  static bool same(const Vec2f& a, const Vec2f& b) {
    return tolerantCompare(a.x, b.x) == 0 && tolerantCompare(a.y, b.y) == 0;
  }
  static bool same(const Coord& a, const Coord& b) {
    return tolerantCompare(a.x, b.x) == 0 && tolerantCompare(a.y, b.y) == 0 && tolerantCompare(a.z, b.z) == 0;
  }

  // The least index of an entry at p's position, or kNone. The cells that
  // can hold one span [v - tolerance, v + tolerance] per axis, widened by a
  // hair against rounding in the division; a cell side above twice the
  // tolerance keeps that to two cells.
  uint32_t first(const Key& p) const {
    if (entries_.empty()) return kNone;
    const double reach = kTolerance * (1 + 1e-9);
    const int64_t x0 = cellOf(double(p.x) - reach), x1 = cellOf(double(p.x) + reach);
    const int64_t y0 = cellOf(double(p.y) - reach), y1 = cellOf(double(p.y) + reach);
    uint32_t best = kNone;
    for (int64_t cx = x0; cx <= x1; ++cx)
      for (int64_t cy = y0; cy <= y1; ++cy) {
        const uint32_t* head = cells_.find(cellKey(cx, cy));
        if (!head) continue;
        // A cell's chain runs from its newest entry to its oldest.
        for (uint32_t i = *head; i != kNone; i = next_[i])
          if (i < best && same(entries_[i].key, p)) best = i;
      }
    return best;
  }

  std::vector<Entry> entries_;
  std::vector<uint32_t> next_;         // the next older entry of the same cell
  FlatMap<uint32_t, uint32_t> cells_;  // cell key -> its newest entry
};

}  // namespace orv

#endif
