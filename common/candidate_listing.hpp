// The console line that lists one candidate network: prefix, value, " con:", label.
#pragma once

#include <string_view>

#include "io_failure.hpp"
#include "label.hpp"
#include "number_output.hpp"
#include "text_channel.hpp"

namespace rc {

// Written with the automatic I/O failure stop in force, like every line of the listing.
inline void listCandidate(std::string_view prefix, float value, const Label& label) {
  writeText(consoleOut, prefix);
  writeFixed(consoleOut, value, 3, 2);
  writeText(consoleOut, " con:");
  writeText(consoleOut, label.view());
  writeLineEnd(consoleOut);
  checkIo();
}

}  // namespace rc
