// What `compcalc bom` claims of a board, against what the run did: a proof or a lower bound only
// where they hold, and the integer program only ever improving on the value-set search.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "program_run.hpp"

namespace compcalc {
namespace {

using rc::testing::ProgramRun;
using rc::testing::runCompcalc;

// 50 one-part E12 dividers at 10 %: a level of five values is estimated far past the search's work
// limit, which once sent the board to GLPK alone (8 values at any limit); the search proves five.
std::string fiftyDividers() {
  const std::vector<double> ratios{0.910, 0.903, 0.101, 0.126, 0.802, 0.712, 0.653, 0.327, 0.595, 0.596,
                                   0.573, 0.193, 0.438, 0.404, 0.701, 0.945, 0.904, 0.540, 0.450, 0.291,
                                   0.082, 0.075, 0.468, 0.337, 0.392, 0.853, 0.523, 0.554, 0.263, 0.071,
                                   0.343, 0.173, 0.509, 0.949, 0.657, 0.214, 0.854, 0.767, 0.711, 0.866,
                                   0.737, 0.761, 0.368, 0.933, 0.916, 0.195, 0.729, 0.694, 0.465, 0.527};
  std::string text;
  for (std::size_t i = 0; i < ratios.size(); ++i)
    text += "d" + std::to_string(i) + ": divider --ratio " + std::to_string(ratios[i]) + " --accuracy 10%\n";
  return text;
}

TEST(BomProof, TheIntegerProgramNeverEndsWorseThanTheSearch) {
  // A limit this machine never reaches (the search proves it in seconds): the run ends proven.
  const ProgramRun run =
      runCompcalc({"bom", "-", "--series", "E12", "--parts", "1", "--time-limit", "600", "--format", "json"},
                  fiftyDividers());
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  const nlohmann::json answer = nlohmann::json::parse(run.console);
  EXPECT_EQ(answer.at("values"), 5);
  EXPECT_EQ(answer.at("lower_bound"), 5);
  EXPECT_EQ(answer.at("optimal"), true);
  EXPECT_EQ(run.errors, "");
}

// Eight requirements of a small mixed-signal board: E24 with two parts proves four values, and
// the bias divider alone has 221,000 passing candidates.
const std::string kMixedBoard =
    "fb5: regulator --vref 1.25 --vout 5 --accuracy 2%\n"
    "fb3: regulator --vref 0.8 --vout 3.3 --accuracy 2%\n"
    "s12: divider --vin 12 --vout 3.3 --accuracy 2%\n"
    "s24: divider --vin 24 --vout 2.5 --accuracy 2%\n"
    "bias: divider --ratio 0.5 --accuracy 1.5%\n"
    "vbat: divider --vin 4.2 --vout 1.8 --accuracy 2%\n"
    "ref: divider --vin 5 --vout 1.2 --accuracy 2%\n"
    "osc: timing --frequency 1k --duty 50% --accuracy 8%\n";

nlohmann::json mixedBoard(const std::vector<std::string>& options) {
  std::vector<std::string> arguments{"bom", "-", "--series", "E24", "--parts", "2", "--format", "json"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  const ProgramRun run = runCompcalc(arguments, kMixedBoard);
  EXPECT_EQ(run.exitStatus, 0) << run.errors;
  return nlohmann::json::parse(run.console);
}

TEST(BomProof, UnderACandidateLimitTheLowerBoundHoldsForEveryCandidate) {
  const nlohmann::json proven = mixedBoard({});
  ASSERT_EQ(proven.at("optimal"), true);
  ASSERT_EQ(proven.at("values"), 4);
  for (const char* limit : {"1", "1000"}) {
    const nlohmann::json limited = mixedBoard({"--candidates", limit});
    EXPECT_EQ(limited.at("optimal"), false) << limit;
    EXPECT_LE(limited.at("lower_bound"), proven.at("values")) << limit;
    EXPECT_GE(limited.at("lower_bound"), 2) << limit;  // a regulator needs two values alone
    EXPECT_GE(limited.at("values"), proven.at("values")) << limit;
  }
}

TEST(BomProof, ALargeCandidateLimitKeepsTheBestAndTheSameForAnyThreads) {
  // 90,000 of the bias divider's candidates hold the proven board's; they were once matched pair by
  // pair against every listed choice, which the time cut, leaving a poor board. The limit is far
  // from the work of this board.
  const std::vector<std::string> options{"--candidates", "90000", "--time-limit", "600"};
  std::vector<std::string> oneThread = options, fourThreads = options;
  oneThread.insert(oneThread.end(), {"--threads", "1"});
  fourThreads.insert(fourThreads.end(), {"--threads", "4"});
  const nlohmann::json one = mixedBoard(oneThread);
  EXPECT_EQ(one.at("values"), 4);
  EXPECT_EQ(one, mixedBoard(fourThreads));
}

}  // namespace
}  // namespace compcalc
