// The two-thread split: every index is visited once, and a failure on
// either thread reaches the caller after both halves have finished.
#include "host/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

using namespace orv;

TEST(InHalves, VisitsEveryIndexOnceAndHandsOnAFailureOfEitherHalf) {
  for (bool split : {false, true}) {
    std::vector<int> visits(101, 0);
    inHalves(visits.size(), split, [&](size_t begin, size_t end) {
      for (size_t i = begin; i < end; ++i) ++visits[i];
    });
    EXPECT_EQ(visits, std::vector<int>(101, 1)) << split;
  }
  for (size_t failing : {size_t(0), size_t(50)}) {  // the helper's half, the caller's half
    std::atomic<int> finished{0};
    EXPECT_THROW(inHalves(100, true,
                          [&](size_t begin, size_t) {
                            if (begin == failing) throw std::runtime_error("half failed");
                            ++finished;
                          }),
                 std::runtime_error);
    EXPECT_EQ(finished, 1) << "the other half ran to its end";
  }
}
