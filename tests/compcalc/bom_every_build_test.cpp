// The real `compcalc bom` on random boards against an optimum the test works out itself: every
// build of every network (a part alone, two in series, two in parallel), then every subset of the
// stock, fewest resistor values first, then capacitor values.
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

// E12 from 1 kΩ to 10 kΩ, then the capacitors E3 from 1 nF to 10 nF: bits 0..12 and 13..16 of a
// value set.
const std::vector<double> kStock{1000, 1200, 1500, 1800, 2200, 2700, 3300,
                                 3900, 4700, 5600, 6800, 8200, 10000};
const std::vector<double> kCapacitors{1e-9, 2.2e-9, 4.7e-9, 10e-9};
constexpr std::uint32_t kResistorBits = (std::uint32_t{1} << 13) - 1;
const std::vector<std::string> kStockOptions{"--series",     "E12", "--range",     "1k..10k",
                                             "--cap-series", "E3",  "--cap-range", "1n..10n"};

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

// Two parts make their sum and their product over sum, whatever their kind; `first` is the
// stock's first bit.
std::vector<Build> everyBuild(int maxParts, const std::vector<double>& stock = kStock,
                              std::size_t first = 0) {
  std::vector<Build> builds;
  for (std::size_t a = 0; a < stock.size(); ++a) {
    builds.push_back({stock[a], {first + a}});
    for (std::size_t b = a; maxParts == 2 && b < stock.size(); ++b) {
      const double sum = stock[a] + stock[b];
      const double product = stock[a] * stock[b] / (stock[a] + stock[b]);
      builds.push_back({sum, {first + a, first + b}});
      builds.push_back({product, {first + a, first + b}});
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

// The fewest resistor values, then capacitor values, then parts, then error sum, over every subset
// of the stock.
using Optimum = std::tuple<int, int, int, double>;
std::optional<Optimum> optimum(const std::vector<Ways>& board, std::size_t stockBits) {
  std::optional<Optimum> best;
  for (std::uint32_t set = 0; set < (std::uint32_t{1} << stockBits); ++set) {
    const int resistors = std::popcount(set & kResistorBits);
    const int capacitors = std::popcount(set & ~kResistorBits);
    if (best && std::pair(resistors, capacitors) > std::pair(std::get<0>(*best), std::get<1>(*best)))
      continue;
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
    if (served && (!best || Optimum(resistors, capacitors, parts, errors) < *best))
      best = Optimum(resistors, capacitors, parts, errors);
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
      const auto best = optimum(ways, kStock.size());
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
      EXPECT_EQ(parts, std::get<2>(*best)) << text;
      EXPECT_NEAR(errors, std::get<3>(*best), 1e-12) << text;
    }
  }
}

// A divider or regulator of a board drawn over its own stock: regulators at Vref 1.25 V, their
// ratio Vout/Vref = 1 + upper/lower; resistors at 1 %.
struct StockRequirement {
  bool regulator = false;
  double target = 0;  // the divider's ratio, the regulator's Vout
  double accuracy = 0;
  std::string line(const std::string& name) const {
    const std::string accuracyText = " --accuracy " + std::to_string(accuracy * 100) + "%";
    if (regulator)
      return name + ": regulator --vref 1.25 --vout " + std::to_string(target) + " --power none" +
             accuracyText + "\n";
    return name + ": divider --ratio " + std::to_string(target) + " --power none" + accuracyText + "\n";
  }
  double worstError(double upper, double lower) const {
    double worst = 0;
    for (const double u : {upper * 0.99, upper * 1.01}) {
      for (const double l : {lower * 0.99, lower * 1.01}) {
        const double made = regulator ? 1.25 * (1 + u / l) : l / (u + l);
        worst = std::max(worst, std::fabs(made / target - 1));
      }
    }
    return worst;
  }
};

Ways waysOf(const StockRequirement& requirement, const std::vector<Build>& builds) {
  Ways ways;
  for (const Build& upper : builds) {
    for (const Build& lower : builds) {
      const double error = requirement.worstError(upper.value, lower.value);
      if (error > requirement.accuracy) continue;
      const std::pair<int, double> cost{static_cast<int>(upper.parts.size() + lower.parts.size()), error};
      const auto [at, added] = ways.try_emplace(upper.mask() | lower.mask(), cost);
      if (!added) at->second = std::min(at->second, cost);
    }
  }
  return ways;
}

TEST(BomEveryBuild, OwnStockBoardsOfFourValueBuildsMatchTheOptimum) {
  // Small stocks whose two-part legs often need four values for one requirement (2k4+15k over
  // 7k5||51k): a board proven with a value or a part more than its optimum, or a lower bound above
  // it, is a fault however rare. The boards are drawn until enough need four values or more.
  std::mt19937 random(4578);
  const std::vector<double> series{1000, 1100, 1200, 1300, 1500, 1600, 1800, 2000, 2200, 2400, 2700, 3000,
                                   3300, 3600, 3900, 4300, 4700, 5100, 5600, 6200, 6800, 7500, 8200, 9100};
  int ofFourOrMore = 0;
  for (int trial = 0; trial < 1200; ++trial) {
    std::vector<double> stock;
    const std::size_t stockSize = std::uniform_int_distribution<std::size_t>(5, 8)(random);
    while (stock.size() < stockSize) {
      const double value = series[std::uniform_int_distribution<std::size_t>(0, series.size() - 1)(random)] *
                           std::pow(10.0, std::uniform_int_distribution<int>(0, 1)(random));
      if (std::find(stock.begin(), stock.end(), value) == stock.end()) stock.push_back(value);
    }
    std::sort(stock.begin(), stock.end());
    std::string values;
    for (const double v : stock) values += (values.empty() ? "" : ",") + std::to_string(v);
    const std::vector<Build> builds = everyBuild(2, stock);
    std::vector<StockRequirement> board(std::uniform_int_distribution<std::size_t>(1, 3)(random));
    std::string text;
    std::vector<Ways> ways;
    for (std::size_t i = 0; i < board.size(); ++i) {
      StockRequirement& requirement = board[i];
      requirement.regulator = (trial + static_cast<int>(i)) % 2 == 0;
      requirement.target = requirement.regulator
                               ? std::uniform_int_distribution<int>(2000, 9000)(random) / 1000.0
                               : std::uniform_int_distribution<int>(100, 900)(random) / 1000.0;
      requirement.accuracy = std::uniform_int_distribution<int>(12, 30)(random) / 1000.0;
      text += requirement.line("r" + std::to_string(i));
      ways.push_back(waysOf(requirement, builds));
    }
    const auto best = optimum(ways, stock.size());
    const rc::testing::ProgramRun run = rc::testing::runCompcalc(
        {"bom", "-", "--values", values, "--parts", "2", "--format", "json", "--time-limit", "600"}, text);
    if (!best) {
      EXPECT_EQ(run.exitStatus, 1) << text << values;
      continue;
    }
    ASSERT_EQ(run.exitStatus, 0) << text << values << run.errors;
    const nlohmann::json answer = nlohmann::json::parse(run.console);
    if (std::get<0>(*best) >= 4) ++ofFourOrMore;
    int parts = 0;
    for (const nlohmann::json& line : answer.at("bom")) parts += line.at("count").get<int>();
    EXPECT_EQ(answer.at("optimal"), true) << text << values;
    EXPECT_EQ(answer.at("values"), std::get<0>(*best)) << text << values;
    EXPECT_EQ(answer.at("lower_bound"), std::get<0>(*best)) << text << values;
    EXPECT_EQ(parts, std::get<2>(*best)) << text << values;
  }
  EXPECT_GE(ofFourOrMore, 50);
}

TEST(BomEveryBuild, AFourValueBoardBeatsTheBestOfThreeValueBuilds) {
  // Each requirement's best of three values together take five; 2k4+15k over 7k5||51k and 2k4+51k
  // over 7k5 take four.
  const rc::testing::ProgramRun run = rc::testing::runCompcalc(
      {"bom", "-", "--values", "1k3,2k4,3k3,7k5,15k,51k", "--parts", "2", "--format", "json"},
      "f1: regulator --vref 1.25 --vout 4.578 --accuracy 1.5%\n"
      "f2: regulator --vref 0.8 --vout 6.485 --accuracy 2%\n");
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  const nlohmann::json answer = nlohmann::json::parse(run.console);
  EXPECT_EQ(answer.at("optimal"), true);
  EXPECT_EQ(answer.at("values"), 4);
  EXPECT_EQ(answer.at("lower_bound"), 4);
  std::vector<double> billed;
  for (const nlohmann::json& line : answer.at("bom")) billed.push_back(line.at("value").get<double>());
  EXPECT_EQ(billed, (std::vector<double>{2400, 7500, 15000, 51000}));
}

// One timer of the board: T1 = k·R1·C and T0 = k·R0·C (steered) or T1 = k·(RA + RB)·C and
// T0 = k·RB·C (the 555), k = ln 2, resistors at 1 % and capacitors at 5 %.
struct Timer {
  double high = 0;  // T1, seconds
  double low = 0;   // T0
  double accuracy = 0;
  bool astable = false;
  std::string line(const std::string& name) const {
    return name + ": timing --high " + std::to_string(high) + " --low " + std::to_string(low) +
           " --accuracy " + std::to_string(accuracy * 100) + "%" + (astable ? " --circuit 555" : "") + "\n";
  }
  // The worst-case relative error of one time from its resistance and capacitance.
  static double timeError(double target, double resistance, double capacitance) {
    const double nominal = std::log(2.0) * resistance * capacitance;
    return std::max(target - nominal * 0.99 * 0.95, nominal * 1.01 * 1.05 - target) / target;
  }
  double worstError(double highNetwork, double lowNetwork, double capacitance) const {
    return std::max(timeError(high, astable ? highNetwork + lowNetwork : highNetwork, capacitance),
                    timeError(low, lowNetwork, capacitance));
  }
};

Ways waysOf(const Timer& timer, const std::vector<Build>& resistors, const std::vector<Build>& capacitors) {
  Ways ways;
  for (const Build& c : capacitors) {
    for (const Build& high : resistors) {
      for (const Build& low : resistors) {
        const double error = timer.worstError(high.value, low.value, c.value);
        if (error > timer.accuracy) continue;
        const std::pair<int, double> cost{
            static_cast<int>(high.parts.size() + low.parts.size() + c.parts.size()), error};
        const auto [at, added] = ways.try_emplace(high.mask() | low.mask() | c.mask(), cost);
        if (!added) at->second = std::min(at->second, cost);
      }
    }
  }
  return ways;
}

// The value of a printed network from its parts and text.
double networkValue(const nlohmann::json& network, bool capacitor) {
  const std::vector<double> parts = network.at("parts");
  if (parts.size() == 1) return parts[0];
  const bool parallel = network.at("text").get<std::string>().find("||") != std::string::npos;
  const double sum = parts[0] + parts[1];
  return parallel != capacitor ? parts[0] * parts[1] / sum : sum;
}

TEST(BomEveryBuild, TimerBoardsMatchTheOptimumOverEveryBuildAndSubset) {
  // A timer's every R1, R0 and C builds are checked against value sets rather than listed: boards of
  // a timer or two beside a divider, steered and 555, both kinds counted.
  std::mt19937 random(2512);
  const std::vector<Build> resistors = everyBuild(2);
  const std::vector<Build> capacitors = everyBuild(2, kCapacitors, kStock.size());
  int solved = 0;
  for (int trial = 0; trial < 8; ++trial) {
    std::vector<Timer> timers(std::uniform_int_distribution<std::size_t>(1, 2)(random));
    std::string text;
    std::vector<Ways> ways;
    for (std::size_t i = 0; i < timers.size(); ++i) {
      Timer& timer = timers[i];
      timer.astable = trial % 2 == 1;
      // Times that stock networks reach: about 2 µs to 100 µs.
      const auto time = [&] { return std::uniform_int_distribution<int>(2, 100)(random) * 1e-6; };
      timer.low = time();
      timer.high = timer.astable ? timer.low + time() : time();
      timer.accuracy = std::uniform_int_distribution<int>(80, 120)(random) / 1000.0;
      text += timer.line("t" + std::to_string(i));
      ways.push_back(waysOf(timer, resistors, capacitors));
    }
    Divider divider;
    divider.ratio = std::uniform_int_distribution<int>(100, 900)(random) / 1000.0;
    divider.accuracy = 0.03;
    text += divider.line("d");
    ways.push_back(waysOf(divider, resistors));
    const auto best = optimum(ways, kStock.size() + kCapacitors.size());
    std::vector<std::string> arguments{"bom", "-", "--parts", "2", "--cap-parts", "2", "--format", "json"};
    arguments.insert(arguments.end(), kStockOptions.begin(), kStockOptions.end());
    const rc::testing::ProgramRun run = rc::testing::runCompcalc(arguments, text);
    if (!best) {
      EXPECT_EQ(run.exitStatus, 1) << text;
      continue;
    }
    ASSERT_EQ(run.exitStatus, 0) << text << run.errors;
    const nlohmann::json answer = nlohmann::json::parse(run.console);
    EXPECT_EQ(answer.at("optimal"), true) << text;
    int counts[2] = {0, 0};
    for (const nlohmann::json& line : answer.at("bom")) ++counts[line.at("kind") == "capacitor" ? 1 : 0];
    EXPECT_EQ(counts[0], std::get<0>(*best)) << text;
    EXPECT_EQ(counts[1], std::get<1>(*best)) << text;
    int parts = 0;
    double errors = 0;
    for (std::size_t i = 0; i < timers.size(); ++i) {
      const nlohmann::json& result = answer.at("requirements")[i].at("result");
      const char* const roles[] = {timers[i].astable ? "ra" : "r1", timers[i].astable ? "rb" : "r0", "c"};
      double values[3];
      for (int n = 0; n < 3; ++n) {
        values[n] = networkValue(result.at(roles[n]), n == 2);
        EXPECT_NEAR(values[n], result.at(roles[n]).at("value").get<double>(), 1e-9 * values[n]);
      }
      // The answer serves its timer at the worst case, with the parts it lists.
      EXPECT_LE(timers[i].worstError(values[0], values[1], values[2]), timers[i].accuracy * (1 + 1e-9))
          << text;
      parts += result.at("part_count").get<int>();
      errors += result.at("worst_error").get<double>();
    }
    parts += answer.at("requirements").back().at("result").at("part_count").get<int>();
    errors += answer.at("requirements").back().at("result").at("worst_error").get<double>();
    EXPECT_EQ(parts, std::get<2>(*best)) << text;
    EXPECT_NEAR(errors, std::get<3>(*best), 1e-9) << text;
    ++solved;
  }
  EXPECT_GE(solved, 6);
}

}  // namespace
}  // namespace compcalc
