#include "compcalc/model/network_threads.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

namespace compcalc {
namespace {

// Threads are kept between calls and handed out at once, so calls inside calls, all at the same
// time, each run every task exactly once; a failure comes back from the lowest task that threw.
TEST(NetworkThreads, EveryTaskRunsOnceInNestedCallsAndTheLowestFailureComesBack) {
  for (int round = 0; round < 20; ++round) {
    std::vector<std::atomic<int>> runs(8 * 8);
    inThreads(8, [&](int outer) {
      inThreads(8, [&](int inner) { ++runs[static_cast<std::size_t>(outer * 8 + inner)]; });
    });
    for (const std::atomic<int>& count : runs) ASSERT_EQ(count.load(), 1) << "round " << round;
  }
  std::atomic<int> ran = 0;
  try {
    inThreads(6, [&](int t) {
      ++ran;
      if (t >= 2) throw std::runtime_error(std::to_string(t));
    });
    FAIL() << "no failure came back";
  } catch (const std::runtime_error& failure) {
    EXPECT_EQ(std::string(failure.what()), "2");
  }
  EXPECT_EQ(ran.load(), 6);
}

}  // namespace
}  // namespace compcalc
