// The programs under an address-space limit (RLIMIT_AS) scanned page by page across the window
// between "cannot start" and "runs to its end": at every limit a run either does not start at all,
// stops with the heap failure 203 and its failure report, or is complete and byte-exact. It never
// aborts, which it did while number entry took heap memory for its powers of ten; and the timing
// calculator, which takes no heap memory at all, never meets the heap failure.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <string>

#include "program_run.hpp"

namespace rc::testing {
namespace {

namespace fs = std::filesystem;

using rc::testing::kAddressSanitizer;

constexpr long kPage = 4096;

struct LimitedRun {
  Ending ending;
  std::string console;
  std::string errors;                          // standard error
  std::map<std::string, std::string> reports;  // every file the run left in its folder
};

// Runs `program` in a fresh folder with `input` on standard input, under an address-space limit
// of `limitBytes` (none when negative).
LimitedRun runWithAddressSpaceLimit(const std::string& program, const std::string& input, long limitBytes) {
  RunOptions options;
  options.addressSpaceLimitBytes = limitBytes;
  options.captureErrors = true;
  const ProgramRun run = runProgram(program, input, options);
  LimitedRun limited{run.signalNumber != 0 ? endedBy(run.signalNumber) : exitedWith(run.exitStatus),
                     run.console,
                     run.errors,
                     {}};
  for (const fs::directory_entry& entry : fs::directory_iterator(run.folder))
    limited.reports[entry.path().filename().string()] = readFile(entry.path());
  fs::remove_all(run.folder);
  return limited;
}

// The kernel refused the exec, or the dynamic loader the program (both status 127), before any of
// its code ran.
bool didNotStart(const LimitedRun& run) {
  return run.console.empty() && run.reports.empty() && run.ending == exitedWith(127);
}

bool starts(const LimitedRun& run) {
  return !run.console.empty();
}

// Every report of `run` holds whole lines of the complete run's report of the same name.
::testing::AssertionResult reportsArePrefixes(const LimitedRun& run, const LimitedRun& complete) {
  for (const auto& [name, text] : run.reports) {
    const auto found = complete.reports.find(name);
    if (found == complete.reports.end()) return ::testing::AssertionFailure() << "unexpected file " << name;
    if (!text.empty() && text.substr(text.size() - 2) != "\r\n")
      return ::testing::AssertionFailure() << name << " ends inside a line";
    if (!prefixOf(text, found->second))
      return ::testing::AssertionFailure() << name << " departs from the complete run's";
  }
  return ::testing::AssertionSuccess();
}

// Checks one limited run against the complete run without a limit.
void expectStartFailureHeapFailureOrCompleteRun(const LimitedRun& run, const LimitedRun& complete,
                                                bool allocates, long limit) {
  SCOPED_TRACE("address-space limit " + std::to_string(limit / 1024) + " KiB");
  // "terminate called without an active exception": an allocation threw while the C++ runtime had
  // no memory left for the exception itself (new (std::nothrow) throws inside, too).
  ASSERT_NE(run.ending, endedBy(SIGABRT)) << run.errors;
  ASSERT_EQ(run.errors.find("terminate called"), std::string::npos) << run.errors;
  if (didNotStart(run)) return;
  if (allocates && run.ending == exitedWith(203)) {
    const std::string report = "Runtime error 203 at ####:####.\r\n";
    const std::string console = maskFailurePosition(run.console);
    ASSERT_GE(console.size(), report.size());
    EXPECT_EQ(console.substr(console.size() - report.size()), report);
    EXPECT_TRUE(prefixOf(console.substr(0, console.size() - report.size()), complete.console));
    EXPECT_TRUE(reportsArePrefixes(run, complete));
    return;
  }
  EXPECT_EQ(run.ending, exitedWith(0)) << run.errors;
  EXPECT_TRUE(sameText(run.console, complete.console));
  ASSERT_EQ(run.reports.size(), complete.reports.size());
  for (const auto& [name, text] : complete.reports) {
    const auto found = run.reports.find(name);
    ASSERT_NE(found, run.reports.end()) << "no " << name;
    EXPECT_TRUE(sameText(found->second, text)) << "in " << name;
  }
}

struct Job {
  const char* program;
  const char* input;
  bool allocates;  // whether the program takes heap memory at all, and so may meet failure 203
  friend void PrintTo(const Job& job, std::ostream* out) { *out << job.program; }
};

class AddressSpaceLimit : public ::testing::TestWithParam<Job> {};
INSTANTIATE_TEST_SUITE_P(Programs, AddressSpaceLimit,
                         ::testing::Values(Job{"divcalc", "12\n3.3\n0.01\n35\n0.125\n", true},
                                           Job{"rctime-duty", "1\n0.5\n0.02\n", false}),
                         [](const auto& test) {
                           return std::string(test.param.program) == "divcalc" ? "divcalc" : "rctime";
                         });

TEST_P(AddressSpaceLimit, EveryLimitAcrossTheStartUpWindowGivesNoStartTheHeapFailureOrTheWholeRun) {
  if (kAddressSanitizer)
    GTEST_SKIP() << "AddressSanitizer reserves far more address space than any limit here";
  const Job& job = GetParam();
  const LimitedRun complete = runWithAddressSpaceLimit(job.program, job.input, -1);
  ASSERT_EQ(complete.ending, exitedWith(0)) << complete.errors;

  // The lowest limit, to a page, at which the program starts at all: a search between a limit it
  // cannot start under and one it starts under.
  long refused = 16 * kPage;  // no program starts in 64 KiB
  long enough = refused;
  while (!starts(runWithAddressSpaceLimit(job.program, job.input, enough))) {
    refused = enough;
    enough *= 2;
    ASSERT_LT(enough, 1L << 32) << "the program does not start under 4 GiB";
  }
  ASSERT_FALSE(starts(runWithAddressSpaceLimit(job.program, job.input, refused)));
  while (enough - refused > kPage) {
    const long middle = (refused + enough) / 2 / kPage * kPage;
    (starts(runWithAddressSpaceLimit(job.program, job.input, middle)) ? enough : refused) = middle;
  }

  // Page by page from a little below it, until several runs in a row are complete.
  int completeInARow = 0;
  long limit = enough - 16 * kPage;
  for (; completeInARow < 8; limit += kPage) {
    ASSERT_LT(limit, enough + 4096 * kPage) << "runs are still incomplete 16 MiB above the start";
    const LimitedRun run = runWithAddressSpaceLimit(job.program, job.input, limit);
    expectStartFailureHeapFailureOrCompleteRun(run, complete, job.allocates, limit);
    if (HasFailure()) return;
    completeInARow = run.ending == exitedWith(0) ? completeInARow + 1 : 0;
  }
  RecordProperty("window", std::to_string((enough - 16 * kPage) / 1024) + " to " +
                               std::to_string(limit / 1024) + " KiB");
}

}  // namespace
}  // namespace rc::testing
