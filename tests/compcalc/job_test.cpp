// The subcommand parsers as a board file line calls them: the parts options handed down, and the
// line's own overriding them option by option.
#include "compcalc/cli/job.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

namespace compcalc {
namespace {

// Feeds argument lists to the divider, timing, regulator and value parsers and checks the Job or
// the exception that comes back. A parsed Job carries its request as JSON text, its output format
// and a search callable, so the tests read the echoed request, call the search directly, or swap
// it and print through runJob. boardOptions supplies the inherited defaults for the first test;
// the others start from empty ones.
InheritedOptions boardOptions() {
  InheritedOptions inherited;
  inherited.resistors.series = "E96";
  inherited.resistors.range = ValueRange{100, 100e3};
  inherited.resistors.maxParts = 1;
  inherited.capacitors.tolerance = 0.1;
  // Written larger value first, while the echo is expected as 100n, then 4700: the order checked
  // is ascending, not as typed.
  inherited.prefer = readPreferredValues("4k7,100n");
  return inherited;
}

TEST(Job, LinesInheritTheBoardsPartsOptionsAndOverrideThemOneByOne) {
  // No resistor tolerance is inherited, so the 0.01 expected below is the parser's default; the
  // board's 0.1 belongs to capacitors and must not leak in.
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
    // Each case gets freshly built board options, so an override in one line cannot carry into the
    // next.
    const Job job = parseDividerJob(c.line, boardOptions());
    const nlohmann::json request = nlohmann::json::parse(job.report.request);
    // Whole objects are compared, so a leftover "series" or "range" beside "values" fails too.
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
    // The refused text is quoted as typed, after the option's name and without the program's
    // prefix.
    parseRegulatorJob({"--vref", "1.25", "--vout", "5V5V"}, {});
    FAIL();
  } catch (const UsageError& error) {
    EXPECT_EQ(error.message, "--vout: \"5V5V\" is not a voltage");
  }
  EXPECT_THROW(parseTimingJob({"--frequency", "1k"}, {}), UsageError);  // no duty
  EXPECT_THROW(parseValueJob({"--help"}, {}), HelpRequest);
  // The search of a parsed job returns every passing candidate when asked for all.
  const Job job = parseDividerJob({"--ratio", "0.5", "--values", "1k,2k,4k", "--accuracy", "1.5%"}, {});
  // The longest permitted limit keeps the deadline from cutting this search short.
  const SearchOutcome all = job.search(std::nullopt, deadlineAfter(Deadline::Clock::now(), kMaxTimeLimit));
  EXPECT_GT(all.results.size(), 10u);
  // 0.015 is the 1.5% of --accuracy as a fraction.
  for (const Result& result : all.results) EXPECT_LE(result.worstError, 0.015);
}

// A search that the deadline cut: the job's printed report and messages, in every format, with
// the results it found and with none.
TEST(Job, ACutSearchIsMarkedInEveryFormatAndOnStandardError) {
  Job job = parseDividerJob({"--vin", "12", "--vout", "3.3", "--time-limit", "0.25"}, {});
  // One real result is found under a generous limit and reused by the stubbed searches below.
  const SearchOutcome found = job.search(1, deadlineAfter(Deadline::Clock::now(), kMaxTimeLimit));
  ASSERT_EQ(found.results.size(), 1u);
  const auto run = [&](bool withResults, OutputFormat format, int status, const std::string& told) {
    Job cut = job;
    cut.output.format = format;
    // The stub ignores its deadline and sets the flag itself, so the test doesn't depend on how
    // fast the machine is. The limit in the messages still comes from the parsed 0.25 s, printed
    // as 250 ms.
    cut.search = [&](std::optional<std::size_t>, const Deadline&) {
      SearchOutcome outcome;
      if (withResults) outcome.results = found.results;
      outcome.timeLimitReached = true;
      return outcome;
    };
    std::ostringstream out, err;
    EXPECT_EQ(runJob(cut, out, err), status);
    // Standard error is compared whole, so an extra or repeated message fails.
    EXPECT_EQ(err.str(), told);
    return out.str();
  };
  const std::string best =
      "compcalc: the time limit of 250 ms was reached; the results are the best found by then, not proven "
      "the best (a longer --time-limit searches further)\n";
  // Kept without prefix and newline, unlike the text above, because the JSON "shortfall" must hold
  // the bare sentence.
  const std::string none =
      "The time limit of 250 ms was reached before the search found any candidate; a longer --time-limit, "
      "fewer --parts or a narrower --range search further.";
  // Matching through "upper" pins the note directly above the table's heading, one blank line
  // between.
  EXPECT_NE(
      run(true, OutputFormat::table, 0, best)
          .find("\n  time limit of 250 ms reached: the best found by then, not proven the best\n\nupper"),
      std::string::npos);
  // In CSV the mark is a block of its own after a blank line, at the very end.
  EXPECT_TRUE(run(true, OutputFormat::csv, 0, best).ends_with("\n\ntime_limit_reached,true\n"));
  const nlohmann::json json = nlohmann::json::parse(run(true, OutputFormat::json, 0, best));
  EXPECT_EQ(json.at("time_limit_reached"), true);
  EXPECT_EQ(json.at("results").size(), 1u);
  // With nothing found the exit status is 1 rather than 0.
  EXPECT_TRUE(run(false, OutputFormat::table, 1, "compcalc: " + none + "\n")
                  .ends_with("  time limit of 250 ms reached: nothing found by then\n\nNo result.\n"));
  const nlohmann::json empty =
      nlohmann::json::parse(run(false, OutputFormat::json, 1, "compcalc: " + none + "\n"));
  EXPECT_EQ(empty.at("time_limit_reached"), true);
  EXPECT_EQ(empty.at("shortfall"), none);
}

}  // namespace
}  // namespace compcalc
