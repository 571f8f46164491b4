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

// 50 one-part E12 dividers at 10 %: a level of six values is estimated far past the search's work
// limit, which once sent the board to GLPK alone (8 to 13 values); the search proves six.
std::string fiftyDividers() {
  const std::vector<double> ratios{0.171, 0.813, 0.737, 0.280, 0.496, 0.455, 0.636, 0.760, 0.134, 0.076,
                                   0.802, 0.439, 0.736, 0.052, 0.451, 0.699, 0.256, 0.901, 0.861, 0.078,
                                   0.073, 0.537, 0.895, 0.393, 0.245, 0.430, 0.076, 0.250, 0.444, 0.496,
                                   0.260, 0.258, 0.247, 0.464, 0.311, 0.069, 0.804, 0.551, 0.628, 0.217,
                                   0.943, 0.824, 0.159, 0.349, 0.699, 0.690, 0.893, 0.430, 0.797, 0.653};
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
  EXPECT_EQ(answer.at("values"), 6);
  EXPECT_EQ(answer.at("lower_bound"), 6);
  EXPECT_EQ(answer.at("optimal"), true);
  EXPECT_EQ(run.errors, "");
}

}  // namespace
}  // namespace compcalc
