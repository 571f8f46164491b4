// The real `compcalc bom` on small boards whose optimum the test works out itself, by trying every
// subset of the stock.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "compcalc_run.hpp"

namespace compcalc {
namespace {

using testing::runCompcalc;
using Arguments = std::vector<std::string>;

// One decade of E12, one part per network, 1 % parts: every candidate is one resistor over another.
const std::vector<double> kStock{1000, 1200, 1500, 1800, 2200, 2700, 3300, 3900, 4700, 5600, 6800, 8200};
const std::string kStockText = "1k,1k2,1k5,1k8,2k2,2k7,3k3,3k9,4k7,5k6,6k8,8k2";
constexpr double kTolerance = 0.01;
constexpr double kAccuracy = 0.03;

// Each requirement's best pair alone uses 7 values; 1k5, 3k3, 3k9 and 4k7 serve all four.
const std::vector<double> kRatios{0.756, 0.75, 0.697, 0.466};
const std::string kBoard =
    "# four unloaded dividers\n"
    "a: divider --ratio 0.756 --accuracy 3%\n"
    "b: divider --ratio 0.75 --accuracy 3%\n"
    "\n"
    "c: divider --ratio 0.697 --accuracy 3%   # the odd one\n"
    "d: divider --ratio 0.466 --accuracy 3%\n";

Arguments bomArguments(Arguments extra) {
  Arguments arguments{"bom", "-", "--values", kStockText, "--parts", "1"};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  return arguments;
}

// The worst case of upper over lower with both resistors at the ends of their tolerance.
double worstError(double upper, double lower, double ratio) {
  const double low = lower * (1 - kTolerance) / (upper * (1 + kTolerance) + lower * (1 - kTolerance));
  const double high = lower * (1 + kTolerance) / (upper * (1 - kTolerance) + lower * (1 + kTolerance));
  return std::max(std::fabs(low - ratio), std::fabs(high - ratio)) / ratio;
}

struct BoardOptimum {
  int values = 0;       // distinct values outside the preferred ones
  double errorSum = 0;  // of the best pairs those values allow
  int valuesAlone = 0;  // distinct values of every requirement's own best pair
};

// Every subset of the stock, smallest first; a subset serves when each ratio has a passing pair in
// it (preferred values come free), and the optimum is the first size that serves, with the smallest
// error sum of that size.
BoardOptimum exhaustiveOptimum(const std::set<double>& preferred) {
  BoardOptimum optimum{static_cast<int>(kStock.size()) + 1, 0, 0};
  std::set<double> alone;
  for (const double ratio : kRatios) {
    double best = kAccuracy;
    std::pair<double, double> bestPair{0, 0};
    for (const double upper : kStock) {
      for (const double lower : kStock) {
        if (worstError(upper, lower, ratio) < best)
          best = worstError(upper, lower, ratio), bestPair = {upper, lower};
      }
    }
    alone.insert({bestPair.first, bestPair.second});
  }
  optimum.valuesAlone = static_cast<int>(alone.size());
  for (std::uint32_t mask = 0; mask < (1U << kStock.size()); ++mask) {
    std::set<double> available = preferred;
    int cost = 0;
    for (std::size_t i = 0; i < kStock.size(); ++i) {
      if (!((mask >> i) & 1U)) continue;
      available.insert(kStock[i]);
      cost += !preferred.contains(kStock[i]);
    }
    if (cost > optimum.values) continue;
    double errorSum = 0;
    bool serves = true;
    for (const double ratio : kRatios) {
      double best = 2;
      for (const double upper : available) {
        for (const double lower : available) best = std::min(best, worstError(upper, lower, ratio));
      }
      serves = serves && best <= kAccuracy;
      errorSum += best;
    }
    if (serves && (cost < optimum.values || errorSum < optimum.errorSum)) {
      optimum.values = cost;
      optimum.errorSum = errorSum;
    }
  }
  return optimum;
}

nlohmann::json runJson(const Arguments& arguments, const std::string& input) {
  const testing::Run run = runCompcalc(arguments, input);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::filesystem::remove_all(run.folder);
  return nlohmann::json::parse(run.out);
}

// Checks a board answer against the exhaustive optimum: the distinct values outside `preferred`,
// the error sum, every result within the accuracy, and a bill of materials that adds up.
void expectOptimum(const nlohmann::json& answer, const std::set<double>& preferred) {
  const BoardOptimum optimum = exhaustiveOptimum(preferred);
  int valuesOutside = 0;
  int billedParts = 0;
  std::set<double> billed;
  for (const nlohmann::json& line : answer.at("bom")) {
    EXPECT_EQ(line.at("kind"), "resistor");
    billed.insert(line.at("value").get<double>());
    valuesOutside += !preferred.contains(line.at("value").get<double>());
    billedParts += line.at("count").get<int>();
  }
  EXPECT_EQ(valuesOutside, optimum.values);
  double errorSum = 0;
  int usedParts = 0;
  ASSERT_EQ(answer.at("requirements").size(), kRatios.size());
  for (const nlohmann::json& requirement : answer.at("requirements")) {
    const nlohmann::json& result = requirement.at("result");
    EXPECT_LE(result.at("worst_error").get<double>(), kAccuracy);
    errorSum += result.at("worst_error").get<double>();
    for (const char* role : {"upper", "lower"}) {
      for (const double part : result.at(role).at("parts")) {
        EXPECT_TRUE(billed.contains(part)) << part;
        ++usedParts;
      }
    }
  }
  EXPECT_NEAR(errorSum, optimum.errorSum, 1e-12);
  EXPECT_EQ(billedParts, usedParts);
}

TEST(BomEndToEnd, FindsTheOptimumThatTheSubsetSearchFinds) {
  ASSERT_GE(exhaustiveOptimum({}).valuesAlone, 5);
  ASSERT_LT(exhaustiveOptimum({}).values, exhaustiveOptimum({}).valuesAlone);
  const nlohmann::json answer = runJson(bomArguments({"--format", "json"}), kBoard);
  EXPECT_EQ(answer.at("optimal"), true);
  expectOptimum(answer, {});
  const std::vector<std::string> names{"a", "b", "c", "d"};
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(answer.at("requirements")[i].at("name"), names[i]);
}

TEST(BomEndToEnd, PreferredValuesCostNothing) {
  // With 2k2 and 6k8 already on the board the optimum changes, and neither counts.
  const std::set<double> preferred{2200, 6800};
  ASSERT_NE(exhaustiveOptimum(preferred).errorSum, exhaustiveOptimum({}).errorSum);
  expectOptimum(runJson(bomArguments({"--format", "json", "--prefer", "2k2,6k8"}), kBoard), preferred);
}

TEST(BomEndToEnd, CandidateLimitCutsTheSearchAndSaysSo) {
  // With one candidate each, each requirement keeps its own best: 7 values, and not proven optimal.
  const nlohmann::json limited = runJson(bomArguments({"--format", "json", "--candidates", "1"}), kBoard);
  EXPECT_EQ(limited.at("optimal"), false);
  EXPECT_EQ(static_cast<int>(limited.at("bom").size()), exhaustiveOptimum({}).valuesAlone);
  // Requirement d has a single passing pair, so the limit of 1 cuts only a, b and c.
  const testing::Run table = runCompcalc(bomArguments({"--candidates", "1"}), kBoard);
  EXPECT_NE(table.out.find("the fewest values over the best 1 candidates of a, b, c (not proven for all)\n"),
            std::string::npos)
      << table.out;
  std::filesystem::remove_all(table.folder);
  // Seven candidates leave all of them to every requirement: the optimum again.
  const nlohmann::json enough = runJson(bomArguments({"--format", "json", "--candidates", "7"}), kBoard);
  EXPECT_EQ(enough.at("optimal"), true);
  expectOptimum(enough, {});
}

TEST(BomEndToEnd, TableAndCsvTranscripts) {
  for (const auto& [golden, format] :
       {std::pair{"bom_four_dividers.table", "table"}, {"bom_four_dividers.csv", "csv"}}) {
    const testing::Run run = runCompcalc(bomArguments({"--format", format}), kBoard);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    testing::expectGolden(golden, run.out);
    std::filesystem::remove_all(run.folder);
  }
}

TEST(BomEndToEnd, LinePartsOptionsOverrideTheBoardsOwn) {
  // The board stocks 1k5, 3k3 and 4k7; line b brings its own 1k and 3k, line t its capacitors.
  const std::string board =
      "a: divider --ratio 0.756 --accuracy 3%\n"
      "b: divider --ratio 0.75 --accuracy 3% --values 1k,3k\n"
      "t: timing --frequency 1k --duty 50% --accuracy 10% --cap-values 100n,150n,220n\n";
  const nlohmann::json answer = runJson(
      {"bom", "-", "--values", "1k5,3k3,4k7", "--parts=1", "--format=json", "--cap-parts", "1"}, board);
  const auto partsOf = [&](std::size_t requirement, std::vector<std::string> roles) {
    std::set<double> parts;
    for (const std::string& role : roles) {
      for (const double part : answer.at("requirements")[requirement].at("result").at(role).at("parts")) {
        parts.insert(part);
      }
    }
    return parts;
  };
  EXPECT_EQ(partsOf(0, {"upper", "lower"}), (std::set<double>{1500, 4700}));
  EXPECT_EQ(partsOf(1, {"upper", "lower"}), (std::set<double>{1000, 3000}));
  for (const double part : partsOf(2, {"r1", "r0"}))
    EXPECT_TRUE(part == 1500 || part == 3300 || part == 4700);
  for (const double part : partsOf(2, {"c"})) EXPECT_TRUE(part == 100e-9 || part == 150e-9 || part == 220e-9);
  EXPECT_EQ(answer.at("bom").back().at("kind"), "capacitor");
}

TEST(BomEndToEnd, BadBoardsAndOptionsExitTwoAndComputeNothing) {
  std::string pattern = (std::filesystem::temp_directory_path() / "compcalc_bom_board.XXXXXX").string();
  const std::filesystem::path folder = mkdtemp(pattern.data());
  const std::string boardPath = (folder / "board.txt").string();
  std::ofstream(boardPath, std::ios::binary)
      << "a: divider --ratio 0.5 --accuracy 2%\n\nb: divider --vin 5x --vout 1 --accuracy 2%\n";
  const struct {
    Arguments arguments;
    std::string input;
    std::string message;
  } cases[] = {
      {{"bom", boardPath}, "", "compcalc: " + boardPath + ":3: --vin: \"5x\" is not a voltage\n"},
      {{"bom", "-"},
       "a: divider --ratio 0.5 --accuracy 2%\nb: divider --ratio 0.5\n",
       "compcalc: (standard input):2: b: --accuracy is required\n"},
      {{"bom", "-"},
       "a: divider --ratio 0.5 --accuracy 2% --top 3\n",
       "compcalc: (standard input):1: --top is not an option of a board line\n"},
      {{"bom", "-"},
       "a: divider --ratio 0.5 --accuracy 2% -h\n",
       "compcalc: (standard input):1: --help is not an option of a board line\n"},
      {{"bom", "-"},
       "a: divider --ratio 0.5 --accuracy=2%\na divider --ratio 0.5 --accuracy 2%\n",
       "compcalc: (standard input):2: expected NAME: SUBCOMMAND OPTIONS...\n"},
      {{"bom", "-"},
       "a: value 4k7 --accuracy 1%\n",
       "compcalc: (standard input):1: \"value\" is not a requirement (divider, regulator or timing)\n"},
      {{"bom", "-"}, "# nothing\n", "compcalc: (standard input): no requirements\n"},
      {{"bom", (folder / "missing.txt").string()},
       "",
       "compcalc: " + (folder / "missing.txt").string() + ": No such file or directory\n"},
      {{"bom", "-", "--candidates", "0"},
       "a: divider --ratio 0.5 --accuracy 2%\n",
       "compcalc: --candidates: \"0\" is not a count from 1\n"},
  };
  for (const auto& c : cases) {
    const testing::Run run = runCompcalc(c.arguments, c.input);
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_EQ(run.err, c.message);
    EXPECT_EQ(run.out, "");
    std::filesystem::remove_all(run.folder);
  }
  std::filesystem::remove_all(folder);
}

TEST(BomEndToEnd, RequirementsThatNothingMeetsExitOneNamingThem) {
  const testing::Run run = runCompcalc(bomArguments({}),
                                       "a: divider --ratio 0.756 --accuracy 3%\n"
                                       "tight: divider --ratio 0.3 --accuracy 0.5%\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err.rfind("compcalc: (standard input):2: tight: nothing meets the requirements. ", 0), 0U)
      << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
  std::filesystem::remove_all(run.folder);
}

}  // namespace
}  // namespace compcalc
