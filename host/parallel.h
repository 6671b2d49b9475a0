// orvane-core's split of independent work between two threads.
//
// sortInHalves(first, last, split, less): std::sort's result, from two
// sorted halves merged (see below).
//
// inHalves(n, split, f): calls f(begin, end) for the indices [0, n), as
// f(0, n / 2) on a helper thread and f(n / 2, n) on the calling thread when
// `split`, as one call f(0, n) otherwise; returns when every call is done.
// f must be safe to run on both halves at once (each touching only what its
// indices own). An exception thrown by either call is thrown on to the
// caller once both are done (the calling thread's first). The machines the
// map pipeline targets have two cores.
//
// bothOf(split, a, b): a() on a helper thread and b() on the calling thread
// when `split`, else a() then b(); returns when both are done, an exception
// of either handed on as inHalves does.
//
// takeInRuns(next, n, run, f): calls f(i) for the indices of [0, n) this
// thread takes from the shared counter `next`, `run` at a time: threads
// sharing one counter (from 0) call f once for every index between them, the
// faster taking more, which balances work of very uneven sizes.
#ifndef ORV_PARALLEL_H
#define ORV_PARALLEL_H

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <thread>

namespace orv {

template <typename F>
void inHalves(size_t n, bool split, F&& f) {
  if (!split) {
    f(size_t(0), n);
    return;
  }
  std::exception_ptr helperFailure, ownFailure;
  std::thread helper([&] {
    try {
      f(size_t(0), n / 2);
    } catch (...) {
      helperFailure = std::current_exception();
    }
  });
  try {
    f(n / 2, n);
  } catch (...) {
    ownFailure = std::current_exception();
  }
  helper.join();
  if (ownFailure) std::rethrow_exception(ownFailure);
  if (helperFailure) std::rethrow_exception(helperFailure);
}

template <typename A, typename B>
void bothOf(bool split, A&& a, B&& b) {
  inHalves(2, split, [&](size_t begin, size_t end) {
    if (begin == 0) a();
    if (end == 2) b();
  });
}

template <typename F>
void takeInRuns(std::atomic<size_t>& next, size_t n, size_t run, F&& f) {
  for (size_t first; (first = next.fetch_add(run)) < n;)
    for (size_t i = first; i < std::min(first + run, n); ++i) f(i);
}

// Sorts [first, last) by `less`, a strict weak order under which equivalent
// elements are equal, so that there is one sorted sequence: when `split`,
// each half is sorted on a thread of its own, then the halves are merged.
template <typename It, typename Less>
void sortInHalves(It first, It last, bool split, Less less) {
  const size_t n = size_t(last - first);
  inHalves(n, split, [&](size_t begin, size_t end) { std::sort(first + begin, first + end, less); });
  if (split) std::inplace_merge(first, first + n / 2, last, less);
}

}  // namespace orv

#endif
