// The divider calculator's run: entries, candidate list, listing, search, end.
#pragma once

#include "divider_network.hpp"
#include "divider_search.hpp"
#include "text_channel.hpp"

namespace rc {

// The two lists in which the series and the parallel networks are built before they join the
// candidates. Their owner outlives every stop, so that no stop leaves them unreachable.
struct DividerScratchLists {
  OwnedDividerList parallelNetworks;
  OwnedDividerList seriesNetworks;
};

// The 24 E12 values from 100 ohms to 8.2 kilohms as the only entries of `list`.
void fillDividerBaseList(DividerNetworkList& list);

// Appends the 300 series and then the 300 parallel networks of the 24 base resistors: 624
// candidates. The scratch lists are allocated here and freed again before the return.
void appendDividerNetworks(DividerNetworkList& baseList, DividerScratchLists& scratch);

// The 624 candidates as a run assembles them, in a list of their own: for tests and benchmarks,
// which have no report to create between the base list and the networks.
OwnedDividerList assembleDividerCandidates();

// The two report header lines.
void writeDividerHeader(TextChannel& report, const DividerRequest& request);

// The whole run, from the first prompt to halt; never returns.
[[noreturn]] void runDivider();

}  // namespace rc
