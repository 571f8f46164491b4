// The real `compcalc bom` on random two-part boards against an optimum the test works out itself:
// every build of every network (a part alone, two in series, two in parallel), then every subset
// of the stock, smallest first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "program_run.hpp"

namespace compcalc {
namespace {

// E12 from 1 kΩ to 10 kΩ.
const std::vector<double> kStock{1000, 1200, 1500, 1800, 2200, 2700, 3300,
                                 3900, 4700, 5600, 6800, 8200, 10000};
const std::string kStockText = "E12 --range 1k..10k";

// A network built of stock parts: its value and the stock indices of its parts.
struct Build {
  double value = 0;
  std::vector<std::size_t> parts;
  std::uint32_t mask() const {
    std::uint32_t m = 0;
    for (const std::size_t p : parts) m |= std::uint32_t{1} << p;
    return m;
  }
};

std::vector<Build> everyBuild(int maxParts) {
  std::vector<Build> builds;
  for (std::size_t a = 0; a < kStock.size(); ++a) {
    builds.push_back({kStock[a], {a}});
    for (std::size_t b = a; maxParts == 2 && b < kStock.size(); ++b) {
      builds.push_back({kStock[a] + kStock[b], {a, b}});
      builds.push_back({kStock[a] * kStock[b] / (kStock[a] + kStock[b]), {a, b}});
    }
  }
  return builds;
}

// One divider of the board, its limits as the test draws them.
struct Divider {
  double ratio = 0;
  double accuracy = 0;
  double tolerance = 0.01;
  std::optional<std::pair<double, double>> total;  // ohms, upper + lower
  std::optional<double> load;                      // ohms across the lower network, exact
  std::string line(const std::string& name) const {
    std::string text = name + ": divider --ratio " + std::to_string(ratio) + " --accuracy " +
                       std::to_string(accuracy * 100) + "%";
    if (tolerance != 0.01) text += " --tolerance " + std::to_string(tolerance * 100) + "%";
    if (total) text += " --total " + std::to_string(total->first) + ".." + std::to_string(total->second);
    if (load) text += " --load " + std::to_string(*load);
    return text + "\n";
  }
};

// The worst-case relative error of a divider: each network at either end of its tolerance (its
// parts all high or all low), a load in parallel with the lower one.
double worstError(const Divider& divider, double upper, double lower) {
  double worst = 0;
  for (const double u : {upper * (1 - divider.tolerance), upper * (1 + divider.tolerance)}) {
    for (double l : {lower * (1 - divider.tolerance), lower * (1 + divider.tolerance)}) {
      if (divider.load) l = l * *divider.load / (l + *divider.load);
      worst = std::max(worst, std::fabs(l / (u + l) / divider.ratio - 1));
    }
  }
  return worst;
}

// Per requirement, the best (parts, error) of each set of stock values its passing builds need.
using Ways = std::map<std::uint32_t, std::pair<int, double>>;

Ways waysOf(const Divider& divider, const std::vector<Build>& builds) {
  Ways ways;
  for (const Build& upper : builds) {
    for (const Build& lower : builds) {
      if (divider.total && (upper.value + lower.value < divider.total->first ||
                            upper.value + lower.value > divider.total->second))
        continue;
      const double error = worstError(divider, upper.value, lower.value);
      if (error > divider.accuracy) continue;
      const std::pair<int, double> cost{static_cast<int>(upper.parts.size() + lower.parts.size()), error};
      const auto [at, added] = ways.try_emplace(upper.mask() | lower.mask(), cost);
      if (!added) at->second = std::min(at->second, cost);
    }
  }
  return ways;
}

// The fewest values, then parts, then error sum, over every subset of the stock.
std::optional<std::tuple<int, int, double>> optimum(const std::vector<Ways>& board) {
  std::optional<std::tuple<int, int, double>> best;
  for (std::uint32_t set = 0; set < (std::uint32_t{1} << kStock.size()); ++set) {
    const int values = std::popcount(set);
    if (best && values > std::get<0>(*best)) continue;
    int parts = 0;
    double errors = 0;
    bool served = true;
    for (const Ways& ways : board) {
      std::optional<std::pair<int, double>> inside;
      for (const auto& [mask, cost] : ways)
        if ((mask & ~set) == 0 && (!inside || cost < *inside)) inside = cost;
      if (!inside) {
        served = false;
        break;
      }
      parts += inside->first;
      errors += inside->second;
    }
    if (served && (!best || std::tuple(values, parts, errors) < *best))
      best = std::tuple(values, parts, errors);
  }
  return best;
}

// An answer serves its board: each network's parts make its value, each requirement passes at its
// worst case, and the bill of materials bills exactly the parts used.
void expectServes(const nlohmann::json& answer, const std::vector<Divider>& board) {
  std::map<double, int> billed;
  for (const nlohmann::json& line : answer.at("bom"))
    billed[line.at("value").get<double>()] += line.at("count").get<int>();
  std::map<double, int> used;
  ASSERT_EQ(answer.at("requirements").size(), board.size());
  for (std::size_t i = 0; i < board.size(); ++i) {
    const nlohmann::json& result = answer.at("requirements")[i].at("result");
    double values[2];
    for (int n = 0; n < 2; ++n) {
      const nlohmann::json& network = result.at(n == 0 ? "upper" : "lower");
      const std::vector<double> parts = network.at("parts");
      const std::string text = network.at("text");
      for (const double part : parts) ++used[part];
      values[n] = parts.size() == 1                      ? parts[0]
                  : text.find("||") != std::string::npos ? parts[0] * parts[1] / (parts[0] + parts[1])
                                                         : parts[0] + parts[1];
      EXPECT_NEAR(values[n], network.at("value").get<double>(), 1e-9 * values[n]) << text;
    }
    EXPECT_LE(worstError(board[i], values[0], values[1]), board[i].accuracy * (1 + 1e-9)) << i;
  }
  EXPECT_EQ(billed, used);
}

TEST(BomEveryBuild, RandomBoardsMatchTheOptimumOverEveryBuildAndSubset) {
  std::mt19937 random(1225);
  for (const int maxParts : {1, 2}) {
    const std::vector<Build> builds = everyBuild(maxParts);
    for (int trial = 0; trial < 12; ++trial) {
      std::vector<Divider> board(std::uniform_int_distribution<std::size_t>(2, 5)(random));
      std::string text;
      for (std::size_t i = 0; i < board.size(); ++i) {
        Divider& divider = board[i];
        divider.ratio = std::uniform_int_distribution<int>(100, 900)(random) / 1000.0;
        divider.accuracy = std::uniform_int_distribution<int>(20, 40)(random) / 1000.0;
        // Every third trial draws limits: a tighter line tolerance, a total, a load.
        if (trial % 3 == 1) divider.tolerance = 0.005;
        if (trial % 3 == 2 && i % 2 == 0) divider.total = std::pair{3000.0, 15000.0};
        if (trial % 3 == 2 && i % 2 == 1) divider.load = 100000;
        text += divider.line("r" + std::to_string(i));
      }
      std::vector<Ways> ways;
      for (const Divider& divider : board) ways.push_back(waysOf(divider, builds));
      const auto best = optimum(ways);
      const rc::testing::ProgramRun run =
          rc::testing::runCompcalc({"bom", "-", "--series", "E12", "--range", "1k..10k", "--parts",
                                    std::to_string(maxParts), "--format", "json"},
                                   text);
      if (!best) {
        EXPECT_EQ(run.exitStatus, 1) << text;
        continue;
      }
      ASSERT_EQ(run.exitStatus, 0) << text << run.errors;
      const nlohmann::json answer = nlohmann::json::parse(run.console);
      EXPECT_EQ(answer.at("optimal"), true);
      expectServes(answer, board);
      int parts = 0;
      for (const nlohmann::json& line : answer.at("bom")) parts += line.at("count").get<int>();
      double errors = 0;
      for (const nlohmann::json& requirement : answer.at("requirements"))
        errors += requirement.at("result").at("worst_error").get<double>();
      EXPECT_EQ(static_cast<int>(answer.at("bom").size()), std::get<0>(*best)) << text;
      EXPECT_EQ(answer.at("values"), std::get<0>(*best));
      EXPECT_EQ(answer.at("lower_bound"), std::get<0>(*best));
      EXPECT_EQ(parts, std::get<1>(*best)) << text;
      EXPECT_NEAR(errors, std::get<2>(*best), 1e-12) << text;
    }
  }
}

}  // namespace
}  // namespace compcalc
