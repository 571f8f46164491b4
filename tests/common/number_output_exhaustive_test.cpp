// Every single-precision value: the one-pass fixed text against the two-pass reference. Minutes of
// work on every core, so CTest runs it only when asked: ctest -C Exhaustive -L exhaustive.
#include <gtest/gtest.h>

#include "number_output_sweep.hpp"

namespace rc {
namespace {

TEST(FixedOutputExhaustive, OnePassMatchesTheTwoPassesForEverySingle) {
  EXPECT_EQ(test::firstDisagreement(
                std::uint64_t{1} << 32, [](std::uint64_t i) { return test::stratifiedPattern(i, 0); },
                test::onePassDisagreement),
            "");
}

}  // namespace
}  // namespace rc
