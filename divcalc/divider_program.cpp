#include "divider_program.hpp"

#include <string_view>

#include "candidate_listing.hpp"
#include "number_entry.hpp"
#include "number_output.hpp"
#include "program_messages.hpp"
#include "result_pager.hpp"
#include "run_completion.hpp"

namespace rc {

namespace {

struct BaselineResistor {
  std::string_view label;
  float ohms;
};

constexpr BaselineResistor kBaselineSet[] = {
    {"100R", 100}, {"120R", 120}, {"150R", 150}, {"180R", 180}, {"220R", 220}, {"270R", 270},
    {"330R", 330}, {"390R", 390}, {"470R", 470}, {"560R", 560}, {"680R", 680}, {"820R", 820},
    {"1k", 1000},  {"1k2", 1200}, {"1k5", 1500}, {"1k8", 1800}, {"2k2", 2200}, {"2k7", 2700},
    {"3k3", 3300}, {"3k9", 3900}, {"4k7", 4700}, {"5k6", 5600}, {"6k8", 6800}, {"8k2", 8200},
};

// Program-wide state of a run. It owns the heap lists, so a stop at any point leaves them
// reachable, and the next run in the same process (the fuzzer's) frees them.
struct DividerRun {
  DividerRequest request;
  OwnedDividerList candidates;
  DividerScratchLists scratch;
  TextChannel reportFile;
  ResultPager pager;
};

DividerRun run;

}  // namespace

void fillDividerBaseList(DividerNetworkList& list) {
  list.count = 0;
  for (const BaselineResistor& resistor : kBaselineSet) {
    // A single resistor carries its whole power the way a series network does.
    store(list,
          DividerNetwork{resistor.ohms, resistor.ohms, NetworkKind::kSeries, makeLabel(resistor.label)});
  }
}

void appendDividerNetworks(DividerNetworkList& baseList, DividerScratchLists& scratch) {
  // Both builds read the 24 base resistors only, because the appends come after them.
  scratch.parallelNetworks = allocateDividerList();
  scratch.seriesNetworks = allocateDividerList();
  buildDividerCombinations(baseList, NetworkKind::kParallel, *scratch.parallelNetworks);
  buildDividerCombinations(baseList, NetworkKind::kSeries, *scratch.seriesNetworks);
  append(baseList, *scratch.seriesNetworks);
  append(baseList, *scratch.parallelNetworks);
  scratch = DividerScratchLists{};
}

OwnedDividerList assembleDividerCandidates() {
  OwnedDividerList candidates = allocateDividerList();
  fillDividerBaseList(*candidates);
  DividerScratchLists scratch;
  appendDividerNetworks(*candidates, scratch);
  return candidates;
}

void writeDividerHeader(TextChannel& report, const DividerRequest& request) {
  writeText(report, "input voltage:");
  writeFixed(report, request.inputVoltage, 3, 2);
  writeText(report, " output voltage:");
  writeFixed(report, request.outputVoltage, 3, 2);
  writeLineEnd(report);
  writeText(report, "baseline set: R(-E12 <100,8k2>");
  writeLineEnd(report);
}

void runDivider() {
  run = DividerRun{};  // a fresh run, also when a harness runs several in one process
  DividerRequest& request = run.request;
  request.inputVoltage = askNumber("enter input voltage[V]");
  request.outputVoltage = askNumber("enter output voltage[V]");
  request.accuracy = askNumber("enter accuracy[-] 1=100%");
  request.loadKiloOhms = askNumber("enter Rload, default=35kOhms [kOhms]");
  // kept as is: the exact text is part of the interface
  request.maxPowerWatts = askNumber("enter max. power disipation default=0.125W [W]");

  run.candidates = allocateDividerList();
  fillDividerBaseList(*run.candidates);

  // The header is written without the automatic I/O failure stop; a failure there surfaces at
  // the first line of the listing.
  createReportOrStop(run.reportFile, "rcon.txt");
  writeDividerHeader(run.reportFile, request);

  appendDividerNetworks(*run.candidates, run.scratch);
  listCandidates("R:", *run.candidates, &DividerNetwork::valueOhms);
  searchDividerPairs(*run.candidates, request, run.reportFile, run.pager);

  run.candidates.reset();
  completeRun({&run.reportFile}, "divcalc: calculation complete");
}

}  // namespace rc
