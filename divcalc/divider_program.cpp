#include "divider_program.hpp"

#include <string_view>

#include "candidate_listing.hpp"
#include "io_failure.hpp"
#include "number_entry.hpp"
#include "number_output.hpp"
#include "program_messages.hpp"
#include "result_pager.hpp"
#include "run_stop.hpp"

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

// Program-wide state of a run.
struct DividerRun {
  DividerRequest request;
  DividerNetworkList* baseList = nullptr;
  TextChannel reportFile;
  ResultPager pager;
};

DividerRun run;

}  // namespace

void fillDividerBaseList(DividerNetworkList& list) {
  std::int16_t index = 0;
  for (const BaselineResistor& resistor : kBaselineSet) {
    DividerNetwork& entry = list.entries[static_cast<std::size_t>(index++)];
    entry.valueOhms = resistor.ohms;
    entry.label = makeLabel(resistor.label);
  }
  list.count = index;
  // A single resistor carries its whole power the way a series network does.
  for (std::int16_t i = 0; i < list.count; ++i) {
    DividerNetwork& entry = list.entries[static_cast<std::size_t>(i)];
    entry.stressOhms = entry.valueOhms;
    entry.kind = NetworkKind::kSeries;
  }
}

void appendDividerNetworks(DividerNetworkList& baseList) {
  // Both builds read the 24 base resistors only, because the appends come after them.
  DividerNetworkList* parallelList = allocateDividerList();
  DividerNetworkList* seriesList = allocateDividerList();
  buildDividerCombinations(baseList, NetworkKind::kParallel, *parallelList);
  buildDividerCombinations(baseList, NetworkKind::kSeries, *seriesList);
  appendDividerList(baseList, *seriesList);
  appendDividerList(baseList, *parallelList);
  releaseDividerList(parallelList);
  releaseDividerList(seriesList);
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

void listDividerNetworks(const DividerNetworkList& list) {
  for (std::int16_t i = 0; i < list.count; ++i) {
    const DividerNetwork& entry = list.entries[static_cast<std::size_t>(i)];
    listCandidate("R:", entry.valueOhms, entry.label);
  }
}

void runDivider() {
  run = DividerRun{};  // a fresh run, also when a harness runs several in one process
  // Step 1: the entries.
  DividerRequest& request = run.request;
  request.inputVoltage = askNumber("enter input voltage[V]");
  request.outputVoltage = askNumber("enter output voltage[V]");
  request.accuracy = askNumber("enter accuracy[-] 1=100%");
  request.loadKiloOhms = askNumber("enter Rload, default=35kOhms [kOhms]");
  request.maxPowerWatts = askNumber("enter max. power disipation default=0.125W [W]");

  // Step 2: the base list.
  run.baseList = allocateDividerList();
  fillDividerBaseList(*run.baseList);

  // Steps 3 and 4: the report and its header, written without the automatic I/O failure stop;
  // a failure there surfaces at the first line of the listing.
  createReportFile(run.reportFile, "rcon.txt");
  if (takeIoError() != 0) stopOnReportCreationFailure();
  writeDividerHeader(run.reportFile, request);

  // Step 5: the networks.
  appendDividerNetworks(*run.baseList);

  // Steps 6 and 7: the listing and the search.
  listDividerNetworks(*run.baseList);
  searchDividerPairs(*run.baseList, request, run.reportFile, run.pager);

  // Step 8: the end.
  closeChannel(run.reportFile);
  checkIo();
  releaseDividerList(run.baseList);
  run.baseList = nullptr;
  writeText(consoleOut, "divcalc: calculation complete");
  writeLineEnd(consoleOut);
  checkIo();
  halt(0);
}

}  // namespace rc
