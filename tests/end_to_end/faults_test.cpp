// Faults injected into the real programs: full media, refused files, size limits, closed outputs
// and pipes, and awkward input. Every run must end with a clear status and keep what it reported.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "program_run.hpp"

namespace rc::testing {
namespace {

namespace fs = std::filesystem;

struct Program {
  const char* name;
  const char* input;     // a complete run with a few hundred result lines
  const char* bigInput;  // a run with a very large result set
  const char* report;    // the report written during the first search
  int prompts;

  friend void PrintTo(const Program& program, std::ostream* out) { *out << program.name; }
};

const Program kDivider{"divcalc", "12\n3.3\n0.01\n35\n0.125\n", "12\n3.3\n1\n35\n1\n", "rcon.txt", 5};
const Program kTiming{"rctime-duty", "1\n0.5\n0.02\n", "1\n0.5\n2\n", "log1con.txt", 3};

class EveryProgram : public ::testing::TestWithParam<Program> {};
INSTANTIATE_TEST_SUITE_P(Faults, EveryProgram, ::testing::Values(kDivider, kTiming), [](const auto& test) {
  return std::string(test.param.name) == "divcalc" ? "divcalc" : "rctime";
});

// The failure report that ends a console transcript, with its position masked; empty if none.
std::string endsOfReport(const std::string& console) {
  const std::size_t start = console.rfind("Runtime error ");
  return start == std::string::npos ? "" : maskFailurePosition(console.substr(start));
}

// Every line of `text` ends in CR LF, and every one after the header is a result line.
void expectWholeResultLines(const std::string& text, const std::string& resultStart) {
  ASSERT_GE(text.size(), 2U);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  const std::vector<std::string> lines = crlfLines(text);
  for (std::size_t i = 2; i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind(resultStart, 0), 0U) << lines[i];
}

TEST_P(EveryProgram, StandardOutputOnAFullMediumStopsWith101) {
  RunOptions options;
  options.standardOutput = "/dev/full";
  const ProgramRun run = runProgram(GetParam().name, GetParam().input, options);
  EXPECT_EQ(run.signalNumber, 0);
  EXPECT_EQ(run.exitStatus, 101);
}

TEST_P(EveryProgram, ClosedStandardOutputStopsWithItsErrorNumber) {
  RunOptions options;
  options.closeStandardOutput = true;
  const ProgramRun run = runProgram(GetParam().name, GetParam().input, options);
  EXPECT_EQ(run.signalNumber, 0);
  EXPECT_EQ(run.exitStatus, 9);  // EBADF
  // The report files must not have taken over the closed console handle.
  if (fs::exists(run.folder / GetParam().report)) {
    EXPECT_EQ(run.report(GetParam().report).find("enter"), std::string::npos);
  }
}

TEST_P(EveryProgram, AReaderThatGoesAwayStopsTheRunWithThePipeError) {
  RunOptions options;
  options.pipeReadLimit = 200;
  const ProgramRun run = runProgram(GetParam().name, GetParam().bigInput, options);
  EXPECT_EQ(run.signalNumber, 0);
  EXPECT_EQ(run.exitStatus, 32);  // EPIPE
}

TEST_P(EveryProgram, AReportThatCannotBeCreatedEndsTheRunWithTheMessage) {
  const fs::path folder = scratchFolder();
  fs::create_directory(folder / (std::string(GetParam().name) == "divcalc" ? "rcon.txt" : "log0con.txt"));
  RunOptions options;
  options.folder = folder;
  const ProgramRun run = runProgram(GetParam().name, GetParam().input, options);
  EXPECT_EQ(run.exitStatus, 1);
  const std::vector<std::string> lines = crlfLines(run.console);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(GetParam().prompts + 1));
  EXPECT_EQ(lines.back(), "can't create ouput file");
  EXPECT_FALSE(fs::exists(folder / "log1con.txt"));  // the second report is not attempted
}

TEST_P(EveryProgram, AReportOnAFullMediumStopsAtTheFirstListingLine) {
  const fs::path folder = scratchFolder();
  fs::create_symlink("/dev/full",
                     folder / (std::string(GetParam().name) == "divcalc" ? "rcon.txt" : "log0con.txt"));
  RunOptions options;
  options.folder = folder;
  const ProgramRun run = runProgram(GetParam().name, GetParam().input, options);
  EXPECT_EQ(run.exitStatus, 101);
  const std::vector<std::string> lines = crlfLines(run.console);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(GetParam().prompts + 1));
  EXPECT_EQ(maskFailurePosition(lines.back()), "Runtime error 101 at ####:####.");
}

// A report is written in 128-byte blocks: at a limit on a block boundary the next write is
// refused (EFBIG, 27); below one it is cut short, which counts as a full medium (101). Either way
// the report holds exactly what the limit allows.
TEST_P(EveryProgram, AReportAtItsSizeLimitStopsWithTheLimitError) {
  const struct {
    long limit;
    int failure;
    const char* report;
  } cases[] = {{4096, 27, "Runtime error 027 at ####:####.\r\n"},
               {4000, 101, "Runtime error 101 at ####:####.\r\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    RunOptions options;
    options.fileSizeLimitBytes = c.limit;
    options.pipeReadLimit = 1L << 30;  // the console goes to a pipe, which has no size limit
    const ProgramRun run = runProgram(GetParam().name, GetParam().bigInput, options);
    EXPECT_EQ(run.signalNumber, 0);
    EXPECT_EQ(run.exitStatus, c.failure);
    EXPECT_EQ(endsOfReport(run.console), c.report);
    EXPECT_EQ(fs::file_size(run.folder / GetParam().report), static_cast<std::uintmax_t>(c.limit));
  }
}

// The stop sequence writes out the last console text; when that fails the run has not succeeded.
TEST_P(EveryProgram, ACompleteRunWhoseLastConsoleTextIsLostDoesNotReportSuccess) {
  const std::string complete = runProgram(GetParam().name, GetParam().input).console;
  RunOptions options;
  options.fileSizeLimitBytes = static_cast<long>(complete.size()) - 1;  // the reports are smaller
  const ProgramRun run = runProgram(GetParam().name, GetParam().input, options);
  EXPECT_EQ(run.exitStatus, 101);  // a regular file that took fewer bytes than given
  EXPECT_TRUE(sameText(run.console, complete.substr(0, complete.size() - 1)));
}

TEST_P(EveryProgram, AStopInTheMiddleOfASearchKeepsEveryReportedLine) {
  RunOptions options;
  options.pipeReadLimit = 60000;
  const ProgramRun run = runProgram(GetParam().name, GetParam().bigInput, options);
  EXPECT_EQ(run.exitStatus, 32);
  const std::string report = run.report(GetParam().report);
  expectWholeResultLines(report, std::string(GetParam().name) == "divcalc" ? "UpperR" : "Log1 Best: C");
  // The console got at most one line more than the report before the stop.
  const std::size_t reportLines = crlfLines(report).size() - 2;
  std::size_t consoleLines = 0;
  for (const std::string& line : crlfLines(run.console))
    consoleLines += line.rfind("UpperR", 0) == 0 || line.rfind("Log1", 0) == 0;
  EXPECT_GE(reportLines + 1, consoleLines - 1);  // the last console line read may be cut
}

// The same entries with other line ends and filler must give the very same run.
TEST_P(EveryProgram, LineEndsAndFillerInTheInputDoNotChangeTheRun) {
  // The entries of GetParam().input, one per line, rejoined with each kind of line end.
  std::vector<std::string> entries;
  for (std::string rest = GetParam().input; !rest.empty(); rest.erase(0, rest.find('\n') + 1))
    entries.push_back(rest.substr(0, rest.find('\n')));
  const auto joined = [&](const std::string& before, const std::string& lineEnd, bool trailingZeros = false) {
    std::string text;
    for (const std::string& entry : entries) {
      // Zeros after the point leave the value as it is; beyond 64 bytes they are cut off.
      const std::string zeros =
          trailingZeros ? (entry.find('.') == std::string::npos ? "." : "") + std::string(70, '0') : "";
      text += before + entry + zeros + lineEnd;
    }
    return text;
  };
  const std::string reference = runProgram(GetParam().name, joined("", "\r\n")).console;
  const std::pair<const char*, std::string> variants[] = {
      {"LF", joined("", "\n")},
      {"CR", joined("", "\r")},
      {"no final line end", joined("", "\n").substr(0, joined("", "\n").size() - 1)},
      {"NUL bytes", joined(std::string("\0\0", 2), std::string("\0\n", 2))},
      {"long lines", joined(std::string(5000, ' '), " " + std::string(5000, 'x') + "\n")},
      {"empty lines", joined("\n\r\n \t \n", "\n")},
      {"number texts beyond 64 bytes", joined("", "\n", true)},
  };
  for (const auto& [name, input] : variants) {
    const ProgramRun run = runProgram(GetParam().name, input);
    EXPECT_EQ(run.exitStatus, 0) << name;
    EXPECT_TRUE(sameText(run.console, reference)) << name;
  }
}

TEST(DividerInput, EndOfTextMarkOrEarlyEndMakesEveryLaterEntryZero) {
  for (const char* input : {"\x1a"
                            "12\n3.3\n",
                            "12\n3.3\n\x1a", "12\n3.3\n"}) {
    const ProgramRun run = runProgram("divcalc", input);
    EXPECT_EQ(run.exitStatus, 200) << input;  // the load 0 divides by zero at the first pair
    EXPECT_EQ(crlfLines(run.console).size(), 5U + 624 + 1);
  }
}

TEST(TimingInput, EmptyInputStopsWhileT1IsWorkedOut) {
  for (const char* program : {"rctime-duty", "rctime-ratio"}) {
    const ProgramRun run = runProgram(program, "");
    EXPECT_EQ(run.exitStatus, 207) << program;
  }
}

}  // namespace
}  // namespace rc::testing
