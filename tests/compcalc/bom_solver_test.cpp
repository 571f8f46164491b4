#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "compcalc/bom/dominance.hpp"
#include "compcalc/bom/solver.hpp"

namespace compcalc {
namespace {

// What a board choice costs, compared lexicographically in the order of the fields.
struct BomCost {
  int resistorValuesOutsidePrefer = 0;
  int capacitorValuesOutsidePrefer = 0;
  int partCount = 0;
  double worstErrorSum = 0;
};

// The cost of taking `choiceOf` (one index per requirement), counted directly from the choices.
BomCost costOfChoices(const BomModel& model, const std::vector<std::size_t>& choiceOf) {
  EXPECT_EQ(choiceOf.size(), model.requirements.size());
  std::set<std::size_t> resistors;
  std::set<std::size_t> capacitors;
  BomCost cost;
  for (std::size_t r = 0; r < choiceOf.size(); ++r) {
    const BomChoice& choice = model.requirements[r].choices.at(choiceOf[r]);
    for (const std::size_t value : choice.resistorValues) {
      if (!model.resistorPreferred.at(value)) resistors.insert(value);
    }
    for (const std::size_t value : choice.capacitorValues) {
      if (!model.capacitorPreferred.at(value)) capacitors.insert(value);
    }
    cost.partCount += choice.partCount;
    cost.worstErrorSum += choice.worstError;
  }
  cost.resistorValuesOutsidePrefer = static_cast<int>(resistors.size());
  cost.capacitorValuesOutsidePrefer = static_cast<int>(capacitors.size());
  return cost;
}

// A deadline that the small boards here never reach.
Deadline unhurried() {
  return Deadline::after(std::chrono::hours(1));
}

// The reference: every subset of the costed values, each requirement then taking its best choice
// (parts, then error) among those the subset and the preferred values cover. The subset's size is
// what it costs, so the smallest cost over all subsets is the board optimum.
BomCost exhaustiveOptimum(const BomModel& model) {
  std::vector<std::pair<bool, std::size_t>> costed;  // (is capacitor, index)
  for (std::size_t v = 0; v < model.resistorPreferred.size(); ++v) {
    if (!model.resistorPreferred[v]) costed.push_back({false, v});
  }
  for (std::size_t v = 0; v < model.capacitorPreferred.size(); ++v) {
    if (!model.capacitorPreferred[v]) costed.push_back({true, v});
  }
  EXPECT_LT(costed.size(), 20U);
  bool found = false;
  BomCost best;
  for (std::uint32_t mask = 0; mask < (std::uint32_t{1} << costed.size()); ++mask) {
    std::set<std::size_t> resistors;
    std::set<std::size_t> capacitors;
    BomCost cost;
    for (std::size_t bit = 0; bit < costed.size(); ++bit) {
      if (!((mask >> bit) & 1U)) continue;
      (costed[bit].first ? capacitors : resistors).insert(costed[bit].second);
    }
    cost.resistorValuesOutsidePrefer = static_cast<int>(resistors.size());
    cost.capacitorValuesOutsidePrefer = static_cast<int>(capacitors.size());
    bool covered = true;
    for (const BomRequirement& requirement : model.requirements) {
      const BomChoice* bestChoice = nullptr;
      for (const BomChoice& choice : requirement.choices) {
        bool available = true;
        for (const std::size_t v : choice.resistorValues) {
          available = available && (model.resistorPreferred[v] || resistors.contains(v));
        }
        for (const std::size_t v : choice.capacitorValues) {
          available = available && (model.capacitorPreferred[v] || capacitors.contains(v));
        }
        if (available && (!bestChoice || std::tie(choice.partCount, choice.worstError) <
                                             std::tie(bestChoice->partCount, bestChoice->worstError))) {
          bestChoice = &choice;
        }
      }
      if (!bestChoice) {
        covered = false;
        break;
      }
      cost.partCount += bestChoice->partCount;
      cost.worstErrorSum += bestChoice->worstError;
    }
    const auto key = [](const BomCost& c) {
      return std::tie(c.resistorValuesOutsidePrefer, c.capacitorValuesOutsidePrefer, c.partCount,
                      c.worstErrorSum);
    };
    if (covered && (!found || key(cost) < key(best))) {
      best = cost;
      found = true;
    }
  }
  EXPECT_TRUE(found);
  return best;
}

void expectSameCost(const BomCost& actual, const BomCost& expected) {
  EXPECT_EQ(actual.resistorValuesOutsidePrefer, expected.resistorValuesOutsidePrefer);
  EXPECT_EQ(actual.capacitorValuesOutsidePrefer, expected.capacitorValuesOutsidePrefer);
  EXPECT_EQ(actual.partCount, expected.partCount);
  EXPECT_NEAR(actual.worstErrorSum, expected.worstErrorSum, 1e-12);
}

BomChoice resistors(std::vector<std::size_t> values, double worstError) {
  const int parts = static_cast<int>(values.size());
  return {std::move(values), {}, parts, worstError};
}

struct BoardCase {
  std::string name;
  BomModel model;
  std::vector<std::size_t> expectedChoices;
};

std::vector<BoardCase> boardCases() {
  // Each requirement's best alone uses values 0, 1, 2, 4, 5; values 2 and 3 serve all three.
  const std::vector<BomRequirement> spread{
      {{resistors({0, 1}, 0.001), resistors({2, 3}, 0.002)}},
      {{resistors({2, 4}, 0.001), resistors({3, 2}, 0.003)}},
      {{resistors({5, 0}, 0.001), resistors({2, 3}, 0.004)}},
  };
  return {
      {"board optimum uses fewer values than the requirements' bests",
       {std::vector<bool>(6, false), {}, spread},
       {1, 1, 1}},
      {"preferred values cost nothing", {{true, true, false, false, false, false}, {}, spread}, {0, 1, 1}},
      {"resistor values count before capacitor values",
       {std::vector<bool>(2, false),
        std::vector<bool>(2, false),
        {{{BomChoice{{0}, {0, 1}, 3, 0.01}, BomChoice{{0, 1}, {0}, 3, 0.001}}},
         {{BomChoice{{0}, {0}, 2, 0.01}}}}},
       {0, 0}},
      {"fewer parts before smaller error",
       {std::vector<bool>(1, false), {}, {{{BomChoice{{0, 0}, {}, 2, 0.001}, BomChoice{{0}, {}, 1, 0.05}}}}},
       {1}},
      {"smaller error when all else is equal",
       {std::vector<bool>(2, false),
        {},
        {{{resistors({0}, 0.02), resistors({1}, 0.01)}}, {{resistors({0, 1}, 0.0)}}}},
       {1, 0}},
  };
}

TEST(BomSolver, FindsTheKnownOptimumOfSmallBoards) {
  for (const BoardCase& board : boardCases()) {
    SCOPED_TRACE(board.name);
    const BomSolution solution = solveBom(board.model, unhurried());
    EXPECT_TRUE(solution.proven);
    EXPECT_EQ(solution.choiceOf, board.expectedChoices);
    expectSameCost(costOfChoices(board.model, solution.choiceOf), exhaustiveOptimum(board.model));
  }
}

TEST(BomSolver, MatchesTheExhaustiveSearchOnRandomBoards) {
  std::mt19937 random(20261222);
  const auto draw = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  for (int round = 0; round < 300; ++round) {
    BomModel model;
    model.resistorPreferred.resize(static_cast<std::size_t>(draw(2, 9)));
    model.capacitorPreferred.resize(static_cast<std::size_t>(draw(0, 4)));
    for (std::size_t v = 0; v < model.resistorPreferred.size(); ++v)
      model.resistorPreferred[v] = draw(0, 5) == 0;
    for (std::size_t v = 0; v < model.capacitorPreferred.size(); ++v)
      model.capacitorPreferred[v] = draw(0, 5) == 0;
    model.requirements.resize(static_cast<std::size_t>(draw(1, 5)));
    for (BomRequirement& requirement : model.requirements) {
      const int choices = draw(1, 8);
      for (int c = 0; c < choices; ++c) {
        BomChoice choice;
        const int resistorParts = draw(1, 3);
        for (int p = 0; p < resistorParts; ++p) {
          choice.resistorValues.push_back(
              static_cast<std::size_t>(draw(0, static_cast<int>(model.resistorPreferred.size()) - 1)));
        }
        if (!model.capacitorPreferred.empty() && draw(0, 1) == 1) {
          choice.capacitorValues.push_back(
              static_cast<std::size_t>(draw(0, static_cast<int>(model.capacitorPreferred.size()) - 1)));
        }
        choice.partCount = static_cast<int>(choice.resistorValues.size() + choice.capacitorValues.size());
        // Errors on a coarse grid, so that equal errors and equal sums occur.
        choice.worstError = draw(0, 8) * 0.00125;
        requirement.choices.push_back(choice);
      }
    }
    SCOPED_TRACE("round " + std::to_string(round));
    const BomSolution solution = solveBom(model, unhurried());
    ASSERT_EQ(solution.choiceOf.size(), model.requirements.size());
    EXPECT_TRUE(solution.proven);
    expectSameCost(costOfChoices(model, solution.choiceOf), exhaustiveOptimum(model));
  }
}

// The offers of requirement 0, as choice indices.
std::vector<std::size_t> offeredOfFirst(const BomModel& model) {
  std::vector<std::size_t> offered;
  for (const BomOffer& offer : offeredChoices(model, unhurried())) {
    if (offer.requirement == 0) offered.push_back(offer.choice);
  }
  return offered;
}

TEST(BomDominance, DropsOnlyChoicesThatCannotImproveTheBoard) {
  // Requirement 1 shares values 0 and 1; value 2 is preferred; values 3 and 4 are private.
  BomModel model{{false, false, true, false, false}, {}, {}};
  model.requirements = {
      {{
          resistors({0, 1}, 0.001),   // kept: the smallest error of two parts
          resistors({1, 0}, 0.002),   // the same values with more error: dropped
          resistors({0, 2}, 0.003),   // value 2 is preferred, so it needs only {0}: kept
          resistors({0, 0}, 0.004),   // needs {0} too, with more error: dropped
          resistors({0, 1, 2}, 0.0),  // more parts than the first for the same values: dropped
          resistors({3, 4}, 0.0),     // two private values where the next needs one: dropped
          resistors({3, 3}, 0.0),     // one private value and no shared one: kept
          resistors({4, 0}, 0.0),     // a private value and a shared one, no better: dropped
      }},
      {{resistors({0, 1}, 0.001)}},
  };
  EXPECT_EQ(offeredOfFirst(model), (std::vector<std::size_t>{0, 2, 6}));
}

TEST(BomSolver, AtItsDeadlineReturnsABoardNotProven) {
  // Out of time before the first stage, the board is the first offer of each requirement.
  const std::vector<BoardCase> cases = boardCases();
  const BomModel& model = cases.front().model;
  const BomSolution late = solveBom(model, Deadline::after(std::chrono::seconds(0)));
  EXPECT_FALSE(late.proven);
  ASSERT_EQ(late.choiceOf.size(), model.requirements.size());
  for (std::size_t r = 0; r < model.requirements.size(); ++r)
    EXPECT_LT(late.choiceOf[r], model.requirements[r].choices.size());
  std::vector<std::size_t> firstOffers(model.requirements.size(), model.requirements.front().choices.size());
  for (const BomOffer& offer : offeredChoices(model, Deadline::after(std::chrono::seconds(0))))
    firstOffers[offer.requirement] = std::min(firstOffers[offer.requirement], offer.choice);
  EXPECT_EQ(late.choiceOf, firstOffers);
}

}  // namespace
}  // namespace compcalc
