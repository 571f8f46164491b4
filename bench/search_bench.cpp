// The divider search kernels side by side, and the timing search, without output.
#include <benchmark/benchmark.h>

#include "divider_kernels.hpp"
#include "divider_program.hpp"
#include "timing_network.hpp"
#include "timing_program.hpp"
#include "timing_search.hpp"

namespace rc {
namespace {

// The job of the benchmark: 12 V to 3.3 V, accuracy 0.01, load 35 kOhms, power 0.125 W (399 pairs).
const DividerRequest kJob{12, 3.3F, 0.01F, 35, 0.125F};

OwnedDividerList dividerCandidates() {
  OwnedDividerList candidates = allocateDividerList();
  fillDividerBaseList(*candidates);
  DividerScratchLists scratch;
  appendDividerNetworks(*candidates, scratch);
  return candidates;
}

void DividerStraightforward(benchmark::State& state) {
  const auto candidates = dividerCandidates();
  for (auto _ : state) {
    int accepted = 0;
    forEachAcceptedPairStraightforward(*candidates, kJob, [&](auto, auto, const auto&) { ++accepted; });
    benchmark::DoNotOptimize(accepted);
    state.counters["accepted"] = accepted;
  }
}
BENCHMARK(DividerStraightforward)->Unit(benchmark::kMicrosecond);

void DividerFast(benchmark::State& state) {
  const auto candidates = dividerCandidates();
  for (auto _ : state) {
    int accepted = 0;
    DividerFastPlan plan;  // planning is part of every search
    planFastDividerSearch(*candidates, kJob, plan);
    forEachAcceptedPairFast(*candidates, kJob, plan, [&](auto, auto, const auto&) { ++accepted; });
    benchmark::DoNotOptimize(accepted);
    state.counters["accepted"] = accepted;
  }
}
BENCHMARK(DividerFast)->Unit(benchmark::kMicrosecond);

// Both timing searches of rctime-duty 1, 0.5, 0.02 (68 + 68 pairs), without output.
void TimingSearches(benchmark::State& state) {
  TimingNetworkList resistors, capacitors, scratch;
  fillTimingBaseLists(resistors, capacitors);
  extendTimingList(resistors, TimingCombinationMode::kResistorParallel, scratch);
  extendTimingList(resistors, TimingCombinationMode::kResistorSeries, scratch);
  extendTimingList(capacitors, TimingCombinationMode::kCapacitorParallel, scratch);
  extendTimingList(capacitors, TimingCombinationMode::kCapacitorSeries, scratch);
  const TimingSearch search{SignalHalf::kHigh, 0.5F, 0.02F};
  for (auto _ : state) {
    int accepted = 0;
    for (int half = 0; half < 2; ++half)
      for (const TimingNetwork& resistor : resistors.filled())
        for (const TimingNetwork& capacitor : capacitors.filled())
          accepted += meetsTarget(candidateMs(resistor, capacitor), search);
    benchmark::DoNotOptimize(accepted);
    state.counters["accepted"] = accepted;
  }
}
BENCHMARK(TimingSearches)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace rc

BENCHMARK_MAIN();
