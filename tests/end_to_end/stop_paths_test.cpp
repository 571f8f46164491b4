// Every way a run can be stopped from outside, on the real programs: the break request (SIGINT)
// and the termination signals at a prompt, at the pager and in the middle of output, non-blocking
// and full standard handles, report files that are FIFOs or locked by another run, and handles
// beyond the range a report handle holds. Whatever the stop, each report file keeps a whole
// prefix of the complete run's report, with every result line the console showed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "program_run.hpp"
#include "text_channel.hpp"

namespace rc::testing {
namespace {

namespace fs = std::filesystem;

// Well above the few milliseconds a stop takes, for loaded machines and sanitizer builds.
constexpr auto kPromptly = 3s;
constexpr char kCtrlC = 3;
constexpr int kSmallestPipeBytes = 4096;  // one page

struct Report {
  const char* file;
  const char* goldenSuffix;
  const char* resultStart;  // the start of each of its result lines, on the console too
};

// A complete run that pauses at its pager, with its golden transcript and reports.
struct Program {
  const char* name;
  const char* golden;
  const char* input;
  int prompts;
  int fullPipeBytes;  // a pipe of this size fills up within the results of the first report
  std::vector<Report> reports;

  std::string goldenConsole() const { return readGolden(std::string(golden) + ".console"); }
  friend void PrintTo(const Program& program, std::ostream* out) { *out << program.name; }
};

const std::vector<Report> kDividerReports = {{"rcon.txt", ".rcon", "UpperR"}};
const std::vector<Report> kTimingReports = {{"log1con.txt", ".log1", "Log1"},
                                            {"log0con.txt", ".log0", "Log0"}};
const Program kDivider{"divcalc", "divcalc_12V_to_3V3", "12\n3.3\n0.01\n35\n0.125\n", 5,
                       32768,     kDividerReports};
const Program kDuty{"rctime-duty", "rctime-duty_half", "1\n0.5\n0.02\n", 3, 8192, kTimingReports};
const Program kRatio{"rctime-ratio", "rctime-ratio_three", "1\n3\n0.02\n", 3, 8192, kTimingReports};

std::string programName(const ::testing::TestParamInfo<Program>& info) {
  std::string name = info.param.name;
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

// The first `count` lines of `text`, with their line ends.
std::string firstLines(const std::string& text, int count) {
  std::size_t end = 0;
  for (int line = 0; line < count && end != std::string::npos; ++line) end = text.find("\r\n", end) + 2;
  return text.substr(0, end);
}

bool endsAtALineEnd(const std::string& text) {
  return text.empty() || text.ends_with("\r\n");
}

// Lines of `text` that start with `start` and end with CR LF.
std::size_t wholeLinesStartingWith(const std::string& text, const std::string& start) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) break;
    count += text.compare(at, start.size(), start) == 0;
    at = end + 2;
  }
  return count;
}

// Each report the run left is a prefix of the complete one, ends at a line end and holds every
// result line of its kind that the console showed.
void expectWholeReports(const StartedProgram& run, const Program& program, const std::string& shown) {
  for (const Report& report : program.reports) {
    SCOPED_TRACE(report.file);
    const std::size_t resultsShown = wholeLinesStartingWith(shown, report.resultStart);
    if (!fs::exists(run.folder() / report.file)) {
      EXPECT_EQ(resultsShown, 0U);
      continue;
    }
    const std::string text = run.report(report.file);
    EXPECT_TRUE(prefixOf(text, readGolden(std::string(program.golden) + report.goldenSuffix)));
    EXPECT_TRUE(endsAtALineEnd(text));
    EXPECT_GE(wholeLinesStartingWith(text, report.resultStart), resultsShown);
  }
}

// Where a run is when the stop comes.
enum class Moment { kAtPrompt, kAtPager, kInOutput, kInFullOutput };

const char* describe(Moment moment) {
  switch (moment) {
    case Moment::kAtPrompt:
      return "at a prompt";
    case Moment::kAtPager:
      return "at the pager";
    case Moment::kInOutput:
      return "during output";
    case Moment::kInFullOutput:
      return "writing to a full pipe";
  }
  return "";
}

// Starts `program` and brings it to `moment`: waiting for its first entry or at its first pager
// pause (standard input a pipe the test types into), in the middle of its output into a pipe that
// the test reads, or blocked on a full output pipe nobody reads (standard input a file in these
// two). Standard output is a pipe in every case.
void startAt(std::optional<StartedProgram>& run, const Program& program, Moment moment,
             StartOptions options = {}) {
  options.standardOutput = Stream::kPipe;
  if (moment == Moment::kInOutput || moment == Moment::kInFullOutput) {
    options.input = program.input;
    // During output, a pipe smaller than the output still to come: the run cannot end before the stop.
    options.pipeCapacity = moment == Moment::kInOutput ? kSmallestPipeBytes : program.fullPipeBytes;
  } else {
    options.standardInput = Stream::kPipe;
  }
  run.emplace(program.name, options);
  switch (moment) {
    case Moment::kAtPrompt:
      ASSERT_TRUE(run->readUntil("\r\n"));
      break;
    case Moment::kAtPager:
      run->type(program.input);
      ASSERT_TRUE(run->readUntil("press enter to continue\r\n"));
      break;
    case Moment::kInOutput: {
      // A few result lines into the output, with much more than the pipe holds still to come.
      const std::size_t fewResults = program.goldenConsole().find(program.reports.front().resultStart) + 200;
      ASSERT_TRUE(run->readUntil([&](const std::string& console) { return console.size() >= fewResults; }));
      // The pipe and the buffers of the console and both reports cannot take the rest.
      ASSERT_LT(run->console().size() + kSmallestPipeBytes + 3 * kChannelBufferBytes,
                program.goldenConsole().size());
      return;  // it runs on
    }
    case Moment::kInFullOutput:
      break;
  }
  ASSERT_TRUE(run->waitUntilBlocked()) << describe(moment);
}

class StopOf : public ::testing::TestWithParam<Program> {};
INSTANTIATE_TEST_SUITE_P(Programs, StopOf, ::testing::Values(kDivider, kDuty, kRatio), programName);

// Ctrl-C ends the run promptly with 255 and whole reports: with a handle that someone else made
// non-blocking (the wait for readiness honours it like a blocking read or write), and on a full
// pipe nobody reads, blocking or not (the stop writes the reports out and does not wait for the
// console).
TEST_P(StopOf, BreakEndsPromptlyWith255AndWholeReports) {
  const Program& program = GetParam();
  struct Case {
    bool nonBlockingInput;
    bool nonBlockingOutput;
    Moment moment;
  };
  for (const Case c : {Case{true, false, Moment::kAtPrompt}, Case{true, false, Moment::kAtPager},
                       Case{false, true, Moment::kAtPrompt}, Case{false, true, Moment::kAtPager},
                       Case{false, false, Moment::kInFullOutput}, Case{false, true, Moment::kInFullOutput}}) {
    SCOPED_TRACE(std::string(c.nonBlockingInput ? "non-blocking input, " : "") +
                 (c.nonBlockingOutput ? "non-blocking output, " : "") + describe(c.moment));
    StartOptions options;
    options.nonBlockingInput = c.nonBlockingInput;
    options.nonBlockingOutput = c.nonBlockingOutput;
    std::optional<StartedProgram> run;
    startAt(run, program, c.moment, options);
    if (HasFatalFailure()) return;
    run->signal(SIGINT);
    ASSERT_TRUE(run->endsWithin(kPromptly));
    EXPECT_EQ(run->ending(), exitedWith(255));
    run->readAvailable();
    EXPECT_TRUE(prefixOf(run->console(), program.goldenConsole()));
    expectWholeReports(*run, program, run->console());
  }
}

// The termination signals keep the reports whole, then end the run by the same signal, so that
// the parent sees what ended it.
TEST_P(StopOf, TerminationSignalsKeepWholeReportsAndEndTheRunByThatSignal) {
  const Program& program = GetParam();
  for (const int signalNumber : {SIGHUP, SIGTERM, SIGQUIT}) {
    for (const Moment moment :
         {Moment::kAtPrompt, Moment::kAtPager, Moment::kInOutput, Moment::kInFullOutput}) {
      SCOPED_TRACE(std::string(::strsignal(signalNumber)) + ", " + describe(moment));
      std::optional<StartedProgram> run;
      startAt(run, program, moment);
      if (HasFatalFailure()) return;
      run->signal(signalNumber);
      // Output that is under way may be read on; a program blocked on a full pipe ends without it.
      ASSERT_TRUE(moment == Moment::kInOutput ? run->finish(kPromptly) : run->endsWithin(kPromptly));
      EXPECT_EQ(run->ending(), endedBy(signalNumber));
      run->readAvailable();
      expectWholeReports(*run, program, run->console());
    }
  }
}

// Closing the terminal window at the pager hangs the terminal up: SIGHUP.
TEST_P(StopOf, HangingUpTheTerminalAtThePagerKeepsWholeReportsAndEndsBySighup) {
  const Program& program = GetParam();
  StartOptions options;
  options.standardInput = options.standardOutput = Stream::kTerminal;
  StartedProgram run(program.name, options);
  run.type(program.input);
  ASSERT_TRUE(run.readUntil("press enter to continue\r\n"));
  ASSERT_TRUE(run.waitUntilBlocked(SYS_read));
  run.readAvailable();
  const std::string shown = run.console();
  run.closeConsole();
  ASSERT_TRUE(run.endsWithin(kPromptly));
  EXPECT_EQ(run.ending(), endedBy(SIGHUP));
  EXPECT_TRUE(prefixOf(shown, program.goldenConsole()));
  expectWholeReports(run, program, shown);
}

// A report name that is a FIFO: the run waits at the report's creation until a reader comes, and
// stop requests are honoured there as anywhere else.
TEST_P(StopOf, AReportThatIsAFifoWaitsForItsReaderWhoGetsTheWholeReport) {
  const Program& program = GetParam();
  const Report& first = program.reports.front();
  const std::string prompts = firstLines(program.goldenConsole(), program.prompts);
  // A run in a fresh folder whose first report is a FIFO, started with its whole input.
  const auto startWithFifoReport = [&] {
    const fs::path folder = scratchFolder();
    EXPECT_EQ(::mkfifo((folder / first.file).c_str(), 0644), 0);
    StartOptions options;
    options.folder = folder;
    options.input = program.input;
    return StartedProgram(program.name, options);
  };
  struct Case {
    int signalNumber;
    Ending ending;
  };
  for (const Case c : {Case{SIGINT, exitedWith(255)}, Case{SIGTERM, endedBy(SIGTERM)}}) {
    SCOPED_TRACE(::strsignal(c.signalNumber));
    StartedProgram run = startWithFifoReport();
    ASSERT_TRUE(run.waitUntilBlocked());
    EXPECT_TRUE(prefixOf(run.console(), prompts));
    run.signal(c.signalNumber);
    ASSERT_TRUE(run.endsWithin(kPromptly));
    EXPECT_EQ(run.ending(), c.ending);
    // The plain stop: no message about the file. The console's last text is not required after a
    // termination signal.
    if (c.signalNumber == SIGINT)
      EXPECT_TRUE(sameText(run.console(), prompts));
    else
      EXPECT_TRUE(prefixOf(run.console(), prompts));
  }

  // A reader that comes while the run waits gets exactly the complete report.
  StartedProgram run = startWithFifoReport();
  ASSERT_TRUE(run.waitUntilBlocked());
  const int reader = ::open((run.folder() / first.file).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ASSERT_TRUE(run.finish());  // the whole report fits into the FIFO
  EXPECT_EQ(run.ending(), exitedWith(0));
  std::string received;
  char block[4096];
  for (ssize_t count; (count = ::read(reader, block, sizeof block)) > 0;)
    received.append(block, static_cast<std::size_t>(count));
  ::close(reader);
  EXPECT_TRUE(sameText(received, readGolden(std::string(program.golden) + first.goldenSuffix)));
  EXPECT_TRUE(sameText(run.console(), program.goldenConsole()));
}

// The console write that a stop interrupts is finished, not started again: the terminal shows a
// prefix of the complete run's output, whether the break comes as a signal or as Ctrl-C typed. The
// break cuts a blocked write short after part of its bytes; should the run still wait for the
// rest, a second break comes.
TEST(TerminalStop, BreaksDuringABlockedConsoleWriteNeverRepeatConsoleBytes) {
  // A run with more output than a terminal holds; its input ends after the entries, so the pager
  // does not wait.
  const char* input = "5\n2.5\n0\n1e30\n1\n";
  const std::string complete = readGolden("divcalc_tight_pair.console");
  for (const bool typed : {false, true}) {
    SCOPED_TRACE(typed ? "Ctrl-C" : "SIGINT");
    StartOptions options;
    options.standardInput = options.standardOutput = Stream::kTerminal;
    StartedProgram run("divcalc", options);
    run.type(input);
    run.endInput();
    ASSERT_TRUE(run.waitUntilBlocked(SYS_write));
    for (int breaks = 0; breaks < 2 && run.waitUntilBlocked(SYS_write); ++breaks) {
      const long sleeps = run.timesAsleep();
      if (typed)
        run.type(std::string(1, kCtrlC));
      else
        run.signal(SIGINT);
      // The break has woken the program, which then sleeps again (or has ended).
      ASSERT_TRUE(eventually([&] { return run.timesAsleep() != sleeps; }));
    }
    ASSERT_TRUE(run.finish());
    EXPECT_EQ(run.ending(), exitedWith(255));
    EXPECT_TRUE(prefixOf(run.console(), complete));
  }
}

// A storm of stop requests on the heavy divider job while the test reads its console slowly: the
// first termination request stops the run, and none of the 99 behind it may end the process
// before the report is whole. The mixed storm starts with SIGTERM, which outranks the breaks.
TEST(SignalStorm, AHundredRequestsKeepTheReportWholeAndEndTheRunByTheFirstTermination) {
  constexpr int kRunsPerStorm = 50;
  constexpr int kRequests = 100;
  const Program heavy{"divcalc", "divcalc_tight_pair", "5\n2.5\n0\n1e30\n1\n", 5, 0, kDividerReports};
  const std::size_t resultsStart = heavy.goldenConsole().find("UpperR");
  struct Storm {
    const char* name;
    std::vector<int> signals;  // sent in turn
  };
  for (const Storm& storm : {Storm{"SIGTERM", {SIGTERM}}, Storm{"SIGHUP", {SIGHUP}},
                             Storm{"SIGQUIT", {SIGQUIT}}, Storm{"SIGTERM and SIGINT", {SIGTERM, SIGINT}}}) {
    int torn = 0;
    for (int runIndex = 0; runIndex < kRunsPerStorm; ++runIndex) {
      SCOPED_TRACE(std::string(storm.name) + ", run " + std::to_string(runIndex));
      StartOptions options;
      options.input = heavy.input;
      options.standardOutput = Stream::kPipe;
      options.pipeCapacity = kSmallestPipeBytes;
      StartedProgram run(heavy.name, options);
      // The storm begins at a different place of the results in each run.
      const std::size_t start = resultsStart + static_cast<std::size_t>(runIndex) * 601;
      ASSERT_TRUE(run.readUntil([&](const std::string& console) { return console.size() >= start; }));
      for (int request = 0; request < kRequests; ++request) {
        run.signal(storm.signals[static_cast<std::size_t>(request) % storm.signals.size()]);
        // A block of the console after each, so that the run goes on between the requests.
        const std::size_t shown = run.console().size();
        run.readUntil([&](const std::string& console) { return console.size() > shown; }, 1ms);
      }
      ASSERT_TRUE(run.finish());
      EXPECT_EQ(run.ending(), endedBy(storm.signals.front()));
      torn += !endsAtALineEnd(run.report("rcon.txt"));
      expectWholeReports(run, heavy, run.console());
    }
    EXPECT_EQ(torn, 0) << "torn reports in " << kRunsPerStorm << " runs of " << storm.name;
  }
}

// A second run in the same folder waits until the first one has finished with the report, then
// writes its own; a break while it waits leaves the first run's report alone.
TEST(ConcurrentRuns, ASecondRunWaitsForTheFirstRunsReport) {
  const std::string longInput = kDivider.input;
  const std::string longReport = readGolden("divcalc_12V_to_3V3.rcon");
  const std::string shortReport = readGolden("divcalc_nothing_accepted.rcon");
  for (const bool breakTheWait : {false, true}) {
    SCOPED_TRACE(breakTheWait ? "the second run is stopped while it waits" : "both runs complete");
    StartOptions first;
    first.folder = scratchFolder();
    first.standardInput = Stream::kPipe;
    StartedProgram longRun("divcalc", first);
    longRun.type(longInput);
    const auto pauses = [&] { return wholeLinesStartingWith(longRun.console(), "press enter to continue"); };
    ASSERT_TRUE(eventually([&] { return pauses() == 1; }));

    StartOptions second;
    second.folder = first.folder;
    second.input = "5\n2.5\n0.05\n35\n0\n";
    StartedProgram shortRun("divcalc", second);
    ASSERT_TRUE(shortRun.waitUntilBlocked());
    const std::string shortConsole = readGolden("divcalc_nothing_accepted.console");
    EXPECT_TRUE(prefixOf(shortRun.console(), firstLines(shortConsole, 5)));

    // The first run goes on page by page while the second keeps waiting.
    longRun.type("\n");
    ASSERT_TRUE(eventually([&] { return pauses() == 2; }));
    ASSERT_TRUE(longRun.waitUntilBlocked(SYS_read));
    EXPECT_FALSE(shortRun.endsWithin(0ms));
    EXPECT_TRUE(prefixOf(longRun.report("rcon.txt"), longReport));

    if (breakTheWait) {
      shortRun.signal(SIGINT);
      ASSERT_TRUE(shortRun.endsWithin(kPromptly));
      EXPECT_EQ(shortRun.ending(), exitedWith(255));
      EXPECT_TRUE(sameText(shortRun.console(), firstLines(shortConsole, 5)));
      EXPECT_TRUE(prefixOf(longRun.report("rcon.txt"), longReport));
    }
    longRun.endInput();
    ASSERT_TRUE(longRun.finish());
    EXPECT_EQ(longRun.ending(), exitedWith(0));
    if (breakTheWait) {
      EXPECT_TRUE(sameText(longRun.report("rcon.txt"), longReport));
    } else {
      ASSERT_TRUE(shortRun.finish());
      EXPECT_EQ(shortRun.ending(), exitedWith(0));
      EXPECT_TRUE(sameText(shortRun.console(), shortConsole));
      EXPECT_TRUE(sameText(shortRun.report("rcon.txt"), shortReport));
    }
  }
}

// A report handle must fit the 16 bits the channel keeps: one above 32767 is refused like a file
// that cannot be created, and no report text reaches any other handle.
TEST(ReportHandle, AboveTheRangeOfAReportHandleTheReportIsRefused) {
  constexpr int kFirstUnfit = 32768;
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  const rlim_t needed = kFirstUnfit + 64;
  if (limit.rlim_max < needed) {
    const rlimit raised{limit.rlim_cur, needed};
    if (::setrlimit(RLIMIT_NOFILE, &raised) != 0) GTEST_SKIP() << "cannot open " << kFirstUnfit << " handles";
  }
  StartOptions options;
  options.input = kDivider.input;
  options.openHandlesBelow = kFirstUnfit;
  StartedProgram run("divcalc", options);
  ASSERT_TRUE(run.finish());
  EXPECT_EQ(run.ending(), exitedWith(1));
  EXPECT_TRUE(sameText(
      run.console(), firstLines(kDivider.goldenConsole(), kDivider.prompts) + "can't create ouput file\r\n"));
}

}  // namespace
}  // namespace rc::testing
