// A network written in the notation the results print: part codes joined by "+" (in series) and
// "||" (in parallel), with parentheses around a group: "4k7", "1k+4k7", "4k7+(10k||22k)".
#pragma once

#include <string>

#include "compcalc/model/network.hpp"

namespace compcalc {

// parseNetworkText - a list of one network: its parts in the order written and the network of
// them. Groups of one operator may be written flat or nested ("1k+2k+3k", "1k+(2k+3k)"); "+" and
// "||" side by side need parentheses. Up to three parts, in one of the shapes of NetworkShape. A
// UsageError names `option`.
NetworkList parseNetworkText(const std::string& option, const std::string& text, ComponentKind kind);

}  // namespace compcalc
