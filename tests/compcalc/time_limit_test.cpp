// --time-limit end to end: a search that cannot finish ends soon after its limit and says so; a
// whole search is not marked; the option is checked and belongs to the searches alone; limits that
// no pair can meet are answered before any search. How each format marks a cut search is the job's
// test (job_test.cpp).
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "program_run.hpp"

namespace compcalc {
namespace {

using rc::testing::ProgramRun;
using rc::testing::runCompcalc;
using Arguments = std::vector<std::string>;

// A job that no machine finishes within seconds: the error order over every E48 three-part pair
// inside 20 % ran past 30 s on 15 threads, still finding results.
const Arguments kRunsOn = {"divider", "--ratio", "0.5",        "--series", "E48",   "--parts", "3",
                           "--rank",  "error",   "--accuracy", "20%",      "--top", "1000"};

Arguments with(Arguments arguments, const Arguments& more) {
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

// runTimed - the run of `arguments`, asserting that it ended within `bound` seconds: the limit
// plus seconds, thousands of times the few milliseconds between two looks at the clock, so that
// only a loop that does not look can miss it, on any machine and under the sanitizers.
ProgramRun runTimed(const Arguments& arguments, double bound, const std::string& input = "") {
  const auto began = std::chrono::steady_clock::now();
  ProgramRun run = runCompcalc(arguments, input);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
  EXPECT_LT(took.count(), bound) << arguments.front();
  return run;
}

TEST(TimeLimit, ASearchThatCannotFinishEndsSoonAfterItsLimitAndSaysSo) {
  // Whether it found results by then depends on the machine; either way the report says the limit
  // was reached, and the exit status goes with what it printed.
  const ProgramRun run = runTimed(with(kRunsOn, {"--time-limit", "0.5", "--format", "json"}), 0.5 + 5);
  const nlohmann::json report = nlohmann::json::parse(run.console);
  EXPECT_EQ(report.at("time_limit_reached"), true);
  if (report.at("results").empty()) {
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_TRUE(run.errors.starts_with("compcalc: The time limit of 500 ms was reached before"))
        << run.errors;
  } else {
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_TRUE(run.errors.starts_with("compcalc: the time limit of 500 ms was reached; the results"))
        << run.errors;
    for (const nlohmann::json& result : report.at("results")) EXPECT_LE(result.at("worst_error"), 0.20);
  }
}

TEST(TimeLimit, ASearchCutBeforeItFoundAnythingSaysSo) {
  // No machine builds the 18 million networks of E48 with three parts within a millisecond.
  const ProgramRun run = runTimed(with(kRunsOn, {"--time-limit", "0.001"}), 5);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.errors,
            "compcalc: The time limit of 1 ms was reached before the search found any candidate; a longer "
            "--time-limit, fewer --parts or a narrower --range search further.\n");
  EXPECT_TRUE(run.console.ends_with("  time limit of 1 ms reached: nothing found by then\n\nNo result.\n"))
      << run.console;
}

// A board's requirements of one parts set share its builds, which take a good part of the limit,
// while each listing of a requirement, numbering those builds' part values, takes a tenth of a
// second: no machine lists the 300 within the limit. The listings that start past it list
// nothing; numbering each all the same took the run 9 s past its limit of 1 s.
TEST(TimeLimit, ABoardOfManyRequirementsEndsSoonAfterItsLimit) {
  std::string board;
  for (int i = 0; i < 300; ++i)
    board += "r" + std::to_string(i) + ": divider --vin 12 --vout " + std::to_string(1 + i * 0.01) +
             " --accuracy 2%\n";
  const ProgramRun run =
      runTimed({"bom", "-", "--series", "E96", "--parts", "3", "--range", "1k..30k", "--time-limit", "1"},
               1 + 5, board);
  // Whether the limit itself or a share of it ran out first depends on the machine's pace; either
  // way the board is cut by the limit of 1 s.
  EXPECT_TRUE(run.errors.starts_with("compcalc: (standard input): the time limit of 1 s was reached") ||
              run.errors.find("its share of the time limit of 1 s") != std::string::npos)
      << run.errors;
}

TEST(TimeLimit, AWholeSearchIsNotMarked) {
  const Arguments divider = {"divider", "--vin", "12", "--vout", "3.3", "--time-limit", "60"};
  const ProgramRun json = runCompcalc(with(divider, {"--format", "json"}));
  EXPECT_EQ(json.exitStatus, 0);
  EXPECT_EQ(json.errors, "");
  EXPECT_EQ(nlohmann::json::parse(json.console).at("time_limit_reached"), false);
  const ProgramRun csv = runCompcalc(with(divider, {"--format", "csv"}));
  EXPECT_EQ(csv.console.find("time_limit_reached"), std::string::npos);
  EXPECT_EQ(runCompcalc(divider).console.find("time limit"), std::string::npos);
}

TEST(TimeLimit, TheLimitIsCheckedAndBelongsToSearchesAlone) {
  const struct {
    Arguments arguments;
    std::string input;
    std::string error;
  } cases[] = {
      {{"value", "4k7", "--time-limit", "0"}, "", "compcalc: --time-limit: \"0\" is not above 0 s\n"},
      {{"timing", "--frequency", "1k", "--duty", "50%", "--time-limit", "3601"},
       "",
       "compcalc: --time-limit: \"3601\" is more than 3600 s\n"},
      // The board has one limit for all its requirements.
      {{"bom", "-"},
       "a: divider --ratio 0.5 --accuracy 1% --time-limit 1\n",
       "compcalc: (standard input):1: --time-limit is not an option of a board line\n"},
  };
  for (const auto& c : cases) {
    const ProgramRun run = runCompcalc(c.arguments, c.input);
    EXPECT_EQ(run.exitStatus, 2) << c.error;
    EXPECT_EQ(run.errors, c.error);
  }
  // A check searches nothing.
  EXPECT_EQ(
      runCompcalc({"check", "divider", "--vin", "5", "--upper", "1k", "--lower", "1k", "--time-limit", "1"})
          .exitStatus,
      2);
}

TEST(TimeLimit, LimitsNoPairCanMeetAreAnsweredBeforeAnySearch) {
  // Each took minutes of searching (and 1 GB for --total) before it was answered.
  const Arguments divider = {"divider", "--vin", "5", "--vout", "1", "--series", "E48", "--parts", "3"};
  const std::string parts = " Parts: resistors E48 10 Ω..1 MΩ ±1 %, up to ";
  const struct {
    Arguments arguments;
    std::string reason;
  } cases[] = {
      {with(divider, {"--total", "1n..100n"}),
       "No pair meets --total 1 nΩ..100 nΩ: upper plus lower of these parts is from 6.667 Ω to 6 MΩ."},
      {with(divider, {"--rout-max", "1"}),
       "No pair meets --rout-max 1 Ω: the smallest networks of these parts in parallel make 1.667 Ω."},
      {{"regulator", "--vref", "1.25", "--vout", "5", "--iadj", "0.5", "--circuit", "feedback", "--series",
        "E48"},
       "No pair meets --power 125 mW: Iadj 500 mA alone dissipates at least 625 mW in a part of the smallest "
       "top network of these parts."},
      // A three-terminal regulator's Iadj runs through its bottom network.
      {{"regulator", "--vref", "1.25", "--vout", "5", "--iadj", "0.5", "--series", "E48", "--top-current-min",
        "none"},
       "No pair meets --power 125 mW: Iadj 500 mA alone dissipates at least 625 mW in a part of the smallest "
       "bottom network of these parts."},
      {{"regulator", "--vref", "1.25", "--vout", "5", "--circuit", "three-terminal", "--series", "E48",
        "--parts", "3", "--top-current-min", "1"},
       "No pair meets --top-current-min 1 A: the smallest top network of these parts, 3.333 Ω, carries "
       "371.3 mA at worst case."},
  };
  for (const auto& c : cases) {
    const ProgramRun run = runCompcalc(with(c.arguments, {"--time-limit", "3600"}));
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_TRUE(run.errors.starts_with("compcalc: nothing meets the requirements. " + c.reason + parts))
        << run.errors;
  }
}

}  // namespace
}  // namespace compcalc
