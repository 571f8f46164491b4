// The fast divider kernel against the straightforward one, pair by pair, on generated jobs.
#include "divider_kernels.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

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

OwnedDividerList dividerCandidates() {
  OwnedDividerList candidates = allocateDividerList();
  fillDividerBaseList(*candidates);
  DividerScratchLists scratch;
  appendDividerNetworks(*candidates, scratch);
  return candidates;
}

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

float logUniform(std::mt19937& random, float low, float high) {
  return static_cast<float>(
      low * std::pow(static_cast<double>(high) / low, std::uniform_real_distribution<double>()(random)));
}

TEST(DividerKernels, FastKernelReportsTheSamePairsAsTheStraightforwardOne) {
  const auto candidates = dividerCandidates();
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
  for (const DividerRequest& job : jobs) {
    DividerFastPlan plan;
    if (!planFastDividerSearch(*candidates, job, plan)) continue;  // some extreme jobs
    ++compared;
    ASSERT_TRUE(acceptedPairs(*candidates, job, &plan) == acceptedPairs(*candidates, job, nullptr))
        << job.inputVoltage << " " << job.outputVoltage << " " << job.accuracy << " " << job.loadKiloOhms
        << " " << job.maxPowerWatts;
  }
  EXPECT_GE(compared, 90);
}

TEST(DividerKernels, EntriesThatCanStopTheRunTakeTheStraightforwardPath) {
  const auto candidates = dividerCandidates();
  DividerFastPlan plan;
  for (const DividerRequest& job : std::initializer_list<DividerRequest>{
           {5, 2.5F, 0.05F, 0, 0.125F},       // load 0 divides by zero
           {5, 0, 0.05F, 35, 0.125F},         // output voltage 0
           {5, 2.5F, 0.05F, -1.2F, 0.125F},   // a negative load can cancel a lower network
           {1e16F, 2.5F, 0.05F, 35, 0.125F},  // powers could leave the single range
           {-5, -2.5F, 0.05F, 35, 0.125F},
           {5, 1e-40F, 0.05F, 35, 0.125F}}) {
    EXPECT_FALSE(planFastDividerSearch(*candidates, job, plan))
        << job.inputVoltage << " " << job.loadKiloOhms;
  }
}

}  // namespace
}  // namespace rc
