#include "timing_program.hpp"

#include "candidate_listing.hpp"
#include "number_entry.hpp"
#include "number_output.hpp"
#include "program_messages.hpp"
#include "result_pager.hpp"
#include "run_completion.hpp"
#include "timing_search.hpp"

namespace rc {

namespace {

// Program-wide state of a run, in static storage: the timing calculator allocates nothing.
struct TimingRun {
  TimingRequest request;
  TimingNetworkList resistorList;
  TimingNetworkList capacitorList;
  TimingNetworkList scratchList;
  TextChannel log0Report;
  TextChannel log1Report;
  ResultPager pager;
};

TimingRun run;

void storeBaseEntry(TimingNetworkList& list, float value, std::string_view label) {
  store(list, TimingNetwork{value, makeLabel(label)});
}

}  // namespace

float highTimeTargetMs(const TimingRequest& request, DutyMeaning meaning) {
  const Extended f = request.frequencyKHz;
  const Extended d = request.duty;
  return meaning == DutyMeaning::kHighLowRatio ? toSingle((d / f) / (1.0L + d)) : toSingle(d / f);
}

float lowTimeTargetMs(const TimingRequest& request, DutyMeaning meaning) {
  const Extended f = request.frequencyKHz;
  const Extended d = request.duty;
  return meaning == DutyMeaning::kHighLowRatio ? toSingle((1.0L / f) / (1.0L + d)) : toSingle((1.0L - d) / f);
}

void fillTimingBaseLists(TimingNetworkList& resistors, TimingNetworkList& capacitors) {
  resistors.count = 0;
  storeBaseEntry(resistors, 22, "22k");
  storeBaseEntry(resistors, 33, "33k");
  storeBaseEntry(resistors, 47, "47k");
  storeBaseEntry(resistors, 100, "100k");
  capacitors.count = 0;
  storeBaseEntry(capacitors, 15, "15n");
  storeBaseEntry(capacitors, 22, "22n");
  storeBaseEntry(capacitors, 33, "33n");
}

void writeTimingHeader(TextChannel& report, const TimingRequest& request, DutyMeaning meaning) {
  writeText(report, "frequency:");
  writeFixed(report, request.frequencyKHz, 3, 3);
  writeText(report, meaning == DutyMeaning::kHighLowRatio ? ", MAD duty cycle:" : ", duty cycle:");
  writeFixed(report, request.duty, 1, 3);
  writeText(report, ", accuracy:");
  writeFixed(report, request.accuracy, 1, 3);
  writeLineEnd(report);
  writeText(report, "baseline set: R={22,33,47,100}kOhms, C={15,22,33}nF");
  writeLineEnd(report);
}

void runTiming(DutyMeaning meaning) {
  run = TimingRun{};  // a fresh run, also when a harness runs several in one process
  TimingRequest& request = run.request;
  request.frequencyKHz = askNumber("enter required frequency[kHz]:");
  request.duty = askNumber("enter required duty cycle[-] (1=100%):");
  // kept as is: the exact text is part of the interface
  request.accuracy = askNumber("enter required accuarcy[-] (1=100%):");

  fillTimingBaseLists(run.resistorList, run.capacitorList);

  // The headers are written without the automatic I/O failure stop; a failure there surfaces at
  // the first line of the listing. When log0 cannot be created, log1 is not tried.
  createReportOrStop(run.log0Report, "log0con.txt");
  createReportOrStop(run.log1Report, "log1con.txt");
  writeTimingHeader(run.log0Report, request, meaning);
  writeTimingHeader(run.log1Report, request, meaning);

  // Each series pass also combines the parallel networks of the pass before it.
  extendTimingList(run.resistorList, TimingCombinationMode::kResistorParallel, run.scratchList);
  extendTimingList(run.resistorList, TimingCombinationMode::kResistorSeries, run.scratchList);
  extendTimingList(run.capacitorList, TimingCombinationMode::kCapacitorParallel, run.scratchList);
  extendTimingList(run.capacitorList, TimingCombinationMode::kCapacitorSeries, run.scratchList);

  listCandidates("R:", run.resistorList, &TimingNetwork::value);
  listCandidates("C:", run.capacitorList, &TimingNetwork::value);
  // Each target is worked out right before its search, as the system does.
  const TimingSearch high{SignalHalf::kHigh, highTimeTargetMs(request, meaning), request.accuracy};
  searchTimingPairs(high, run.resistorList, run.capacitorList, run.log1Report, run.pager);
  const TimingSearch low{SignalHalf::kLow, lowTimeTargetMs(request, meaning), request.accuracy};
  searchTimingPairs(low, run.resistorList, run.capacitorList, run.log0Report, run.pager);

  completeRun({&run.log0Report, &run.log1Report}, meaning == DutyMeaning::kHighLowRatio
                                                      ? "rctime-ratio: calculation complete"
                                                      : "rctime-duty: calculation complete");
}

}  // namespace rc
