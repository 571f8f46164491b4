#include "compcalc/search/sorted_search.hpp"

#include <gtest/gtest.h>

#include <random>

namespace compcalc {
namespace {

// Against std::lower_bound and std::upper_bound: lists with repeats, values between and beyond
// them, hints anywhere including past the end.
TEST(SortedSearch, GallopingGivesTheStandardBounds) {
  std::mt19937 random(7);
  for (int round = 0; round < 20000; ++round) {
    std::vector<double> sorted(random() % 20);
    for (double& value : sorted) value = random() % 10;
    std::sort(sorted.begin(), sorted.end());
    const double value = static_cast<double>(random() % 12) - 1 + (random() % 2) * 0.5;
    const std::size_t hint = random() % (sorted.size() + 2);
    EXPECT_EQ(
        gallopingBound(sorted, hint, value, false),
        static_cast<std::size_t>(std::lower_bound(sorted.begin(), sorted.end(), value) - sorted.begin()));
    EXPECT_EQ(
        gallopingBound(sorted, hint, value, true),
        static_cast<std::size_t>(std::upper_bound(sorted.begin(), sorted.end(), value) - sorted.begin()));
  }
}

}  // namespace
}  // namespace compcalc
