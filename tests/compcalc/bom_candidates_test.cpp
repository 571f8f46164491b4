/*
 * Checks that buildCandidates merges the part values of all requirements into one ascending list
 * per kind, and turns each result into a choice that refers to those lists by index.
 */
#include <gtest/gtest.h>

#include <vector>

#include "compcalc/bom/candidates.hpp"

namespace compcalc {
namespace {

// Sets just the fields that this test depends on.
Result candidate(std::vector<double> resistors, std::vector<double> capacitors, int parts,
                 double worstError) {
  Result result;
  result.resistorValues = std::move(resistors);
  result.capacitorValues = std::move(capacitors);
  result.partCount = parts;
  result.worstError = worstError;
  return result;
}

TEST(BomCandidates, OneIndexPerValueAcrossRequirementsAndNotations) {
  // 4.7 kΩ from a series and from own stock differ in the last bits; 100 nF is preferred.
  const double stock4k7 = 4.7 * 1000 * (1 + 4e-16);
  // If rounding made both numbers equal, the test would no longer show that nearly equal values
  // are merged.
  ASSERT_NE(stock4k7, 4700.0);
  const PreferredValues prefer{{100e-9}};
  const BoardCandidates board =
      buildCandidates({{candidate({1000, 4700}, {}, 2, 0.01), candidate({2200}, {}, 2, 0.02)},
                       {candidate({stock4k7}, {100e-9, 220e-9}, 3, 0.03)}},
                      prefer);
  // Four resistor entries leave three values, because stock4k7 falls together with 4700.
  EXPECT_EQ(board.resistorValues, (std::vector<double>{1000, 2200, 4700}));
  EXPECT_EQ(board.capacitorValues, (std::vector<double>{100e-9, 220e-9}));
  EXPECT_EQ(board.model.resistorPreferred, (std::vector<bool>{false, false, false}));
  EXPECT_EQ(board.model.capacitorPreferred, (std::vector<bool>{true, false}));
  ASSERT_EQ(board.model.requirements.size(), 2U);
  const std::vector<BomChoice>& first = board.model.requirements[0].choices;
  ASSERT_EQ(first.size(), 2U);
  // 1000 and 4700 are at positions 0 and 2 of the merged list, as 2200 from the other choice lies
  // between them.
  EXPECT_EQ(first[0].resistorValues, (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(first[1].resistorValues, (std::vector<std::size_t>{1}));
  const BomChoice& second = board.model.requirements[1].choices.at(0);
  // The stock value gets the same index 2 as the 4700 of the first requirement.
  EXPECT_EQ(second.resistorValues, (std::vector<std::size_t>{2}));
  EXPECT_EQ(second.capacitorValues, (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(second.partCount, 3);
  EXPECT_EQ(second.worstError, 0.03);
}

}  // namespace
}  // namespace compcalc
