/*
 * The report write follows even when a stop request arrives during the console write.
 */
#include "result_output.hpp"

#include "io_failure.hpp"

namespace rc {

void writeResultLine(const TextLine& line, TextChannel& report, ResultPager& pager) {
  writeLine(consoleOut, line);
  checkIoFailure();
  writeLine(report, line);
  checkIo();
  countResultLine(pager);
}

}  // namespace rc
