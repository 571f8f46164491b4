// rctime-duty and rctime-ratio end to end: whole transcripts and both reports against golden files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "program_run.hpp"

namespace rc::testing {
namespace {

// The program and golden names join into the stem of three golden files: "rctime-duty" and "half"
// give "rctime-duty_half" with .console, .log1 and .log0.
struct TimingCase {
  const char* program;
  const char* golden;
  const char* input;
  int exitStatus;

  // Both parts are printed because the golden name alone does not tell which program ran.
  friend void PrintTo(const TimingCase& c, std::ostream* out) { *out << c.program << " " << c.golden; }
};

class TimingRuns : public ::testing::TestWithParam<TimingCase> {};

TEST_P(TimingRuns, MatchTheirGoldenTranscriptAndReports) {
  const TimingCase& c = GetParam();
  const ProgramRun run = runProgram(c.program, c.input);
  EXPECT_EQ(run.exitStatus, c.exitStatus);
  const std::string golden = std::string(c.program) + "_" + c.golden;
  expectGolden(golden + ".console", run.console);
  // Both reports are compared for every case, including those that stop with 200 or 207.
  expectGolden(golden + ".log1", run.report("log1con.txt"));
  expectGolden(golden + ".log0", run.report("log0con.txt"));
}

// A ratio r corresponds to the duty cycle r / (1 + r), so 3 means 0.75 and -1 makes the divisor
// zero. Frequency and duty cycle both zero end with 207, as does empty input; one zero alone ends
// with 200. The name function drops the 7 characters of "rctime-", which leaves names such as
// "duty_half".
INSTANTIATE_TEST_SUITE_P(
    Golden, TimingRuns,
    ::testing::Values(TimingCase{"rctime-duty", "half", "1\n0.5\n0.02\n", 0},
                      TimingCase{"rctime-duty", "three_quarters", "1\n0.75\n0.02\n", 0},
                      TimingCase{"rctime-ratio", "three", "1\n3\n0.02\n", 0},
                      TimingCase{"rctime-ratio", "wide_band", "12.5\n0.5\n0.1\n", 0},
                      TimingCase{"rctime-duty", "frequency_zero", "0\n0.5\n0.1\n", 200},
                      TimingCase{"rctime-duty", "frequency_and_duty_zero", "0\n0\n0.1\n", 207},
                      TimingCase{"rctime-duty", "duty_zero", "1\n0\n0.1\n", 200},
                      TimingCase{"rctime-duty", "duty_one", "1\n1\n0.02\n", 200},
                      TimingCase{"rctime-ratio", "ratio_minus_one", "1\n-1\n0.1\n", 200},
                      TimingCase{"rctime-ratio", "empty_input", "", 207}),
    [](const auto& test) { return std::string(test.param.program).substr(7) + "_" + test.param.golden; });

// Keeps the lines in their order, which the comparisons with the reports rely on. Searching
// backwards from position 0 can match only at the start of a line.
std::vector<std::string> linesStartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> found;
  std::copy_if(lines.begin(), lines.end(), std::back_inserter(found),
               [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
  return found;
}

TEST(TimingRun, ListsBothCandidateSetsThenBothSearchesWithTheirOwnPauses) {
  // 1 kHz is a period of 1000 us, which the ratio 3 splits into T1 = 750 and T0 = 250. With the
  // accuracy 0.02 the first results, 744.15 and 250.66, lie within 735 to 765 and 245 to 255.
  const ProgramRun run = runProgram("rctime-ratio", "1\n3\n0.02\n");
  ASSERT_EQ(run.exitStatus, 0);
  // In the network texts "-" is series and "||" parallel. Resistors add in series and capacitors
  // in parallel: 33k||22k is 13.2k, but 33n||22n is 55n.
  const std::vector<std::string> console = crlfLines(run.console);
  // The prompts, 119 resistor networks, 54 capacitor networks, then the T1 search.
  for (const auto& [index, line] : {std::pair{0, "enter required frequency[kHz]:"},
                                    {1, "enter required duty cycle[-] (1=100%):"},
                                    {2, "enter required accuarcy[-] (1=100%):"},
                                    {3, "R:22.00 con:22k"},
                                    {8, "R:13.20 con:(33k||22k)"},
                                    {3 + 118, "R:100.00 con:((100k||100k)-(100k||100k))"},
                                    {3 + 119, "C:15.00 con:15n"},
                                    {3 + 119 + 53, "C:33.00 con:((33n||33n)-(33n||33n))"},
                                    {3 + 119 + 54, "Log1 Best: C(33n||22n) R33k T1:744.15"}})
    EXPECT_EQ(console.at(index), line);

  const std::vector<std::string> log1 = crlfLines(run.report("log1con.txt"));
  const std::vector<std::string> log0 = crlfLines(run.report("log0con.txt"));
  // The counts are two header lines plus the results. They have to hold before the comparisons
  // below skip those headers.
  ASSERT_EQ(log1.size(), 2U + 53);
  ASSERT_EQ(log0.size(), 2U + 69);
  EXPECT_EQ(log1[0], "frequency:1.000, MAD duty cycle:3.000, accuracy:0.020");
  EXPECT_EQ(log0[0], log1[0]);
  EXPECT_EQ(log1[1], "baseline set: R={22,33,47,100}kOhms, C={15,22,33}nF");
  EXPECT_EQ(log0[1], log1[1]);
  EXPECT_EQ(log0[2], "Log0 Best: C((33n||33n)-(33n||15n)) R22k T0:250.66");
  // Pause lines do not start with "Log1" or "Log0", so filtering the console leaves just what each
  // report holds after its header.
  EXPECT_EQ(std::vector(log1.begin() + 2, log1.end()), linesStartingWith(console, "Log1"));
  EXPECT_EQ(std::vector(log0.begin() + 2, log0.end()), linesStartingWith(console, "Log0"));
  // T1 pauses after its 23rd and 46th line, T0 after its 23rd, 46th and 69th.
  EXPECT_EQ(linesStartingWith(console, "press enter to continue").size(), 5U);
}

// Ratio 3 and duty cycle 0.75 describe the same times, since 3 / (1 + 3) = 0.75. Only lines
// starting with "Log" are compared, because the report headers name and print the two entries
// differently.
TEST(TimingRun, BothBuildsGiveTheSameResultsForTheSameTargets) {
  const ProgramRun ratio = runProgram("rctime-ratio", "1\n3\n0.02\n");
  const ProgramRun duty = runProgram("rctime-duty", "1\n0.75\n0.02\n");
  EXPECT_EQ(linesStartingWith(crlfLines(ratio.console), "Log"),
            linesStartingWith(crlfLines(duty.console), "Log"));
  EXPECT_EQ(crlfLines(duty.report("log1con.txt")).at(0), "frequency:1.000, duty cycle:0.750, accuracy:0.020");
}

// At duty cycle 0.5 both times are 500 us, so the same network comes first in each search, at
// 496.10.
TEST(TimingRun, HalfDutyReports68PairsInEachSearch) {
  const ProgramRun run = runProgram("rctime-duty", "1\n0.5\n0.02\n");
  const std::vector<std::string> console = crlfLines(run.console);
  const std::vector<std::string> log1 = linesStartingWith(console, "Log1");
  const std::vector<std::string> log0 = linesStartingWith(console, "Log0");
  ASSERT_EQ(log1.size(), 68U);
  ASSERT_EQ(log0.size(), 68U);
  EXPECT_EQ(log1[0], "Log1 Best: C(33n||22n) R22k T1:496.10");
  EXPECT_EQ(log0[0], "Log0 Best: C(33n||22n) R22k T0:496.10");
  // Each search counts its own lines: 68 / 23 gives 2 pauses, twice. A count running on through
  // all 136 lines would give 5.
  EXPECT_EQ(linesStartingWith(console, "press enter to continue").size(), 4U);
}

}  // namespace
}  // namespace rc::testing
