// Every single-precision value: the one-pass fixed text against the two-pass reference. Minutes of
// work on every core, so CTest runs it only when asked: ctest -C Exhaustive -L exhaustive.
#include <gtest/gtest.h>

#include "number_output_sweep.hpp"

namespace rc {
namespace {

TEST(FixedOutputExhaustive, OnePassMatchesTheTwoPassesForEverySingle) {
  EXPECT_EQ(test::firstOnePassDisagreement(std::uint64_t{1} << 32,
                                           [](std::uint64_t i) { return static_cast<std::uint32_t>(i); }),
            "");
}

}  // namespace
}  // namespace rc
