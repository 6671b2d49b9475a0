#include "voronoi/crowding.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>

#include "host/parallel.h"

namespace orv {

namespace {

// Points a call of the passes takes: a few loads and stores each.
constexpr size_t kCrowdPoints = 1 << 16;

// A float's bits, mapped so that unsigned order is the order of value.
uint32_t sortable(float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  return u & 0x80000000u ? ~u : u | 0x80000000u;
}

// The strip of width `width` holding x + offset, as a key that sorts like
// the strip's number. Far strips are clamped into 32 bits (they merge, which
// only flags more) and a NaN falls into strip 0.
uint32_t stripOf(float x, double offset, double width) {
  const double s = std::floor((double(x) + offset) / width);
  const double c = std::isnan(s) ? 0.0 : std::fmax(-2147483648.0, std::fmin(s, 2147483647.0));
  return uint32_t(int32_t(c)) ^ 0x80000000u;
}

struct Keyed {
  uint64_t key;  // the strip, then y
  unsigned index;
  bool operator<(const Keyed& o) const { return key < o.key || (key == o.key && index < o.index); }
};

}  // namespace

// Two points within reach of each other in x share a strip of width
// 4 * reach in one of two sets of strips, offset by half a width: the lines
// of the two sets alternate 2 * reach apart, so a gap of at most reach meets
// one line at most. Within a strip the points go by y; the points between
// two within reach in y lie between them, so every step of that run is at
// most reach and flags both of its ends.
std::vector<char> crowdedPoints(const std::vector<Vec2f>& points, double reach) {
  const size_t n = points.size();
  std::vector<char> flags(n, 0);
  std::vector<Keyed> keyed(n);
  const double width = 4 * reach;
  for (const double offset : {0.0, 2 * reach}) {
    forChunks(n, kCrowdPoints, [&](size_t begin, size_t end) {
      for (size_t i = begin; i < end; ++i) {
        const Vec2f& p = points[i];
        // A point that is not finite goes with the crowded ones: the
        // tolerant order gives it no clear neighbourhood.
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) flags[i] = 1;
        keyed[i] = {uint64_t(stripOf(p.x, offset, width)) << 32 | sortable(p.y), unsigned(i)};
      }
    });
    parallelSort(keyed.begin(), keyed.end(), n >= grain::kSortKeys, std::less<Keyed>());
    auto close = [&](size_t a, size_t b) {
      return keyed[a].key >> 32 == keyed[b].key >> 32 &&
             double(points[keyed[b].index].y) - double(points[keyed[a].index].y) <= reach;
    };
    forChunks(n, kCrowdPoints, [&](size_t begin, size_t end) {
      for (size_t i = begin; i < end; ++i)
        if ((i > 0 && close(i - 1, i)) || (i + 1 < n && close(i, i + 1))) flags[keyed[i].index] = 1;
    });
  }
  return flags;
}

}  // namespace orv
