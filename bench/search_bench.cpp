// The divider search kernels side by side, the timing search, and the result lines' number
// fields, without output.
#include <benchmark/benchmark.h>

#include <vector>

#include "divider_kernels.hpp"
#include "divider_program.hpp"
#include "number_output.hpp"
#include "timing_network.hpp"
#include "timing_program.hpp"
#include "timing_search.hpp"

namespace rc {
namespace {

// The typical job: 12 V to 3.3 V, accuracy 0.01, load 35 kOhms, power 0.125 W (399 pairs); its
// benchmarks carry the plain names. The heavy job, accuracy 1 and power 1 W (209,822 pairs), where
// the windows hold most of the list, is the "/heavy" variant.
const DividerRequest kTypicalJob{12, 3.3F, 0.01F, 35, 0.125F};
const DividerRequest kHeavyJob{12, 3.3F, 1, 35, 1};

void DividerStraightforward(benchmark::State& state, const DividerRequest& job) {
  const auto candidates = assembleDividerCandidates();
  for (auto _ : state) {
    int accepted = 0;
    forEachAcceptedPairStraightforward(*candidates, job, [&](auto, auto, const auto&) { ++accepted; });
    benchmark::DoNotOptimize(accepted);
    state.counters["accepted"] = accepted;
  }
}
void DividerStraightforward(benchmark::State& state) {
  DividerStraightforward(state, kTypicalJob);
}
BENCHMARK(DividerStraightforward)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(DividerStraightforward, heavy, kHeavyJob)->Unit(benchmark::kMicrosecond);

void DividerFast(benchmark::State& state, const DividerRequest& job) {
  const auto candidates = assembleDividerCandidates();
  for (auto _ : state) {
    int accepted = 0;
    DividerFastPlan plan;  // planning is part of every search
    planFastDividerSearch(*candidates, job, plan);
    forEachAcceptedPairFast(*candidates, job, plan, [&](auto, auto, const auto&) { ++accepted; });
    benchmark::DoNotOptimize(accepted);
    state.counters["accepted"] = accepted;
  }
}
void DividerFast(benchmark::State& state) {
  DividerFast(state, kTypicalJob);
}
BENCHMARK(DividerFast)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(DividerFast, heavy, kHeavyJob)->Unit(benchmark::kMicrosecond);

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

// The number fields of the typical job's 399 result lines (Vo, Voload, Id in milliamperes, Ri),
// as composeDividerResult formats them.
struct ResultField {
  Extended value;
  int decimals;
};
std::vector<ResultField> typicalResultFields() {
  const auto candidates = assembleDividerCandidates();
  std::vector<ResultField> fields;
  forEachAcceptedPairStraightforward(*candidates, kTypicalJob,
                                     [&](auto, auto, const DividerPairValues& values) {
                                       fields.push_back({values.vo, 3});
                                       fields.push_back({values.voLoad, 3});
                                       fields.push_back({Extended{values.dividerCurrent} * 1000.0L, 2});
                                       fields.push_back({values.internalResistance, 3});
                                     });
  return fields;
}

template <int (*Format)(Extended, int, char*)>
void formatResultFields(benchmark::State& state) {
  const std::vector<ResultField> fields = typicalResultFields();
  char text[kFixedTextMax];
  for (auto _ : state) {
    int length = 0;
    for (const ResultField& field : fields) length += Format(field.value, field.decimals, text);
    benchmark::DoNotOptimize(length);
  }
  state.counters["accepted"] = static_cast<double>(fields.size() / 4);  // the pairs whose fields these are
}
// The result lines' numbers in one pass, and in the two passes of the digit string and its
// rounding that the one pass replaces where it is proven equal.
void ResultLinesFast(benchmark::State& state) {
  formatResultFields<formatFixed>(state);
}
BENCHMARK(ResultLinesFast)->Unit(benchmark::kMicrosecond);
void ResultLinesTwoPass(benchmark::State& state) {
  formatResultFields<detail::formatFixedTwoPass>(state);
}
BENCHMARK(ResultLinesTwoPass)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace rc

BENCHMARK_MAIN();
