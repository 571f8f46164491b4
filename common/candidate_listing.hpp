// The console listing of the candidate networks: one line each, prefix, value, " con:", label.
#pragma once

#include <cstdint>
#include <string_view>

#include "candidate_list.hpp"
#include "io_failure.hpp"
#include "number_output.hpp"
#include "text_channel.hpp"

namespace rc {

// Every entry of `list` in order; `value` names the network's field that is listed. Written with
// the automatic I/O failure stop in force after every line.
template <typename Network, std::int16_t LastSlot>
void listCandidates(std::string_view prefix, const CandidateList<Network, LastSlot>& list,
                    float Network::*value) {
  for (const Network& network : list.filled()) {
    writeText(consoleOut, prefix);
    writeFixed(consoleOut, network.*value, 3, 2);
    writeText(consoleOut, " con:");
    writeText(consoleOut, network.label.view());
    writeLineEnd(consoleOut);
    checkIo();
  }
}

}  // namespace rc
