// A timer's check against value sets, next to the options it stands for: every choice of its
// listing expanded one by one.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <tuple>
#include <vector>

#include "compcalc/bom/listed_check.hpp"
#include "compcalc/search/candidate_listing.hpp"

namespace compcalc {
namespace {

// E12 1k..10k (ids 0..12, 4k7 free) and E3 1n..10n (ids 13..16).
const std::vector<double> kResistors{1000, 1200, 1500, 1800, 2200, 2700, 3300,
                                     3900, 4700, 5600, 6800, 8200, 10000};
const std::vector<double> kCapacitors{1e-9, 2.2e-9, 4.7e-9, 10e-9};
constexpr ValueId kFirstCapacitor = 13;

std::shared_ptr<const CostedBuilds> costedOf(const NetworkBuilds& builds) {
  PartIds ids;
  for (std::size_t p = 0; p < builds.partValues().size(); ++p) {
    const bool resistor = builds.kind() == ComponentKind::resistor;
    const double v = builds.partValues()[p];
    ids.push_back(resistor && v == 4700 ? kFreePart : static_cast<int>(resistor ? p : kFirstCapacitor + p));
  }
  return std::make_shared<const CostedBuilds>(builds, ids);
}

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
    auto listing = std::make_shared<const CandidateListing>(
        listTimingCandidates(request, ListingClock::now() + std::chrono::hours(1)));
    ASSERT_TRUE(listing->complete);
    std::vector<std::shared_ptr<const CostedBuilds>> costed;
    for (const auto& role : listing->roles) costed.push_back(costedOf(*role));
    const ListedCheck check(listing, costed);

    // Every listed choice as an option, each checked to pass.
    std::vector<ValueOption> options;
    for (const ListedBlock& block : listing->blocks) {
      for (const std::uint32_t high : listing->range(block, 0))
        for (const std::uint32_t low : listing->range(block, 1))
          for (const std::uint32_t c : listing->range(block, 2)) {
            options.push_back(wayOf(*listing, costed, {high, low, c}));
            EXPECT_LE(options.back().worstError, 0.1 * (1 + 1e-12));
          }
    }
    ASSERT_GT(options.size(), 100U);
    std::size_t leastCapacitors = SIZE_MAX;
    for (const ValueOption& option : options) {
      leastCapacitors = std::min<std::size_t>(leastCapacitors,
                                              std::count_if(option.values.begin(), option.values.end(),
                                                            [](ValueId v) { return v >= kFirstCapacitor; }));
    }
    EXPECT_EQ(check.leastCapacitorValues(), leastCapacitors);
    EXPECT_TRUE(std::any_of(options.begin(), options.end(),
                            [&](const ValueOption& o) { return o.tag == check.anyWay().tag; }));

    // Every set of up to three of the 16 costed values.
    int held = 0;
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
            if (inside(option.values, set, false) &&
                (!best || std::tie(option.parts, option.worstError, option.tag) <
                              std::tie(best->parts, best->worstError, best->tag)))
              best = option;
          }
          EXPECT_EQ(check.holds(set, false), best.has_value());
          EXPECT_EQ(check.holds(set, true), withAnyCapacitor);
          const std::optional<ValueOption> found = check.best(set);
          ASSERT_EQ(found.has_value(), best.has_value());
          if (!best) continue;
          ++held;
          EXPECT_EQ(found->tag, best->tag);
          EXPECT_EQ(found->values, best->values);
          EXPECT_EQ(found->parts, best->parts);
        }
    EXPECT_GT(held, 10);
  }
}

}  // namespace
}  // namespace compcalc
