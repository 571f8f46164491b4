// compcalc's threads under a limit on the address space (ulimit -v), which counts what each thread
// reserves, used or not: with too many threads for the limit a search runs on fewer of them, with
// the report it gives on one, instead of running out of memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "program_run.hpp"

namespace compcalc {
namespace {

using Arguments = std::vector<std::string>;
using rc::testing::ProgramRun;
using rc::testing::runCompcalc;

// The three-part E24 divider of the benchmark: about 30 MB of address space on one thread.
const Arguments kDivider = {"divider", "--vin",   "12",     "--vout",  "3.3", "--series",
                            "E24",     "--range", "10..1M", "--parts", "3",   "--load",
                            "35k",     "--power", "0.125",  "--top",   "10"};

ProgramRun runWithThreads(const std::string& threads, long addressSpaceLimitBytes) {
  Arguments arguments = kDivider;
  arguments.insert(arguments.end(), {"--threads", threads});
  rc::testing::RunOptions options;
  options.addressSpaceLimitBytes = addressSpaceLimitBytes;
  return runCompcalc(arguments, "", options);
}

TEST(ThreadFallback, ThreadsBeyondAnAddressSpaceLimitGiveWayToFewer) {
  if (rc::testing::kAddressSanitizer)
    GTEST_SKIP() << "AddressSanitizer's shadow memory needs far more address space than the limit";
  const ProgramRun alone = runWithThreads("1", -1);
  ASSERT_EQ(alone.exitStatus, 0) << alone.errors;
  // 64 threads with the default 8 MiB stacks would reserve 512 MiB, five times the limit; each
  // thread's own malloc arena another 64 MiB. Without a bound on both, every run ran out of memory.
  for (const std::string threads : {"15", "64", "256"}) {
    const ProgramRun many = runWithThreads(threads, 100l << 20);
    EXPECT_EQ(many.exitStatus, 0) << threads << " threads: " << many.errors;
    EXPECT_EQ(many.errors, "") << threads << " threads";
    EXPECT_EQ(many.console, alone.console) << threads << " threads";
  }
  std::filesystem::remove_all(alone.folder);
}

}  // namespace
}  // namespace compcalc
