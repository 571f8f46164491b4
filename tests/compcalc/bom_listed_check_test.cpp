// A timer's check against value sets, next to the options it stands for: every choice of its
// listing expanded one by one; and dividers whose options stand for their value sets alone, with
// a check for their ways, against the same dividers with every way an option.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <random>
#include <tuple>
#include <vector>

#include "compcalc/bom/board_ways.hpp"
#include "compcalc/bom/listed_check.hpp"
#include "compcalc/bom/value_sets.hpp"
#include "compcalc/model/worst_case.hpp"
#include "compcalc/search/candidate_listing.hpp"

namespace compcalc {
namespace {

// Deadlines an hour away: the listings here run to their end.
ListingDeadlines anHourAway() {
  const Deadline hour = Deadline::after(std::chrono::hours(1));
  return {hour, hour};
}

// E12 1k..10k (ids 0..12, 4k7 free) and E3 1n..10n (ids 13..16).
const std::vector<double> kResistors{1000, 1200, 1500, 1800, 2200, 2700, 3300,
                                     3900, 4700, 5600, 6800, 8200, 10000};
const std::vector<double> kCapacitors{1e-9, 2.2e-9, 4.7e-9, 10e-9};
// Resistor ids are positions in kResistors, so this must equal its size of 13. Adding a resistor
// value moves it, and with it the id 8 and the upper bound 16 that the first test writes out.
constexpr ValueId kFirstCapacitor = 13;

// Ids go by position in the builds' own value list, so they agree between roles only while each
// role's builds hold the values of the arrays above in the same order.
std::shared_ptr<const CostedBuilds> costedOf(const NetworkBuilds& builds) {
  PartIds ids;
  for (std::size_t p = 0; p < builds.partValues().size(); ++p) {
    const bool resistor = builds.kind() == ComponentKind::resistor;
    const double v = builds.partValues()[p];
    // 4k7 gets the free mark but still uses up its position: 3k9 is id 7, 5k6 is id 9 and no part
    // carries id 8. For capacitors the position is moved up by 13, so 2.2n at position 1 is id 14.
    ids.push_back(resistor && v == 4700 ? kFreePart : static_cast<int>(resistor ? p : kFirstCapacitor + p));
  }
  return std::make_shared<const CostedBuilds>(builds, ids);
}

// The set must be sorted, as the binary search needs. With capacitorsFree, capacitor ids pass
// whether the set has them or not: values {2, 14} against the set {2} fail without it and pass
// with it.
bool inside(const OptionValues& values, const std::vector<ValueId>& set, bool capacitorsFree) {
  return std::all_of(values.begin(), values.end(), [&](ValueId v) {
    return (capacitorsFree && v >= kFirstCapacitor) || std::binary_search(set.begin(), set.end(), v);
  });
}

TEST(BomListedCheck, AnswersEveryValueSetAsItsOptionsDo) {
  for (const TimerCircuit circuit : {TimerCircuit::steered, TimerCircuit::astable}) {
    TimingRequest request;
    request.circuit = circuit;
    request.high = circuit == TimerCircuit::astable ? 40e-6 : 12e-6;
    request.low = 9e-6;
    request.accuracy = 0.1;
    request.resistors = PartsSet{ComponentKind::resistor, kResistors, 2, 0.01, "", {}, {}};
    request.capacitors = PartsSet{ComponentKind::capacitor, kCapacitors, 2, 0.05, "", {}, {}};
    const SharedNetworkLists shared;
    auto listing = std::make_shared<const CandidateListing>(listTimingCandidates(request, anHourAway()));
    // The options expanded below stand for every choice only if no deadline cut the listing short.
    ASSERT_TRUE(listing->complete);
    std::vector<std::shared_ptr<const CostedBuilds>> costed;
    // Kept in the order of the listing's roles, the same order as the ranges 0, 1 and 2 and the
    // {high, low, c} choice given to wayOf.
    for (const auto& role : listing->roles) costed.push_back(costedOf(*role));
    const ListedCheck check(listing, costed);

    // Every listed choice as an option, each checked to pass.
    std::vector<ValueOption> options;
    // A block stands for each combination of its three ranges: ranges of 3, 4 and 2 entries expand
    // to 24 options.
    for (const ListedBlock& block : listing->blocks) {
      for (const std::uint32_t high : listing->range(block, 0))
        for (const std::uint32_t low : listing->range(block, 1))
          for (const std::uint32_t c : listing->range(block, 2)) {
            options.push_back(wayOf(*listing, costed, {high, low, c}));
            // The factor leaves room for rounding alone: a choice right at the 10 % limit may come
            // out a few last digits above 0.1.
            EXPECT_LE(options.back().worstError, 0.1 * (1 + 1e-12));
          }
    }
    // Guards the comparisons below, which would say little over a handful of options, and the
    // minimum, which would stay at SIZE_MAX over none.
    ASSERT_GT(options.size(), 100U);
    std::size_t leastCapacitors = SIZE_MAX;
    for (const ValueOption& option : options) {
      leastCapacitors = std::min<std::size_t>(leastCapacitors,
                                              std::count_if(option.values.begin(), option.values.end(),
                                                            [](ValueId v) { return v >= kFirstCapacitor; }));
    }
    EXPECT_EQ(check.leastCapacitorValues(), leastCapacitors);
    // Which way anyWay gives is left open; its tag only has to be that of a listed option.
    EXPECT_TRUE(std::any_of(options.begin(), options.end(),
                            [&](const ValueOption& o) { return o.tag == check.anyWay().tag; }));

    // Every set of up to three of the 16 costed values.
    int held = 0;
    // Starting each loop at the one before keeps the set sorted, and letting ids repeat brings in
    // the smaller sets: 3, 3, 14 becomes {3, 14}. The empty set is not tried.
    for (ValueId a = 0; a <= 16; ++a)
      for (ValueId b = a; b <= 16; ++b)
        for (ValueId c = b; c <= 16; ++c) {
          std::vector<ValueId> set{a, b, c};
          set.erase(std::unique(set.begin(), set.end()), set.end());
          if (std::find(set.begin(), set.end(), 8) != set.end()) continue;  // 4k7 has no id
          std::optional<ValueOption> best;
          bool withAnyCapacitor = false;
          for (const ValueOption& option : options) {
            withAnyCapacitor = withAnyCapacitor || inside(option.values, set, true);
            // The expected way has the fewest parts, then the least worst error, then the lowest
            // tag. The tag settles full ties, so the result does not hang on the order of the
            // options.
            if (inside(option.values, set, false) &&
                (!best || std::tie(option.parts, option.worstError, option.tag) <
                              std::tie(best->parts, best->worstError, best->tag)))
              best = option;
          }
          EXPECT_EQ(check.holds(set, false), best.has_value());
          EXPECT_EQ(check.holds(set, true), withAnyCapacitor);
          const std::optional<ValueOption> found = check.best(set);
          ASSERT_EQ(found.has_value(), best.has_value());
          // Both sides agree here that the set has no way, so there is nothing further to compare.
          if (!best) continue;
          ++held;
          EXPECT_EQ(found->tag, best->tag);
          EXPECT_EQ(found->values, best->values);
          EXPECT_EQ(found->parts, best->parts);
        }
    // Without this the test could pass on sets that nearly all have no way, never comparing a best
    // one.
    EXPECT_GT(held, 10);
  }
}

// The search indexes a sets-only requirement's value sets as it indexes options, and the boards
// take its ways from its check: on random boards of dividers and regulators, every one sets-only
// gives the same boards, alternatives and proof as every one with its every way.
TEST(BomListedCheck, SetsOnlyRequirementsGiveTheBoardsOfEveryWay) {
  // The fixed seed repeats the same boards from run to run. The standard fixes the generator's
  // numbers but not how the distributions map them, so another standard library may draw other
  // boards.
  std::mt19937 random(2612);
  for (int trial = 0; trial < 16; ++trial) {
    const SharedNetworkLists shared;
    std::vector<std::shared_ptr<const CandidateListing>> listings;
    const std::size_t requirements = std::uniform_int_distribution<std::size_t>(2, 5)(random);
    for (std::size_t r = 0; r < requirements; ++r) {
      DividerRequest request;
      // Only the third requirement is a regulator, as r ends at 4 at most; a board of two has
      // dividers alone.
      request.circuit = r % 3 == 2 ? FeedbackCircuit::feedbackRegulator : FeedbackCircuit::divider;
      request.supply = spreadAround(request.circuit == FeedbackCircuit::divider ? 1 : 1.25, 0);
      request.ratioOnly = request.circuit == FeedbackCircuit::divider;
      // Ratios run from 0.100 to 0.900 and regulator outputs from 1.50 to 5.00, above the 1.25
      // given as their supply.
      request.target = request.circuit == FeedbackCircuit::divider
                           ? std::uniform_int_distribution<int>(100, 900)(random) / 1000.0
                           : std::uniform_int_distribution<int>(150, 500)(random) / 100.0;
      request.adjustCurrent = spreadAround(0, 0);
      request.accuracy = std::uniform_int_distribution<int>(20, 40)(random) / 1000.0;
      request.upperResistors = PartsSet{ComponentKind::resistor, kResistors, 2, 0.01, "", {}, {}};
      request.lowerResistors = request.upperResistors;
      listings.push_back(
          std::make_shared<const CandidateListing>(listDividerCandidates(request, anHourAway(), {})));
    }
    const std::vector<std::optional<std::vector<NetworkValues>>> only(requirements);
    const Deadline deadline = Deadline::after(std::chrono::hours(1));
    // Both runs share the listings, the deadline and the search settings, so the limit on choices
    // is the one thing that can make their outcomes differ.
    const auto solve = [&](std::size_t maxChoicesWithWays) {
      const BoardWays ways = boardWays(listings, {}, only, std::nullopt, deadline, maxChoicesWithWays);
      bool stoppedForWork = false;
      return solveValueSets(ways.problem, {4, 0}, deadline, stoppedForWork);
    };
    // At SIZE_MAX no listing has too many choices to keep its ways as options; at 0 each listing
    // with a choice goes over the limit and is given by its value sets.
    const ValueSetOutcome everyWay = solve(SIZE_MAX);
    const ValueSetOutcome setsOnly = solve(0);
    // The board with every way is the yardstick, so a trial without its proof stops the test.
    ASSERT_TRUE(everyWay.proven) << trial;
    EXPECT_TRUE(setsOnly.proven) << trial;
    EXPECT_EQ(setsOnly.valueLowerBound, everyWay.valueLowerBound) << trial;
    // Must stop on a mismatch, since the loop indexes both lists by the count of one.
    ASSERT_EQ(setsOnly.boards.size(), everyWay.boards.size()) << trial;
    for (std::size_t b = 0; b < everyWay.boards.size(); ++b) {
      const ValueSetBoard& expected = everyWay.boards[b];
      const ValueSetBoard& got = setsOnly.boards[b];
      EXPECT_EQ(got.values, expected.values) << trial << " board " << b;
      EXPECT_EQ(got.parts, expected.parts) << trial << " board " << b;
      // Compared exactly, with no tolerance: the same ways have to be summed to the same last
      // digit.
      EXPECT_EQ(got.errorSum, expected.errorSum) << trial << " board " << b;
      ASSERT_EQ(got.ways.size(), expected.ways.size());
      // Equal tags show that each requirement got the very same way, not just one with as many
      // parts and the same error.
      for (std::size_t r = 0; r < requirements; ++r) EXPECT_EQ(got.ways[r].tag, expected.ways[r].tag);
    }
  }
}

}  // namespace
}  // namespace compcalc
