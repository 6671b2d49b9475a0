// orvane-core's one parallel policy: a process-wide pool of threads and the
// ways work is divided over it.
//
// 1. The pool is made on first use with threadCount() threads, the calling
//    thread counted: by default the CPUs this process may run on (its
//    affinity mask, so `taskset -c 2,3` gives 2); the environment variable
//    TESSAREA_THREADS, read once, overrides it, and setThreadCount() (for
//    hosts and tests) overrides both. Idle workers sleep on a condition
//    variable; no wait in this module spins.
// 2. Every primitive returns once all its calls are done. An exception thrown
//    by a call is thrown on to the caller then: the one of the lowest index
//    when several fail.
// 3. Calls may themselves use these primitives: a waiting thread first runs
//    the calls of its own work that no thread has taken, so nesting never
//    deadlocks, and with one thread everything runs on the caller, in index
//    order.
// 4. Results never depend on the thread count: forChunks cuts [0, n) by its
//    grain alone, inHalves always in the same two halves, and parallelSort
//    has one answer. Which thread runs a call is not fixed, so a call must
//    touch only what its indices own.
//
// runTasks(count, f): f(i) for every i in [0, count), side by side.
//
// forChunks(n, grain, f): f(begin, end) over [0, n) cut into chunks of
// `grain` indices, the last one taking the remainder (so n < 2 * grain is one
// call f(0, n)), side by side.
//
// inHalves(n, split, f): f(0, n / 2) and f(n / 2, n) side by side when
// `split`, one call f(0, n) otherwise: for work that keeps one result per half.
//
// bothOf(split, a, b): a() and b() side by side when `split`, else a() then b().
//
// takeInRuns(next, n, run, f): calls f(i) for the indices of [0, n) this
// thread takes from the shared counter `next`, `run` at a time: threads
// sharing one counter (from 0) call f once for every index between them, the
// faster taking more, which balances work of very uneven sizes.
//
// alongside(a, b): a() on a worker that starts it at once and b() on the
// caller, returning true once both are done; false, running neither, when no
// worker is idle. For work whose two parts wait for each other, which must
// therefore run at the same time.
//
// parallelSort(first, last, split, less): std::sort's result, from parts
// sorted side by side and merged (see below).
//
// The grains, the sizes below which work is not worth dividing, are named in
// namespace grain at the end.
#ifndef ORV_PARALLEL_H
#define ORV_PARALLEL_H

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <type_traits>

namespace orv {

// The number of threads the pool runs work on, the calling thread counted.
unsigned threadCount();
// Sets the number of threads from now on (0: the machine's default again).
// REQUIRES: no work runs on the pool.
void setThreadCount(unsigned count);

namespace detail {
using Call = void (*)(void*, size_t);
void runTasks(size_t count, Call call, void* f);
bool alongside(Call callA, void* a, Call callB, void* b);
template <typename F>
void* erase(F& f) {
  return const_cast<void*>(static_cast<const void*>(std::addressof(f)));
}
template <typename F>
void callOf(void* f, size_t i) {
  (*static_cast<F*>(f))(i);
}
}  // namespace detail

template <typename F>
void runTasks(size_t count, F&& f) {
  using G = std::remove_reference_t<F>;
  detail::runTasks(count, &detail::callOf<G>, detail::erase(f));
}

template <typename F>
void forChunks(size_t n, size_t grain, F&& f) {
  const size_t g = std::max<size_t>(1, grain), chunks = std::max<size_t>(1, n / g);
  runTasks(chunks, [&](size_t k) { f(k * g, k + 1 == chunks ? n : (k + 1) * g); });
}

template <typename F>
void inHalves(size_t n, bool split, F&& f) {
  if (!split) {
    f(size_t(0), n);
    return;
  }
  runTasks(2, [&](size_t k) { k == 0 ? f(size_t(0), n / 2) : f(n / 2, n); });
}

template <typename A, typename B>
void bothOf(bool split, A&& a, B&& b) {
  if (!split) {
    a();
    b();
    return;
  }
  runTasks(2, [&](size_t k) { k == 0 ? a() : b(); });
}

template <typename F>
void takeInRuns(std::atomic<size_t>& next, size_t n, size_t run, F&& f) {
  for (size_t first; (first = next.fetch_add(run)) < n;)
    for (size_t i = first; i < std::min(first + run, n); ++i) f(i);
}

template <typename A, typename B>
bool alongside(A&& a, B&& b) {
  auto callA = [&](size_t) { a(); };
  auto callB = [&](size_t) { b(); };
  return detail::alongside(&detail::callOf<decltype(callA)>, &callA, &detail::callOf<decltype(callB)>,
                           &callB);
}

namespace grain {
// The sizes work is divided by. A chunk size (forChunks) is the least work a
// call gets, so work of under twice it runs as one call; a threshold is the
// least work split in two. Each is where dividing starts to cost less than
// it saves on the machines measured (bench/scaling).

// Chunk of graph nodes to embed (ordering a node's edges by angle, ~1 us).
constexpr size_t kEmbedNodes = 25000;
// Chunk of darts of a rotation system to list, and of twins to find (a few
// loads each); nodes go in chunks of half as many, having two darts on average.
constexpr size_t kRotationDarts = 100000;
// Chunk of darts whose heads the barycentric layout gathers (one load each).
constexpr size_t kHeadDarts = 1 << 17;
// Chunk of grid nodes asked whether they are near a site (six hash probes).
constexpr size_t kGridSiteNodes = 2048;
// Threshold of unknowns of the barycentric system whose rows are made in halves.
constexpr size_t kBarycenterRows = 1 << 15;
// Threshold of darts of a planarity check whose components and faces are
// traced side by side.
constexpr size_t kGraphTestDarts = 200000;
// Chunk of rows of a multigrid product formed as one part (one accumulator).
constexpr size_t kMultigridProductRows = 4096;
// Threshold of unknowns of a multigrid level whose products the two solves of
// a pair share, meeting twice a product: below it the meetings cost more.
constexpr size_t kMultigridSharedRows = 32768;
// Chunk of entries of a vector step of the multigrid's conjugate gradient (a
// dot product, x += alpha p; a few loads each).
constexpr size_t kMultigridVectorEntries = 1 << 16;
// Threshold of keys (points, positions) sorted in parts and merged, and
// looked up in halves; a part has at least half as many.
constexpr size_t kSortKeys = 50000;
// Threshold of regions whose bands, or whose glyph data, two threads make:
// regions vary by orders of magnitude, so fewer would rarely balance.
constexpr size_t kRegions = 256;
// Regions a thread takes from a shared counter at once: few enough to
// balance, enough that the counter is not contended.
constexpr size_t kRegionRun = 16;
}  // namespace grain

// Sorts [first, last) by `less`, a strict weak order under which equivalent
// elements are equal, so that there is one sorted sequence whatever the parts:
// when `split`, parts of at least grain::kSortKeys / 2 keys, one a thread, are
// sorted side by side, then merged pairwise, the merges of a round side by
// side.
template <typename It, typename Less>
void parallelSort(It first, It last, bool split, Less less) {
  const size_t n = size_t(last - first);
  const size_t parts =
      split ? std::max<size_t>(1, std::min<size_t>(threadCount(), n / (grain::kSortKeys / 2))) : 1;
  if (parts == 1) {
    std::sort(first, last, less);
    return;
  }
  auto bound = [&](size_t k) { return first + n * k / parts; };
  runTasks(parts, [&](size_t k) { std::sort(bound(k), bound(k + 1), less); });
  for (size_t width = 1; width < parts; width *= 2)
    runTasks((parts + 2 * width - 1) / (2 * width), [&](size_t m) {
      const size_t k = 2 * width * m;
      if (k + width < parts)
        std::inplace_merge(bound(k), bound(k + width), bound(std::min(parts, k + 2 * width)), less);
    });
}

}  // namespace orv

#endif
