#include "program_messages.hpp"

#include "io_failure.hpp"
#include "run_stop.hpp"

namespace rc {

// Both texts are kept as they are, misspellings included: the exact text is part of the interface.

void stopOnListOverflow() {
  writeText(consoleOut, "too much elemnts/cells");
  writeLineEnd(consoleOut);
  checkIo();
  halt(1);
}

void createReportOrStop(TextChannel& report, std::string_view name) {
  createReportFile(report, name);
  if (takeIoError() == 0) return;
  writeText(consoleOut, "can't create ouput file");
  writeLineEnd(consoleOut);
  halt(1);
}

}  // namespace rc
