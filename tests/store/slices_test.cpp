#include "store/slices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Batches made on many threads reach the taker in their order, each once,
// whatever the number of threads (none that can be made: the caller's alone).
TEST(SlicesInOrder, EveryBatchTakenOnceInOrder) {
  for (const unsigned threads : {0u, 1u, 3u, 16u}) {
    std::vector<std::string> made(200);
    std::vector<size_t> taken;
    const bool whole = slices::in_order(
        made.size(), threads, 4, [&](size_t i) { made[i] = std::to_string(i * i); },
        [&](size_t i) {
          EXPECT_EQ(made[i], std::to_string(i * i));
          taken.push_back(i);
          return true;
        });
    EXPECT_TRUE(whole);
    ASSERT_EQ(taken.size(), made.size()) << threads;
    for (size_t i = 0; i < taken.size(); ++i) EXPECT_EQ(taken[i], i);
  }
}

// A taker that stops leaves the batches not yet begun unmade: at most the
// ones waiting to be taken and those in the making are made beyond it.
TEST(SlicesInOrder, StopLeavesTheRestUnmade) {
  std::atomic<size_t> made_count{0};
  size_t taken = 0;
  const bool whole = slices::in_order(
      1000, 4, 3, [&](size_t) { ++made_count; },
      [&](size_t i) {
        ++taken;
        return i < 9;
      });
  EXPECT_FALSE(whole);
  EXPECT_EQ(taken, 10u);
  EXPECT_LE(made_count.load(), 10u + 3u + 4u);
}

// A failure while making ends the work and reaches the caller, after every
// thread has finished.
TEST(SlicesInOrder, FailureOfAMakerReachesTheCaller) {
  std::atomic<int> running{0};
  EXPECT_THROW(slices::in_order(
                   500, 4, 8,
                   [&](size_t i) {
                     ++running;
                     if (i == 37) {
                       --running;
                       throw std::runtime_error("batch 37");
                     }
                     --running;
                   },
                   [](size_t i) {
                     EXPECT_LT(i, 37u);
                     return true;
                   }),
               std::runtime_error);
  EXPECT_EQ(running.load(), 0);
}

}  // namespace
