#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "compcalc/bom/report.hpp"
#include "program_run.hpp"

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

// Six dividers that all take the one stock value, named with what a list of names must keep apart:
// its separators, quotes, a blank in front and a spreadsheet formula's first character.
const std::vector<std::string> kAwkwardNames{"=x", "a", "b;c", "d\"e", "f, g", " h"};
const std::string kAwkwardBoard =
    "=x: divider --ratio 0.5 --accuracy 2%\n"
    "a: divider --ratio 0.5 --accuracy 2%\n"
    "\"b;c\": divider --ratio 0.5 --accuracy 2%\n"
    "'d\"e': divider --ratio 0.5 --accuracy 2%\n"
    "'f, g': divider --ratio 0.5 --accuracy 2%\n"
    "' h': divider --ratio 0.5 --accuracy 2%\n";

TEST(BomReport, UsedBySplitsBackIntoTheNamesInEveryFormat) {
  // Table: names joined by ", ", the ones holding a comma or a quote, or with a blank at an end,
  // quoted. CSV: one RFC 4180 field of names joined by ";", quoted the same way for a semicolon or
  // a quote, and for a formula's first character, so that the field never starts like a formula.
  for (const auto& [golden, format] :
       {std::pair{"bom_awkward_names.table", "table"}, {"bom_awkward_names.csv", "csv"}}) {
    const rc::testing::ProgramRun run = rc::testing::runCompcalc(
        {"bom", "-", "--values", "1k", "--parts", "1", "--format", format}, kAwkwardBoard);
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    rc::testing::expectGolden(golden, run.console);
  }
  const rc::testing::ProgramRun json = rc::testing::runCompcalc(
      {"bom", "-", "--values", "1k", "--parts", "1", "--format", "json"}, kAwkwardBoard);
  ASSERT_EQ(json.exitStatus, 0) << json.errors;
  EXPECT_EQ(nlohmann::json::parse(json.console).at("bom")[0].at("used_by"), kAwkwardNames);
  // The requirements cut to the candidate limit are listed by the same rule.
  const rc::testing::ProgramRun limited = rc::testing::runCompcalc(
      {"bom", "-", "--values", "1k,2k2", "--parts", "1", "--candidates", "1"}, kAwkwardBoard);
  EXPECT_NE(
      limited.console.find("\n  6 requirements; the fewest values over the best 1 candidates of =x, a, b;c, "
                           "\"d\"\"e\", \"f, g\", \" h\" (not proven for all)\n"),
      std::string::npos)
      << limited.console;
}

TEST(BomReport, TheSummaryCountsOneInTheSingular) {
  const rc::testing::ProgramRun run = rc::testing::runCompcalc({"bom", "-", "--values", "1k", "--parts", "1"},
                                                               "a: divider --ratio 0.5 --accuracy 2%\n");
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  EXPECT_EQ(run.console.substr(0, run.console.find("\n\nvalue")),
            "compcalc bom (standard input)\n"
            "  1 requirement; the fewest values over every passing candidate and every build (proven)\n"
            "  1 distinct value, 2 parts (each requirement's own best: 1 value)");
}

}  // namespace
}  // namespace compcalc
