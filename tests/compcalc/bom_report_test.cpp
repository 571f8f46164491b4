/*
 * Builds a two-requirement board by hand and checks its bill of materials: equal parts merge into
 * one line across networks and requirements, and resistors come before capacitors.
 */
#include <gtest/gtest.h>

#include <vector>

#include "compcalc/bom/report.hpp"

namespace compcalc {
namespace {

// Every requirement gets the kind "timing", even the one with upper and lower networks, as only
// names and networks matter to these checks.
BoardRequirement requirement(std::string name, std::vector<PlacedNetwork> networks) {
  BoardRequirement board{std::move(name), "timing", {}};
  board.result.networks = std::move(networks);
  return board;
}

TEST(BomReport, BillCountsEveryPartAndNamesEachUserOnce) {
  // The second 10 kΩ differs from the first in the last bits, as own stock may.
  const double stock10k = 10000 * (1 + 4e-16);
  // Had the product rounded back to 10000, the merging of nearly equal values would go untested.
  ASSERT_NE(stock10k, 10000.0);
  const std::vector<BoardRequirement> board{
      requirement("osc", {placeNetwork("r1", ComponentKind::resistor, 20000, {10000, 10000}, "10k+10k"),
                          placeNetwork("c", ComponentKind::capacitor, 100e-9, {100e-9}, "100n"),
                          placeNetwork("r0", ComponentKind::resistor, 10000, {10000}, "10k")}),
      requirement("fb", {placeNetwork("upper", ComponentKind::resistor, 1000, {1000}, "1k"),
                         placeNetwork("lower", ComponentKind::resistor, 10000, {stock10k}, "10k")}),
  };
  const std::vector<BomLine> bom = billOfMaterials(board);
  ASSERT_EQ(bom.size(), 3U);
  EXPECT_EQ(bom[0].value, 1000);
  EXPECT_EQ(bom[0].count, 1);
  EXPECT_EQ(bom[0].usedBy, (std::vector<std::string>{"fb"}));
  EXPECT_EQ(bom[1].value, 10000);
  // Two in r1, one in r0 and one in lower; osc uses the value in two networks but is named once.
  EXPECT_EQ(bom[1].count, 4);
  EXPECT_EQ(bom[1].usedBy, (std::vector<std::string>{"osc", "fb"}));
  EXPECT_EQ(bom[2].kind, ComponentKind::capacitor);
  EXPECT_EQ(bom[2].count, 1);
}

}  // namespace
}  // namespace compcalc
