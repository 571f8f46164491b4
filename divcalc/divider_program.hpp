// The divider calculator's run: entries, candidate list, listing, search, end.
#pragma once

#include "divider_network.hpp"
#include "divider_search.hpp"
#include "text_channel.hpp"

namespace rc {

// The 24 E12 values from 100 ohms to 8.2 kilohms, as the first entries of the candidate list.
void fillDividerBaseList(DividerNetworkList& list);

// Appends the 300 series and then the 300 parallel networks of the 24 base resistors, through
// two temporary lists: 624 candidates.
void appendDividerNetworks(DividerNetworkList& baseList);

// The two report header lines.
void writeDividerHeader(TextChannel& report, const DividerRequest& request);

// One console line per candidate: "R:", the value, " con:", the label.
void listDividerNetworks(const DividerNetworkList& list);

// The whole run, from the first prompt to halt; never returns.
[[noreturn]] void runDivider();

}  // namespace rc
