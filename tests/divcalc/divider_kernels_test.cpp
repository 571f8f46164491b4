// The fast divider kernel against the straightforward one, pair by pair, on generated jobs and
// generated candidate lists.
#include "divider_kernels.hpp"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "arithmetic.hpp"
#include "divider_program.hpp"

namespace rc {
namespace {

struct AcceptedPair {
  std::size_t upper, lower;
  DividerPairValues values;
  bool operator==(const AcceptedPair& other) const {
    return upper == other.upper && lower == other.lower &&
           std::memcmp(&values, &other.values, sizeof values) == 0;
  }
};

// The accepted pairs of one kernel; `plan` given means the fast one.
std::vector<AcceptedPair> acceptedPairs(const DividerNetworkList& candidates, const DividerRequest& request,
                                        const DividerFastPlan* plan) {
  std::vector<AcceptedPair> pairs;
  const auto collect = [&](std::size_t u, std::size_t l, const DividerPairValues& values) {
    pairs.push_back({u, l, values});
  };
  if (plan != nullptr)
    forEachAcceptedPairFast(candidates, request, *plan, collect);
  else
    forEachAcceptedPairStraightforward(candidates, request, collect);
  return pairs;
}

std::string describe(const DividerRequest& job) {
  std::ostringstream text;
  text.precision(9);
  text << job.inputVoltage << " V to " << job.outputVoltage << " V, accuracy " << job.accuracy << ", load "
       << job.loadKiloOhms << ", power " << job.maxPowerWatts;
  return text.str();
}

// Compares both kernels on `job` when the fast one takes it; returns whether it did.
bool expectSameAcceptedPairs(const DividerNetworkList& candidates, const DividerRequest& job) {
  DividerFastPlan plan;
  if (!planFastDividerSearch(candidates, job, plan)) return false;
  const std::vector<AcceptedPair> fast = acceptedPairs(candidates, job, &plan);
  const std::vector<AcceptedPair> reference = acceptedPairs(candidates, job, nullptr);
  EXPECT_EQ(fast.size(), reference.size()) << describe(job);
  for (std::size_t i = 0; i < std::min(fast.size(), reference.size()); ++i) {
    if (fast[i] == reference[i]) continue;
    ADD_FAILURE() << describe(job) << ": accepted pair " << i << " is " << fast[i].upper << "/"
                  << fast[i].lower << ", the straightforward kernel's " << reference[i].upper << "/"
                  << reference[i].lower;
    break;
  }
  return true;
}

float logUniform(std::mt19937& random, float low, float high) {
  return static_cast<float>(
      low * std::pow(static_cast<double>(high) / low, std::uniform_real_distribution<double>()(random)));
}

TEST(DividerKernels, FastKernelReportsTheSamePairsAsTheStraightforwardOne) {
  const auto candidates = assembleDividerCandidates();
  std::mt19937 random(42);
  std::vector<DividerRequest> jobs = {
      {12, 3.3F, 0.01F, 35, 0.125F},
      {5, 2.5F, 0.05F, 35, 0.125F},
      {12, 3.3F, 1, 35, 1},
      {5, 2.5F, 0, 1e30F, 1},
      {5, 2.5F, 0, 35, 1},
      {5, 5, 0.5F, 35, 1},
      {5, 7, 2, 35, 1},
      {5, 2.5F, -0.5F, 35, 1},
      {1e15F, 1e14F, 0.01F, 1e18F, 3e38F},
      {1e-30F, 1e-30F, 0.9F, 1, 1},
      {3.3F, 1.2F, 0.02F, 1e-9F, 1},
      {230, 5, 0.05F, 10, 0.25F},
  };
  for (int i = 0; i < 60; ++i) {  // typical jobs
    const float vin = logUniform(random, 0.5F, 400);
    jobs.push_back({vin, vin * std::uniform_real_distribution<float>(0.01F, 0.99F)(random),
                    logUniform(random, 1e-4F, 1), logUniform(random, 0.01F, 1e4F),
                    logUniform(random, 1e-3F, 10)});
  }
  for (int i = 0; i < 30; ++i) {  // extreme jobs
    jobs.push_back({logUniform(random, 1e-30F, 1e15F), logUniform(random, 1e-30F, 1e15F),
                    logUniform(random, 1e-9F, 1e3F), logUniform(random, 1e-9F, 1e18F),
                    logUniform(random, 1e-30F, 1e30F)});
  }
  int compared = 0;
  for (const DividerRequest& job : jobs) compared += expectSameAcceptedPairs(*candidates, job);
  EXPECT_GE(compared, 90);
}

// Jobs whose accuracy puts the stored output voltage of one pair exactly on a bound of the
// window, or one single step inside or outside it: where an inexact window would differ.
TEST(DividerKernels, FastKernelAgreesWhereAPairSitsOnABoundOfTheWindow) {
  const auto candidates = assembleDividerCandidates();
  const std::span<const DividerNetwork> networks = candidates->filled();
  std::mt19937 random(7);
  std::uniform_int_distribution<std::size_t> anyCandidate(0, networks.size() - 1);
  int compared = 0;
  for (int i = 0; i < 16; ++i) {
    const float vin = logUniform(random, 1, 100);
    const float load = logUniform(random, 0.1F, 100);
    const DividerNetwork& upper = networks[anyCandidate(random)];
    const DividerNetwork& lower = networks[anyCandidate(random)];
    const float vo = unloadedOutputVoltage(vin, upper.valueOhms, lower.valueOhms);
    const float voLoad = loadedOutputVoltage(vin, upper.valueOhms, lowerLoadedOhms(lower.valueOhms, load));
    const float spread = std::uniform_real_distribution<float>(1e-4F, 0.05F)(random);
    // The unloaded bound with vout below vo, the loaded bound with vout above voLoad.
    for (const auto& [vout, onBound] :
         {std::pair{vo * (1 - spread), vo}, std::pair{voLoad * (1 + spread), voLoad}}) {
      const Extended deviation = (Extended{onBound} - vout) / vout;
      const float accuracy = static_cast<float>(deviation < 0 ? -deviation : deviation);
      for (const float a : {std::nextafter(accuracy, 0.0F), accuracy, std::nextafter(accuracy, 1.0F)})
        compared += expectSameAcceptedPairs(*candidates, {vin, vout, a, load, 10});
    }
  }
  EXPECT_EQ(compared, 16 * 2 * 3);
}

// Candidate lists other than the calculator's: many sizes, repeated values and the ends of the
// range where the fast kernel is proven, so that the sorting, the ties and both ways of giving
// the windows back in index order are exercised.
TEST(DividerKernels, FastKernelAgreesOnGeneratedCandidateLists) {
  std::mt19937 random(11);
  for (const std::size_t size : {1, 2, 7, 64, 250, 1000}) {
    OwnedDividerList candidates = allocateDividerList();
    for (std::size_t i = 0; i < size; ++i) {
      float ohms = logUniform(random, 1, 1e6F);
      if (i % 5 == 4) ohms = candidates->filled()[i / 2].valueOhms;  // a repeated value
      if (i % 97 == 1) ohms = i % 2 == 0 ? 1 : 1e6F;
      const NetworkKind kind = i % 3 == 0 ? NetworkKind::kParallel : NetworkKind::kSeries;
      store(*candidates, DividerNetwork{ohms, std::min(1e6F, ohms * 2), kind, makeLabel("R")});
    }
    for (int job = 0; job < 4; ++job) {
      const float vin = logUniform(random, 0.1F, 1000);
      const DividerRequest request{vin, vin * std::uniform_real_distribution<float>(0.05F, 0.95F)(random),
                                   logUniform(random, 1e-3F, 1), logUniform(random, 1e-3F, 1e3F),
                                   logUniform(random, 1e-2F, 1e3F)};
      EXPECT_TRUE(expectSameAcceptedPairs(*candidates, request)) << size;
    }
  }
}

TEST(DividerKernels, EntriesThatCanStopTheRunTakeTheStraightforwardPath) {
  const auto candidates = assembleDividerCandidates();
  DividerFastPlan plan;
  for (const DividerRequest& job : std::initializer_list<DividerRequest>{
           {5, 2.5F, 0.05F, 0, 0.125F},       // load 0 divides by zero
           {5, 0, 0.05F, 35, 0.125F},         // output voltage 0
           {5, 2.5F, 0.05F, -1.2F, 0.125F},   // a negative load can cancel a lower network
           {1e16F, 2.5F, 0.05F, 35, 0.125F},  // powers could leave the single range
           {-5, -2.5F, 0.05F, 35, 0.125F},
           {5, 1e-40F, 0.05F, 35, 0.125F}}) {
    EXPECT_FALSE(planFastDividerSearch(*candidates, job, plan)) << describe(job);
  }
  OwnedDividerList outsideTheProvenRange = allocateDividerList();
  store(*outsideTheProvenRange, DividerNetwork{2e6F, 2e6F, NetworkKind::kSeries, makeLabel("2M")});
  EXPECT_FALSE(planFastDividerSearch(*outsideTheProvenRange, {5, 2.5F, 0.05F, 35, 0.125F}, plan));
}

// The fast kernel may leave pairs unevaluated only because none of them can stop the run: on the
// most extreme entries it takes, no pair raises an arithmetic stop.
TEST(DividerKernels, NoPairOfARequestTheFastKernelTakesRaisesAnArithmeticStop) {
  const auto candidates = assembleDividerCandidates();
  for (const DividerRequest& job : std::initializer_list<DividerRequest>{
           {1e15F, 1e-30F, 1e30F, 1e18F, 3e38F},
           {1e-30F, 1e-30F, 1e-30F, 1e-30F, 1e-30F},
           {1e15F, 1e15F, 0, 1e-45F, 1e-45F},
       }) {
    DividerFastPlan plan;
    ASSERT_TRUE(planFastDividerSearch(*candidates, job, plan)) << describe(job);
    const int raised = withoutArithmeticStops([&] {
      forEachAcceptedPairStraightforward(*candidates, job, [](auto, auto, const auto&) {});
      return std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
    });
    EXPECT_EQ(raised, 0) << describe(job);
  }
}

}  // namespace
}  // namespace rc
