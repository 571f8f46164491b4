// The subcommand parsers as a board file line calls them: the parts options handed down, and the
// line's own overriding them option by option.
#include "compcalc/cli/job.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace compcalc {
namespace {

InheritedOptions boardOptions() {
  InheritedOptions inherited;
  inherited.resistors.series = "E96";
  inherited.resistors.range = ValueRange{100, 100e3};
  inherited.resistors.maxParts = 1;
  inherited.capacitors.tolerance = 0.1;
  inherited.prefer = readPreferredValues("4k7,100n");
  return inherited;
}

TEST(Job, LinesInheritTheBoardsPartsOptionsAndOverrideThemOneByOne) {
  const struct {
    std::vector<std::string> line;
    nlohmann::json resistors;  // as the request echoes them
  } cases[] = {
      {{"--vin", "12", "--vout", "3.3"},
       {{"series", "E96"}, {"range", {100.0, 100e3}}, {"parts", 1}, {"tolerance", 0.01}}},
      {{"--vin", "12", "--vout", "3.3", "--parts", "2", "--tolerance", "0.5%"},
       {{"series", "E96"}, {"range", {100.0, 100e3}}, {"parts", 2}, {"tolerance", 0.005}}},
      // A series of the line keeps the board's range; own values replace series and range.
      {{"--vin", "12", "--vout", "3.3", "--series", "E12"},
       {{"series", "E12"}, {"range", {100.0, 100e3}}, {"parts", 1}, {"tolerance", 0.01}}},
      {{"--vin", "12", "--vout", "3.3", "--values", "1k,2k2"},
       {{"values", {1000.0, 2200.0}}, {"parts", 1}, {"tolerance", 0.01}}},
  };
  for (const auto& c : cases) {
    const Job job = parseDividerJob(c.line, boardOptions());
    const nlohmann::json request = nlohmann::json::parse(job.report.request);
    EXPECT_EQ(request["resistors"], c.resistors) << job.report.request;
    EXPECT_EQ(request["prefer"], (std::vector<double>{100e-9, 4700})) << job.report.request;
  }
  const Job timing =
      parseTimingJob({"--frequency", "1k", "--duty", "0.5", "--prefer", "10k"}, boardOptions());
  const nlohmann::json request = nlohmann::json::parse(timing.report.request);
  EXPECT_EQ(request["capacitors"]["tolerance"], 0.1);
  EXPECT_EQ(request["prefer"], std::vector<double>{10e3});  // the line's own list wins
}

TEST(Job, ParsersThrowUsageErrorsAndHelp) {
  try {
    parseRegulatorJob({"--vref", "1.25", "--vout", "5V5V"}, {});
    FAIL();
  } catch (const UsageError& error) {
    EXPECT_EQ(error.message, "--vout: \"5V5V\" is not a voltage");
  }
  EXPECT_THROW(parseTimingJob({"--frequency", "1k"}, {}), UsageError);  // no duty
  EXPECT_THROW(parseValueJob({"--help"}, {}), HelpRequest);
  // The search of a parsed job returns every passing candidate when asked for all.
  const Job job = parseDividerJob({"--ratio", "0.5", "--values", "1k,2k,4k", "--accuracy", "1.5%"}, {});
  const SearchOutcome all = job.search(std::nullopt, deadlineAfter(Deadline::Clock::now(), kMaxTimeLimit));
  EXPECT_GT(all.results.size(), 10u);
  for (const Result& result : all.results) EXPECT_LE(result.worstError, 0.015);
}

}  // namespace
}  // namespace compcalc
