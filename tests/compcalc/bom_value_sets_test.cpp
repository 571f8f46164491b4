#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

#include "compcalc/bom/value_sets.hpp"

namespace compcalc {
namespace {

// What a board costs, compared in the order of the fields.
using Cost = std::tuple<int, int, int, double, std::vector<ValueId>>;

// The reference: every subset of the values in turn, each requirement taking its best option inside
// it (fewest parts, least error, smallest tag). Returns the costs of all feasible subsets, sorted.
std::vector<Cost> everySubset(const ValueSetProblem& problem) {
  const std::size_t values = problem.resistorCount + problem.capacitorCount;
  std::vector<Cost> costs;
  for (std::uint32_t mask = 0; mask < (std::uint32_t{1} << values); ++mask) {
    std::vector<ValueId> set;
    int resistors = 0;
    int capacitors = 0;
    for (std::size_t v = 0; v < values; ++v) {
      if (!((mask >> v) & 1U)) continue;
      set.push_back(static_cast<ValueId>(v));
      ++(v < problem.resistorCount ? resistors : capacitors);
    }
    int parts = 0;
    double errors = 0;
    bool feasible = true;
    for (const std::vector<ValueOption>& options : problem.options) {
      const ValueOption* best = nullptr;
      for (const ValueOption& option : options) {
        const bool inside = std::all_of(option.values.begin(), option.values.end(),
                                        [&](ValueId v) { return (mask >> v) & 1U; });
        if (inside && (!best || std::tie(option.parts, option.worstError, option.tag) <
                                    std::tie(best->parts, best->worstError, best->tag)))
          best = &option;
      }
      if (!best) {
        feasible = false;
        break;
      }
      parts += best->parts;
      errors += best->worstError;
    }
    if (feasible) costs.emplace_back(resistors, capacitors, parts, errors, set);
  }
  std::sort(costs.begin(), costs.end());
  return costs;
}

// A random board: up to 14 values, some capacitors, options of one to seven values (the largest
// ones take the search's path for options it does not index), one in ten boards unmeetable.
ValueSetProblem randomProblem(std::mt19937& random) {
  ValueSetProblem problem;
  problem.resistorCount = std::uniform_int_distribution<std::size_t>(1, 11)(random);
  problem.capacitorCount = std::uniform_int_distribution<std::size_t>(0, 3)(random);
  const std::size_t values = problem.resistorCount + problem.capacitorCount;
  const int requirements = std::uniform_int_distribution<int>(1, 6)(random);
  for (int r = 0; r < requirements; ++r) {
    std::vector<ValueOption>& options = problem.options.emplace_back();
    const int count = std::uniform_int_distribution<int>(1, 12)(random);
    for (int o = 0; o < count; ++o) {
      ValueOption option;
      const std::size_t size =
          std::uniform_int_distribution<std::size_t>(1, std::min<std::size_t>(values, 7))(random);
      while (option.values.size() < size) {
        const auto v =
            static_cast<ValueId>(std::uniform_int_distribution<std::size_t>(0, values - 1)(random));
        if (std::find(option.values.begin(), option.values.end(), v) == option.values.end())
          option.values.push_back(v);
      }
      std::sort(option.values.begin(), option.values.end());
      option.parts = std::uniform_int_distribution<int>(2, 6)(random);
      // Errors on a coarse grid, so that equal error sums and their tie-breaks occur.
      option.worstError = std::uniform_int_distribution<int>(0, 4)(random) * 0.25;
      option.tag = {static_cast<std::uint32_t>(o), 0, 0};
      options.push_back(std::move(option));
    }
    options = bestPerValueSet(std::move(options));
  }
  return problem;
}

Deadline unhurried() {
  return Deadline::after(std::chrono::hours(1));
}

TEST(BomValueSets, MatchesEverySubsetOnRandomBoardsWithItsAlternatives) {
  std::mt19937 random(20261225);
  int solved = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const ValueSetProblem problem = randomProblem(random);
    const std::vector<Cost> reference = everySubset(problem);
    if (reference.empty()) continue;  // some requirement has no option at all
    // Only the sets of the optimal counts are alternatives.
    std::vector<Cost> optimal;
    for (const Cost& cost : reference) {
      if (std::get<0>(cost) == std::get<0>(reference.front()) &&
          std::get<1>(cost) == std::get<1>(reference.front()))
        optimal.push_back(cost);
    }
    bool stopped = true;
    const ValueSetOutcome outcome = solveValueSets(problem, {3, 0}, unhurried(), stopped);
    ASSERT_FALSE(stopped);
    ASSERT_TRUE(outcome.proven) << "trial " << trial;
    ASSERT_EQ(outcome.boards.size(), std::min<std::size_t>(3, optimal.size())) << "trial " << trial;
    for (std::size_t b = 0; b < outcome.boards.size(); ++b) {
      const ValueSetBoard& board = outcome.boards[b];
      EXPECT_EQ(Cost(board.resistorValues, board.capacitorValues, board.parts, board.errorSum, board.values),
                optimal[b])
          << "trial " << trial << ", board " << b;
      // The ways the board names are options of their requirements, lie inside its values and sum
      // to its parts.
      int parts = 0;
      ASSERT_EQ(board.ways.size(), problem.options.size());
      for (std::size_t r = 0; r < problem.options.size(); ++r) {
        const ValueOption& option = board.ways[r];
        EXPECT_TRUE(std::any_of(
            problem.options[r].begin(), problem.options[r].end(),
            [&](const ValueOption& o) { return o.tag == option.tag && o.values == option.values; }));
        EXPECT_TRUE(std::includes(board.values.begin(), board.values.end(), option.values.begin(),
                                  option.values.end()));
        parts += option.parts;
      }
      EXPECT_EQ(parts, board.parts);
    }
    EXPECT_EQ(outcome.valueLowerBound, std::get<0>(optimal.front()) + std::get<1>(optimal.front()));
    ++solved;
  }
  EXPECT_GT(solved, 300);
}

TEST(BomValueSets, AWorkLimitOrAPassedDeadlineGivesAValidBoardAndAProvenLowerBound) {
  // Six requirements, each met only by its own pair of values: twelve values, found only at the
  // level of twelve.
  ValueSetProblem problem{12, 0, {}, {}, std::nullopt, {}};
  for (ValueId r = 0; r < 6; ++r)
    problem.options.push_back({{{ValueId(2 * r), ValueId(2 * r + 1)}, 2, 0.01, {}}});
  bool stopped = false;
  const ValueSetOutcome limited = solveValueSets(problem, {1, 1000}, unhurried(), stopped);
  EXPECT_TRUE(stopped);
  EXPECT_FALSE(limited.proven);
  ASSERT_EQ(limited.boards.size(), 1U);
  EXPECT_EQ(limited.boards.front().values.size(), 12U);  // the greedy board, here optimal
  EXPECT_GE(limited.valueLowerBound, 1);
  EXPECT_LE(limited.valueLowerBound, 12);

  const ValueSetOutcome late =
      solveValueSets(problem, {1, 0}, Deadline::after(std::chrono::seconds(0)), stopped);
  EXPECT_FALSE(stopped);
  EXPECT_FALSE(late.proven);
  EXPECT_EQ(late.boards.front().values.size(), 12U);
  EXPECT_LE(late.valueLowerBound, 12);
}

TEST(BomValueSets, MoreValuesThanTheSearchTakesGoToTheCallerWithAGreedyBoardAndABound) {
  // Ids past any the search packs; the bound is the most resistor values one requirement needs
  // alone, or one more than problem.optionsUpTo where options of more were left out.
  const auto resistors = static_cast<ValueId>(kMaxSearchValues);
  const ValueId capacitor = resistors;
  ValueSetProblem problem{kMaxSearchValues, 1, {}, {}, std::nullopt, {}};
  problem.options.push_back(
      {{{1, 2, 3}, 3, 0.01, {}}, {{ValueId(resistors - 2), ValueId(resistors - 1)}, 2, 0.01, {}}});
  problem.options.push_back({{{ValueId(resistors - 1), capacitor}, 2, 0.01, {}}});
  for (const auto& [optionsUpTo, bound] :
       {std::pair(std::optional<std::size_t>(), 2), std::pair(std::optional<std::size_t>(0), 1)}) {
    problem.optionsUpTo = optionsUpTo;
    for (const double maxLevelWork : {0.0, 1e9}) {
      bool stopped = false;
      const ValueSetOutcome outcome = solveValueSets(problem, {1, maxLevelWork}, unhurried(), stopped);
      EXPECT_TRUE(stopped);
      EXPECT_FALSE(outcome.proven);
      EXPECT_EQ(outcome.valueLowerBound, bound);
      ASSERT_EQ(outcome.boards.size(), 1U);
      const ValueSetBoard& board = outcome.boards.front();
      EXPECT_EQ(board.values,
                (std::vector<ValueId>{ValueId(resistors - 2), ValueId(resistors - 1), capacitor}));
      EXPECT_EQ(board.parts, 4);
    }
  }
}

}  // namespace
}  // namespace compcalc
