// The pool's primitives: every index once, the same chunks and the same
// answers on 1, 2 and many threads, a failure handed to the caller after all
// calls are done, and work nested inside pool work finishing.
#include "host/parallel.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

using namespace orv;

namespace {

// Runs the test body on each of these pool sizes, then gives the pool back
// its default size.
constexpr unsigned kThreadCounts[] = {1, 2, 7};

class Pool : public ::testing::TestWithParam<unsigned> {
 protected:
  void SetUp() override { setThreadCount(GetParam()); }
  void TearDown() override { setThreadCount(0); }
};

TEST_P(Pool, RunsOnTheThreadsItIsGiven) { EXPECT_EQ(threadCount(), GetParam()); }

TEST_P(Pool, ForChunksCallsEveryIndexOnceInChunksSetByTheGrainAlone) {
  struct Case {
    size_t n, grain;
    std::vector<std::pair<size_t, size_t>> chunks;
  };
  const Case cases[] = {
      {0, 10, {{0, 0}}},
      {19, 10, {{0, 19}}},  // under two grains: one call
      {20, 10, {{0, 10}, {10, 20}}},
      {35, 10, {{0, 10}, {10, 20}, {20, 35}}},  // the last chunk takes the rest
      {5, 0, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}}},
  };
  for (const Case& c : cases) {
    std::mutex m;
    std::vector<std::pair<size_t, size_t>> chunks;
    std::vector<int> visits(c.n, 0);
    forChunks(c.n, c.grain, [&](size_t begin, size_t end) {
      for (size_t i = begin; i < end; ++i) ++visits[i];
      std::lock_guard<std::mutex> lock(m);
      chunks.emplace_back(begin, end);
    });
    std::sort(chunks.begin(), chunks.end());
    EXPECT_EQ(chunks, c.chunks) << c.n << " by " << c.grain;
    EXPECT_EQ(visits, std::vector<int>(c.n, 1)) << c.n << " by " << c.grain;
  }
}

TEST_P(Pool, TheHalvesAndTheTwoTasksRunOnceEach) {
  for (bool split : {false, true}) {
    std::vector<int> visits(101, 0);
    inHalves(visits.size(), split, [&](size_t begin, size_t end) {
      for (size_t i = begin; i < end; ++i) ++visits[i];
    });
    EXPECT_EQ(visits, std::vector<int>(101, 1)) << split;
    int a = 0, b = 0;
    bothOf(
        split, [&] { ++a; }, [&] { ++b; });
    EXPECT_EQ(std::make_pair(a, b), std::make_pair(1, 1)) << split;
  }
}

TEST_P(Pool, AFailureReachesTheCallerOnceEveryCallIsDoneTheLowestIndexFirst) {
  std::atomic<int> finished{0};
  try {
    runTasks(50, [&](size_t i) {
      if (i % 10 == 3) throw std::runtime_error(std::to_string(i));
      ++finished;
    });
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "3");
  }
  EXPECT_EQ(finished, 45) << "the other calls ran to their end";
  for (size_t failing : {size_t(0), size_t(50)}) {  // either half
    finished = 0;
    EXPECT_THROW(inHalves(100, true,
                          [&](size_t begin, size_t) {
                            if (begin == failing) throw std::runtime_error("half failed");
                            ++finished;
                          }),
                 std::runtime_error);
    EXPECT_EQ(finished, 1) << "the other half ran to its end";
  }
}

TEST_P(Pool, WorkNestedInsidePoolWorkFinishes) {
  // More outer tasks than threads, each dividing its own range again, some
  // two levels down: every thread ends up waiting inside a task.
  std::vector<int> visits(64 * 40, 0);
  runTasks(64, [&](size_t outer) {
    forChunks(40, 4, [&](size_t begin, size_t end) {
      bothOf(
          true,
          [&] {
            for (size_t i = begin; i < (begin + end) / 2; ++i) ++visits[40 * outer + i];
          },
          [&] {
            for (size_t i = (begin + end) / 2; i < end; ++i) ++visits[40 * outer + i];
          });
    });
  });
  EXPECT_EQ(visits, std::vector<int>(visits.size(), 1));
}

TEST_P(Pool, ThreadsSharingACounterTakeEveryIndexOnce) {
  std::vector<int> visits(1000, 0);
  std::atomic<size_t> next{0};
  runTasks(4, [&](size_t) { takeInRuns(next, visits.size(), 16, [&](size_t i) { ++visits[i]; }); });
  EXPECT_EQ(visits, std::vector<int>(visits.size(), 1));
}

TEST_P(Pool, ParallelSortGivesStdSortsAnswer) {
  std::mt19937 random(7);
  for (size_t n : {size_t(0), size_t(1000), size_t(3 * grain::kSortKeys + 17)}) {
    std::vector<unsigned> keys(n);
    for (unsigned& k : keys) k = unsigned(random() % 5000);  // many equal keys
    std::vector<unsigned> expected = keys;
    std::sort(expected.begin(), expected.end());
    parallelSort(keys.begin(), keys.end(), true, std::less<unsigned>());
    EXPECT_EQ(keys, expected) << n;
  }
}

TEST_P(Pool, AlongsideRunsBothAtOnceOrNeither) {
  // a waits for b's signal and b for a's: they finish only side by side.
  std::mutex m;
  std::condition_variable cv;
  bool aStarted = false, bStarted = false;
  auto meet = [&](bool& own, const bool& other) {
    std::unique_lock<std::mutex> lock(m);
    own = true;
    cv.notify_all();
    cv.wait(lock, [&] { return other; });
  };
  const bool ran = alongside([&] { meet(aStarted, bStarted); }, [&] { meet(bStarted, aStarted); });
  EXPECT_EQ(ran, GetParam() > 1);
  EXPECT_EQ(aStarted, ran);
  EXPECT_EQ(bStarted, ran);
  if (GetParam() > 1) {
    EXPECT_THROW(alongside([] { throw std::runtime_error("a failed"); }, [] {}), std::runtime_error);
  }
}

TEST_P(Pool, AChildOfForkRunsOnAPoolOfItsOwn) {
#ifdef __SANITIZE_THREAD__
  GTEST_SKIP() << "the thread sanitizer ends a child that starts threads after a fork";
#endif
#ifdef __SANITIZE_ADDRESS__
  // Its allocator takes no lock across fork(): a child can wait for ever on
  // one that a parent's thread held at the fork.
  GTEST_SKIP() << "the address sanitizer's allocator is not fork-safe in a threaded process";
#endif
  runTasks(8, [](size_t) {});  // the parent's workers exist
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // None of the parent's workers came along: the tasks, and the pair that
    // must run at once, run on the child's.
    std::vector<int> visits(100, 0);
    forChunks(visits.size(), 10, [&](size_t begin, size_t end) {
      for (size_t i = begin; i < end; ++i) ++visits[i];
    });
    int both = 0;
    const bool ran = alongside([&] { ++both; }, [&] { ++both; });
    _exit(visits == std::vector<int>(100, 1) && ran == (GetParam() > 1) && both == (ran ? 2 : 0) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

INSTANTIATE_TEST_SUITE_P(Threads, Pool, ::testing::ValuesIn(kThreadCounts));

}  // namespace
