/*
 * Reports are closed and checked before the closing message, so a failed close ends the run
 * without it.
 */
#include "run_completion.hpp"

#include "io_failure.hpp"
#include "run_stop.hpp"

namespace rc {

void completeRun(std::initializer_list<TextChannel*> reports, std::string_view message) {
  for (TextChannel* report : reports) {
    closeChannel(*report);
    checkIo();
  }
  writeText(consoleOut, message);
  writeLineEnd(consoleOut);
  checkIo();
  halt(0);
}

}  // namespace rc
