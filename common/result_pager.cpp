/*
 * Counts result lines and holds the console at each full page until Enter.
 */
#include "result_pager.hpp"

#include "io_failure.hpp"
#include "number_entry.hpp"
#include "text_channel.hpp"

namespace rc {

void restartPageCount(ResultPager& pager) {
  pager.lineCount = 0;
}

void countResultLine(ResultPager& pager) {
  if (++pager.lineCount < kPageLines) return;
  writeText(consoleOut, "press enter to continue");
  writeLineEnd(consoleOut);
  checkIo();
  skipLine(consoleIn);
  checkIo();
  pager.lineCount = 0;
}

}  // namespace rc
