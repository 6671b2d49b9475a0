#include "host/parallel.h"

#include <pthread.h>
#include <sched.h>

#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace orv {
namespace {

// The CPUs this process may run on, else the hardware's threads; at least 1.
unsigned machineThreads() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return unsigned(count);
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

// TESSAREA_THREADS when it is a positive number, else the machine's count.
unsigned defaultThreads() {
  if (const char* text = std::getenv("TESSAREA_THREADS")) {
    char* end = nullptr;
    const long count = std::strtol(text, &end, 10);
    if (end != text && *end == '\0' && count > 0) return unsigned(std::min(count, 1024L));
  }
  return machineThreads();
}

// One runTasks call: its tasks are taken in index order, by the caller and by
// any worker, under the pool's lock.
struct Batch {
  Batch(size_t count, detail::Call call, void* f) : count(count), call(call), f(f), failures(count) {}
  size_t count;
  detail::Call call;
  void* f;
  size_t taken = 0, done = 0;
  std::vector<std::exception_ptr> failures;
  std::condition_variable finished;
};

// One alongside() call's task for a worker.
struct Partner {
  Partner(detail::Call call, void* f) : call(call), f(f) {}
  detail::Call call;
  void* f;
  bool done = false;
  std::exception_ptr failure;
  std::condition_variable finished;
};

class Pool;
Pool& pool();

class Pool {
 public:
  // A child of fork() has none of its parent's workers: the pool's lock is
  // held across the fork, so that the child sees no half-made change, and
  // the child forgets the workers (their handles are leaked, as they can be
  // neither joined nor destroyed) and starts its own on next use. The wake-up
  // condition is made anew in the child: the copy counts the parent's
  // sleeping workers as waiters, and a signal meant for the child's own
  // workers could go to them and be lost (the old one is not destroyed, as
  // destroying a condition with waiters is undefined).
  Pool() {
    pthread_atfork([] { pool().mutex_.lock(); }, [] { pool().mutex_.unlock(); },
                   [] {
                     Pool& p = pool();
                     static auto* forgotten = new std::vector<std::thread>;
                     for (std::thread& t : p.workers_) forgotten->push_back(std::move(t));
                     p.workers_.clear();
                     p.queue_.clear();
                     p.partners_.clear();
                     p.size_ = p.busy_ = 0;
                     new (&p.wake_) std::condition_variable;
                     p.mutex_.unlock();
                   });
  }
  ~Pool() { stop(); }

  unsigned size() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (size_ == 0) start(requested_ ? requested_ : defaultThreads());
    return size_;
  }

  void resize(unsigned count) {
    stop();
    std::lock_guard<std::mutex> lock(mutex_);
    requested_ = count;
  }

  void run(Batch& b) {
    std::unique_lock<std::mutex> lock(mutex_);
    queue_.push_back(&b);
    const size_t helpers = std::min<size_t>(b.count - 1, free());
    for (size_t k = 0; k < helpers; ++k) wake_.notify_one();
    while (b.taken < b.count) runOne(b, lock);
    b.finished.wait(lock, [&] { return b.done == b.count; });
  }

  bool alongside(Partner& p, detail::Call callB, void* b) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (free() <= partners_.size()) return false;
      partners_.push_back(&p);
      wake_.notify_one();
    }
    std::exception_ptr own;
    try {
      callB(b, 0);
    } catch (...) {
      own = std::current_exception();
    }
    std::unique_lock<std::mutex> lock(mutex_);
    p.finished.wait(lock, [&] { return p.done; });
    if (p.failure) std::rethrow_exception(p.failure);
    if (own) std::rethrow_exception(own);
    return true;
  }

 private:
  // Workers not running a task: each takes a waiting alongside() task before
  // anything else, so as many of those as there are free workers start at
  // once. REQUIRES: mutex_ held.
  size_t free() const { return workers_.size() - busy_; }

  // Takes b's next task and runs it with the lock released.
  void runOne(Batch& b, std::unique_lock<std::mutex>& lock) {
    const size_t i = b.taken++;
    if (b.taken == b.count) queue_.erase(std::find(queue_.begin(), queue_.end(), &b));
    lock.unlock();
    std::exception_ptr failure;
    try {
      b.call(b.f, i);
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    b.failures[i] = failure;
    if (++b.done == b.count) b.finished.notify_all();
  }

  void work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (!partners_.empty()) {
        Partner& p = *partners_.front();
        partners_.erase(partners_.begin());
        ++busy_;
        lock.unlock();
        try {
          p.call(p.f, 0);
        } catch (...) {
          p.failure = std::current_exception();
        }
        lock.lock();
        --busy_;
        p.done = true;
        p.finished.notify_all();
      } else if (!queue_.empty()) {
        ++busy_;
        runOne(*queue_.front(), lock);
        --busy_;
      } else if (stopping_) {
        return;
      } else {
        wake_.wait(lock);
      }
    }
  }

  // REQUIRES: mutex_ held.
  void start(unsigned count) {
    size_ = count;
    stopping_ = false;
    for (unsigned k = 1; k < count; ++k) workers_.emplace_back([this] { work(); });
  }

  void stop() {
    std::vector<std::thread> workers;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
      wake_.notify_all();
      workers.swap(workers_);
      size_ = 0;
    }
    for (std::thread& t : workers) t.join();
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<Batch*> queue_;       // batches with tasks not yet taken
  std::vector<Partner*> partners_;  // alongside() tasks not yet started
  std::vector<std::thread> workers_;
  unsigned size_ = 0, requested_ = 0, busy_ = 0;
  bool stopping_ = false;
};

Pool& pool() {
  static Pool p;
  return p;
}

}  // namespace

unsigned threadCount() { return pool().size(); }

void setThreadCount(unsigned count) { pool().resize(count); }

void detail::runTasks(size_t count, Call call, void* f) {
  if (count == 0) return;
  Batch b(count, call, f);
  if (count == 1 || threadCount() == 1) {
    for (size_t i = 0; i < count; ++i) try {
        call(f, i);
      } catch (...) {
        b.failures[i] = std::current_exception();
      }
  } else {
    pool().run(b);
  }
  for (const std::exception_ptr& failure : b.failures)
    if (failure) std::rethrow_exception(failure);
}

bool detail::alongside(Call callA, void* a, Call callB, void* b) {
  if (threadCount() == 1) return false;
  Partner p(callA, a);
  return pool().alongside(p, callB, b);
}

}  // namespace orv
