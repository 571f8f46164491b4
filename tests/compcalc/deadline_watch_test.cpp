/*
 * Checks how a time limit stops long work, from the single look at the clock up to whole searches.
 * A Cutoff holds the deadline and remembers that it was reached; a CutoffWatch, one for each
 * thread, asks it only once in many calls. Network builds that are cut throw DeadlinePassed, while
 * searches return normally with timeLimitReached set and no results. Deadlines lie either a second
 * in the past or far ahead, so no test waits for one to pass.
 */
#include "compcalc/model/deadline_watch.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>

#include "compcalc/model/network.hpp"
#include "compcalc/search/divider.hpp"
#include "compcalc/search/timing.hpp"
#include "compcalc/search/value.hpp"
#include "search_fixtures.hpp"

namespace compcalc {
namespace {

Deadline passedDeadline() {
  return Deadline(Deadline::Clock::now() - std::chrono::seconds(1));
}

// The deadline is over from the start, yet the first kCallsPerLook - 1 calls say no and leave the
// cutoff unmarked; call kCallsPerLook is the first to look.
TEST(CutoffWatch, LooksEveryKCallsAndStaysPassed) {
  Cutoff cutoff(passedDeadline());
  CutoffWatch watch(cutoff);
  for (std::uint32_t call = 1; call < CutoffWatch::kCallsPerLook; ++call)
    ASSERT_FALSE(watch.passed()) << call;
  EXPECT_FALSE(cutoff.reached());
  EXPECT_TRUE(watch.passed());
  EXPECT_TRUE(cutoff.reached());
  EXPECT_TRUE(watch.passed());  // from then on, without another look
  // A second thread's watch sees the cutoff reached at its first look.
  CutoffWatch other(cutoff);
  EXPECT_TRUE(other.passedNow());

  Cutoff far(Deadline::after(std::chrono::hours(1)));
  CutoffWatch farWatch(far);
  // Takes in three full rounds, so looks that find time left must not end the watch.
  for (std::uint32_t call = 0; call < 3 * CutoffWatch::kCallsPerLook; ++call) ASSERT_FALSE(farWatch.passed());
  EXPECT_FALSE(farWatch.passedNow());
  EXPECT_FALSE(far.reached());
}

TEST(CutoffWatch, ARaisedCancelFlagPassesTheDeadline) {
  std::atomic<bool> cancelled = false;
  const CancelScope scope(cancelled);
  // With an hour left, only the raised flag can turn the answer.
  Cutoff cutoff(Deadline::after(std::chrono::hours(1)));
  EXPECT_FALSE(cutoff.passedNow());
  cancelled = true;
  EXPECT_TRUE(cutoff.passedNow());
}

// 200 values with two parts: some 40,000 networks, far more calls of the build's watch than one
// look takes, so a deadline that has passed stops every build and search below.
PartsSet manyResistors(double tolerance) {
  // The seed is fixed, so repeated calls give the same stock. 200 values make 200 × 201 / 2 =
  // 20100 pairs, each in series and in parallel, and with the 200 single parts 40400 networks.
  std::mt19937_64 random(5);
  return testing::ownParts(ComponentKind::resistor, testing::randomStock(random, 200, 10, 1e6), 2, tolerance);
}

TEST(CutoffWatch, ACutBuildThrowsAndIsNotKept) {
  const PartsSet set = manyResistors(0.01);
  // Counted before the sharing scope opens, so the number comes from a build of its own.
  const std::size_t whole = buildNetworks(set).size();
  const SharedNetworkLists shared;
  for (const int threads : testing::kThreadCounts) {
    // A cutoff stays reached, so each thread count gets a new one and has to find the passed
    // deadline itself.
    Cutoff cutoff(passedDeadline());
    EXPECT_THROW(buildNetworks(set, threads, &cutoff), DeadlinePassed);
    EXPECT_TRUE(cutoff.reached());
  }
  // The scope kept no half-built list: the next build is whole.
  EXPECT_EQ(buildNetworks(set).size(), whole);
}

TEST(CutoffWatch, EverySearchPastItsDeadlineSaysSoAndFindsNothing) {
  DividerRequest divider;
  divider.supply = spreadAround(12, 0);
  divider.target = 3.3;
  divider.upperResistors = manyResistors(0.01);
  divider.lowerResistors = divider.upperResistors;
  TimingRequest timing;
  timing.high = 1e-3;
  timing.low = 1e-3;
  timing.resistors = manyResistors(0.01);
  timing.capacitors = testing::ownParts(ComponentKind::capacitor, {1e-9, 10e-9, 100e-9}, 1, 0.05);
  ValueRequest value;
  value.target = 4700;
  value.parts = manyResistors(0.01);
  for (const RankOrder order : {RankOrder::simple, RankOrder::error}) {
    divider.rank = timing.rank = value.rank = order;
    const DividerFindings dividers = searchDivider(divider, 10, passedDeadline());
    EXPECT_TRUE(dividers.found.timeLimitReached);
    EXPECT_TRUE(dividers.found.results.empty());
    // No nearest miss is given either: from a search that was cut it could be taken for the best
    // there is.
    EXPECT_FALSE(dividers.found.nearestWorstError);
    const Findings timers = searchTiming(timing, 10, passedDeadline());
    EXPECT_TRUE(timers.timeLimitReached);
    EXPECT_TRUE(timers.results.empty());
    EXPECT_FALSE(timers.nearestWorstError);
    const Findings values = searchValue(value, 10, passedDeadline());
    EXPECT_TRUE(values.timeLimitReached);
    EXPECT_TRUE(values.results.empty());
  }
  // The same searches with time to spare are whole.
  EXPECT_FALSE(searchDivider(divider, 10, testing::noDeadline()).found.timeLimitReached);
  // Without these runs, searches that always claimed to be cut would pass the loop above. The
  // requests are the same, still in the error order the loop ended on.
  EXPECT_FALSE(searchTiming(timing, 10, testing::noDeadline()).timeLimitReached);
  EXPECT_FALSE(searchValue(value, 10, testing::noDeadline()).results.empty());
}

}  // namespace
}  // namespace compcalc
