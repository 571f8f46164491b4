// A whole divcalc run, in this process, from an arbitrary input stream: it must end through the
// stop sequence, never crash, read out of bounds, print a non-finite number (formatFixed asserts)
// or leak (a run's heap lists belong to its record, which the next run starts afresh).
#include <fcntl.h>
#include <unistd.h>

#include <cfenv>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "arithmetic.hpp"
#include "divider_program.hpp"
#include "io_failure.hpp"
#include "run_stop.hpp"
#include "text_channel.hpp"

namespace {

sigjmp_buf runEnded;

[[noreturn]] void backToHarness(int exitStatus) {
  siglongjmp(runEnded, exitStatus + 1);
}

int discardedOutput = -1;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Reports land in a scratch folder; the console goes to a pipe that is drained into nowhere.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("divcalc-fuzz-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::filesystem::current_path(folder);
  discardedOutput = ::open("/dev/null", O_WRONLY);
  rc::detail::replaceProcessEnd(backToHarness);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 60000) return 0;
  int ends[2];
  if (::pipe(ends) != 0) std::abort();
  if (size > 0 && ::write(ends[1], data, size) != static_cast<ssize_t>(size)) std::abort();
  ::close(ends[1]);

  if (sigsetjmp(runEnded, 1) == 0) {
    rc::startUp();
    rc::openChannelOnHandle(rc::consoleIn, ends[0], rc::ChannelMode::kInput);
    rc::openChannelOnHandle(rc::consoleOut, discardedOutput, rc::ChannelMode::kOutput);
    rc::consoleIn.tie = &rc::consoleOut;
    rc::consoleOut.flushAtLineEnd = false;  // blocks of 128 bytes, as into a file
    rc::pendingIoError = 0;
    rc::runDivider();
  }
  // Back from the stop sequence: give the fuzzer its own arithmetic and files back.
  std::fesetenv(FE_DFL_ENV);
  rc::detail::closeReportsLeftOpen();
  ::close(ends[0]);
  return 0;
}
