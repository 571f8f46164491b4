// divcalc end to end: the real program, input from a file, whole transcripts against golden files.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "program_run.hpp"

namespace rc::testing {
namespace {

// Whole prompt lines in the order the program asks for its entries. They are compared character by
// character, so the spelling has to stay as printed, and their count also marks where the
// candidate listing begins on the console.
const std::vector<std::string> kPrompts = {"enter input voltage[V]", "enter output voltage[V]",
                                           "enter accuracy[-] 1=100%", "enter Rload, default=35kOhms [kOhms]",
                                           "enter max. power disipation default=0.125W [W]"};
// 24 single values from 100R to 8k2, then 24 * 25 / 2 = 300 pairs in series, a value with itself
// included, and the same 300 pairs in parallel: 24 + 300 + 300.
constexpr int kCandidates = 624;

// The golden name is the stem of the golden files. It has to begin with "divcalc_", because the
// suite's name function cuts off its first 8 characters to form the test name.
struct DividerCase {
  const char* golden;
  const char* input;
  int exitStatus;

  // GoogleTest finds this by argument-dependent lookup and prints the golden name for a failing
  // case.
  friend void PrintTo(const DividerCase& c, std::ostream* out) { *out << c.golden; }
};

class DividerRuns : public ::testing::TestWithParam<DividerCase> {};

TEST_P(DividerRuns, MatchTheirGoldenTranscriptAndReport) {
  const DividerCase& c = GetParam();
  const ProgramRun run = runProgram("divcalc", c.input);
  // Not an ASSERT, so that a wrong status still lets the transcript be compared.
  EXPECT_EQ(run.exitStatus, c.exitStatus);
  expectGolden(std::string(c.golden) + ".console", run.console);
  // A run that stops during the entries never creates the report.
  if (c.exitStatus == 106 || c.exitStatus == 205)
    EXPECT_FALSE(std::filesystem::exists(run.folder / "rcon.txt"));
  else
    expectGolden(std::string(c.golden) + ".rcon", run.report("rcon.txt"));
}

// A nonzero value over zero ends with 200, zero over zero with 207. Empty input makes the load
// zero too, so it ends with 200 like the zero load. 1e30 is still accepted as an entry, while 1e39
// overflows.
INSTANTIATE_TEST_SUITE_P(
    Golden, DividerRuns,
    ::testing::Values(DividerCase{"divcalc_12V_to_3V3", "12\n3.3\n0.01\n35\n0.125\n", 0},
                      DividerCase{"divcalc_tight_pair", "5\r\n2.5\r\n0\r\n1e30\r\n1\r\n", 0},
                      DividerCase{"divcalc_nothing_accepted", "5\n2.5\n0.05\n35\n0\n", 0},
                      DividerCase{"divcalc_load_zero", "5\n2.5\n0.05\n0\n0.125\n", 200},
                      DividerCase{"divcalc_output_zero", "5\n0\n0.05\n35\n0.125\n", 200},
                      DividerCase{"divcalc_input_and_output_zero", "0\n0\n0.05\n35\n0\n", 207},
                      DividerCase{"divcalc_empty_input", "", 200},
                      DividerCase{"divcalc_invalid_entry", "5\n2.5V\n", 106},
                      DividerCase{"divcalc_entry_overflow", "5\n2.5\n1e39\n", 205}),
    [](const auto& test) { return std::string(test.param.golden).substr(8); });

// The line structure that every complete run has, checked on the largest example of the dialogue.
TEST(DividerRun, ReportsEachAcceptedPairOnTheConsoleAndInTheReport) {
  const ProgramRun run = runProgram("divcalc", "5\n2.5\n0.05\n35\n0.125\n");
  ASSERT_EQ(run.exitStatus, 0);
  const std::vector<std::string> console = crlfLines(run.console);
  const std::vector<std::string> report = crlfLines(run.report("rcon.txt"));

  // Has to end the test on failure: the slices below step 5 + 624 lines into the console, and the
  // last line is then left out of the results.
  ASSERT_GT(console.size(), kPrompts.size() + kCandidates);
  EXPECT_EQ(std::vector(console.begin(), console.begin() + std::ssize(kPrompts)), kPrompts);
  // With the prompts cut off, an index counts candidates: 23 is the last single, 24 the first
  // series pair, 323 the last one.
  const std::vector<std::string> listing(console.begin() + std::ssize(kPrompts),
                                         console.begin() + std::ssize(kPrompts) + kCandidates);
  // Singles, then series networks, then parallel ones, each in the order of the E12 values.
  for (const auto& [index, line] : {std::pair{0, "R:100.00 con:100R"},
                                    {23, "R:8200.00 con:8k2"},
                                    {24, "R:200.00 con:(100R-100R)"},
                                    {323, "R:16400.00 con:(8k2-8k2)"},
                                    {324, "R:50.00 con:(100R||100R)"},
                                    {623, "R:4100.00 con:(8k2||8k2)"}})
    EXPECT_EQ(listing.at(index), line);

  ASSERT_GE(report.size(), 2U);
  EXPECT_EQ(report[0], "input voltage:5.00 output voltage:2.50");
  EXPECT_EQ(report[1], "baseline set: R(-E12 <100,8k2>");

  // Result lines on the console: the report's lines, with a pause after every 23rd.
  std::string expected;
  // Two header lines come first, so i - 1 numbers the results from 1: the first pause follows i =
  // 24.
  for (std::size_t i = 2; i < report.size(); ++i) {
    expected += report[i] + "\r\n";
    if ((i - 1) % 23 == 0) expected += "press enter to continue\r\n";
  }
  std::string results;
  // The last console line has no counterpart in the report, so the loop stops before it.
  for (auto line = console.begin() + std::ssize(kPrompts) + kCandidates; line != console.end() - 1; ++line)
    results += *line + "\r\n";
  EXPECT_TRUE(sameText(results, expected));
  // Worked by hand: 1k over 1k halves 5 V and draws 5 V / 2k = 2.5 mA. The 35k load turns the
  // lower 1k into 972 ohms, giving 2.465 V, and 1k parallel to 1k is 500 ohms.
  EXPECT_NE(std::find(report.begin(), report.end(),
                      "UpperR1k LowerR1k Vo=2.500V  Voload=2.465V  Id=2.50 Ri:500.000"),
            report.end());
  EXPECT_EQ(run.console.substr(run.console.size() - 2), "\r\n");
}

TEST(DividerRun, EntriesTakeTheFirstNumberOfALineAndWaitThroughEmptyLines) {
  // A blank ends a number, so "5 volts" reads as 5, whereas "2.5V" is an invalid entry. The 3.4 is
  // dropped with the rest of its line and does not become the accuracy.
  const ProgramRun run = runProgram("divcalc", "\n   \n5 volts\n\t3.3 3.4\n0.01\n35\n0.125\n");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(crlfLines(run.report("rcon.txt")).at(0), "input voltage:5.00 output voltage:3.30");
}

TEST(DividerRun, AnExistingReportIsReplaced) {
  const std::filesystem::path folder = scratchFolder();
  // The temporary stream closes at the end of this statement, so the old text is in the file
  // before the program starts.
  std::ofstream(folder / "rcon.txt") << std::string(10000, 'x');
  RunOptions options;
  options.folder = folder;
  const ProgramRun run = runProgram("divcalc", "12\n5\n0.01\n35\n0.125\n", options);
  EXPECT_EQ(run.exitStatus, 0);
  // The expected header is 41 characters long, its line end included.
  EXPECT_EQ(run.report("rcon.txt").substr(0, 41), "input voltage:12.00 output voltage:5.00\r\n");
  EXPECT_EQ(run.report("rcon.txt").find('x'), std::string::npos);
}

}  // namespace
}  // namespace rc::testing
