// The real `compcalc bom` on small boards whose optimum the test works out itself, by trying every
// subset of the stock.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "compcalc/bom/board_file.hpp"
#include "compcalc/bom/command.hpp"
#include "compcalc/cli/time_limit.hpp"
#include "program_run.hpp"

namespace compcalc {
namespace {

using rc::testing::expectGolden;
using rc::testing::ProgramRun;
using rc::testing::runCompcalc;
using Arguments = std::vector<std::string>;

// One decade of E12, one part per network, 1 % parts: every candidate is one resistor over another.
const std::vector<double> kStock{1000, 1200, 1500, 1800, 2200, 2700, 3300, 3900, 4700, 5600, 6800, 8200};
const std::string kStockText = "1k,1k2,1k5,1k8,2k2,2k7,3k3,3k9,4k7,5k6,6k8,8k2";
constexpr double kTolerance = 0.01;
constexpr double kAccuracy = 0.03;

// Each requirement's best pair alone uses 7 values; 1k5, 3k3, 3k9 and 4k7 serve all four.
const std::vector<double> kRatios{0.756, 0.75, 0.697, 0.466};
const std::string kBoard =
    "# four unloaded dividers\n"
    "a: divider --ratio 0.756 --accuracy 3%\n"
    "b: divider --ratio 0.75 --accuracy 3%\n"
    "\n"
    "c: divider --ratio 0.697 --accuracy 3%   # the odd one\n"
    "d: divider --ratio 0.466 --accuracy 3%\n";

Arguments bomArguments(Arguments extra) {
  Arguments arguments{"bom", "-", "--values", kStockText, "--parts", "1"};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  return arguments;
}

// The worst case of upper over lower with both resistors at the ends of their tolerance.
double worstError(double upper, double lower, double ratio) {
  const double low = lower * (1 - kTolerance) / (upper * (1 + kTolerance) + lower * (1 - kTolerance));
  const double high = lower * (1 + kTolerance) / (upper * (1 - kTolerance) + lower * (1 + kTolerance));
  return std::max(std::fabs(low - ratio), std::fabs(high - ratio)) / ratio;
}

struct BoardOptimum {
  int values = 0;       // distinct values outside the preferred ones
  double errorSum = 0;  // of the best pairs those values allow
  int valuesAlone = 0;  // distinct values of every requirement's own best pair
};

// Every subset of the stock, smallest first; a subset serves when each ratio has a passing pair in
// it (preferred values come free), and the optimum is the first size that serves, with the smallest
// error sum of that size.
BoardOptimum exhaustiveOptimum(const std::set<double>& preferred) {
  BoardOptimum optimum{static_cast<int>(kStock.size()) + 1, 0, 0};
  std::set<double> alone;
  for (const double ratio : kRatios) {
    double best = kAccuracy;
    std::pair<double, double> bestPair{0, 0};
    for (const double upper : kStock) {
      for (const double lower : kStock) {
        if (worstError(upper, lower, ratio) < best)
          best = worstError(upper, lower, ratio), bestPair = {upper, lower};
      }
    }
    alone.insert({bestPair.first, bestPair.second});
  }
  optimum.valuesAlone = static_cast<int>(alone.size());
  for (std::uint32_t mask = 0; mask < (1U << kStock.size()); ++mask) {
    std::set<double> available = preferred;
    int cost = 0;
    for (std::size_t i = 0; i < kStock.size(); ++i) {
      if (!((mask >> i) & 1U)) continue;
      available.insert(kStock[i]);
      cost += !preferred.contains(kStock[i]);
    }
    if (cost > optimum.values) continue;
    double errorSum = 0;
    bool serves = true;
    for (const double ratio : kRatios) {
      double best = 2;
      for (const double upper : available) {
        for (const double lower : available) best = std::min(best, worstError(upper, lower, ratio));
      }
      serves = serves && best <= kAccuracy;
      errorSum += best;
    }
    if (serves && (cost < optimum.values || errorSum < optimum.errorSum)) {
      optimum.values = cost;
      optimum.errorSum = errorSum;
    }
  }
  return optimum;
}

nlohmann::json runJson(const Arguments& arguments, const std::string& input) {
  const ProgramRun run = runCompcalc(arguments, input);
  EXPECT_EQ(run.exitStatus, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  return nlohmann::json::parse(run.console);
}

// Checks that a board of dividers of one or two parts a network is served: a result per ratio in
// the file's order, each network's parts making its value, each within `accuracy` by the worst case
// worked out here, and a bill of materials that bills every part.
void expectValidBoard(const nlohmann::json& answer, const std::vector<double>& ratios, double accuracy) {
  int billedParts = 0;
  std::set<double> billed;
  for (const nlohmann::json& line : answer.at("bom")) {
    EXPECT_EQ(line.at("kind"), "resistor");
    billed.insert(line.at("value").get<double>());
    billedParts += line.at("count").get<int>();
  }
  int usedParts = 0;
  ASSERT_EQ(answer.at("requirements").size(), ratios.size());
  for (std::size_t i = 0; i < ratios.size(); ++i) {
    const nlohmann::json& result = answer.at("requirements")[i].at("result");
    double values[2];
    for (int n = 0; n < 2; ++n) {
      const nlohmann::json& network = result.at(n == 0 ? "upper" : "lower");
      const std::vector<double> parts = network.at("parts");
      ASSERT_LE(parts.size(), 2U);
      values[n] = parts.size() == 1 ? parts[0]
                  : network.at("text").get<std::string>().find("||") != std::string::npos
                      ? parts[0] * parts[1] / (parts[0] + parts[1])
                      : parts[0] + parts[1];
      EXPECT_NEAR(values[n], network.at("value").get<double>(), 1e-9 * values[n]);
      for (const double part : parts) EXPECT_TRUE(billed.contains(part)) << part;
      usedParts += static_cast<int>(parts.size());
    }
    EXPECT_LE(worstError(values[0], values[1], ratios[i]), accuracy * (1 + 1e-9)) << i;
  }
  EXPECT_EQ(billedParts, usedParts);
}

// Checks a board answer against the exhaustive optimum: a valid board with the fewest distinct
// values outside `preferred` and the smallest error sum.
void expectOptimum(const nlohmann::json& answer, const std::set<double>& preferred) {
  expectValidBoard(answer, kRatios, kAccuracy);
  const BoardOptimum optimum = exhaustiveOptimum(preferred);
  int valuesOutside = 0;
  for (const nlohmann::json& line : answer.at("bom"))
    valuesOutside += !preferred.contains(line.at("value").get<double>());
  EXPECT_EQ(valuesOutside, optimum.values);
  double errorSum = 0;
  for (const nlohmann::json& requirement : answer.at("requirements"))
    errorSum += requirement.at("result").at("worst_error").get<double>();
  EXPECT_NEAR(errorSum, optimum.errorSum, 1e-12);
}

TEST(BomEndToEnd, FindsTheOptimumThatTheSubsetSearchFinds) {
  ASSERT_GE(exhaustiveOptimum({}).valuesAlone, 5);
  ASSERT_LT(exhaustiveOptimum({}).values, exhaustiveOptimum({}).valuesAlone);
  const nlohmann::json answer = runJson(bomArguments({"--format", "json"}), kBoard);
  EXPECT_EQ(answer.at("optimal"), true);
  EXPECT_EQ(answer.at("time_limit_reached"), false);
  expectOptimum(answer, {});
  const std::vector<std::string> names{"a", "b", "c", "d"};
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(answer.at("requirements")[i].at("name"), names[i]);
}

TEST(BomEndToEnd, PreferredValuesCostNothing) {
  // With 2k2 and 6k8 already on the board the optimum changes, and neither counts.
  const std::set<double> preferred{2200, 6800};
  ASSERT_NE(exhaustiveOptimum(preferred).errorSum, exhaustiveOptimum({}).errorSum);
  expectOptimum(runJson(bomArguments({"--format", "json", "--prefer", "2k2,6k8"}), kBoard), preferred);
}

TEST(BomEndToEnd, ABillOfMaterialsInCsvGivesThePreferredValues) {
  // The same two values as an EDA tool's export, among parts of other kinds.
  const std::filesystem::path csv = rc::testing::scratchFolder() / "board.csv";
  std::ofstream(csv)
      << "\"Reference\",\"Value\",\"Footprint\"\n\"R1,R4\",\"2k2\",\"R_0603\"\n"
         "\"U1\",\"LM358\",\"SOIC-8\"\n\"R7\",\"6.8k\",\"R_0603\"\n\"C1\",\"100n\",\"C_0603\"\n";
  expectOptimum(runJson(bomArguments({"--format", "json", "--prefer", "@" + csv.string()}), kBoard),
                {2200, 6800});
}

TEST(BomEndToEnd, AlternativesAreOtherValueSetsOfTheFewestValues) {
  const nlohmann::json answer = runJson(bomArguments({"--format", "json", "--alternatives", "3"}), kBoard);
  ASSERT_GE(answer.at("alternatives").size(), 1U);
  ASSERT_LE(answer.at("alternatives").size(), 2U);
  std::set<std::set<double>> sets;
  const auto valueSet = [](const nlohmann::json& board) {
    std::set<double> values;
    for (const nlohmann::json& line : board.at("bom")) values.insert(line.at("value").get<double>());
    return values;
  };
  sets.insert(valueSet(answer));
  for (const nlohmann::json& alternative : answer.at("alternatives")) {
    expectValidBoard(alternative, kRatios, kAccuracy);
    EXPECT_EQ(alternative.at("bom").size(), answer.at("bom").size());
    EXPECT_TRUE(sets.insert(valueSet(alternative)).second) << "a value set twice";
  }
}

TEST(BomEndToEnd, CandidateLimitCutsTheSearchAndSaysSo) {
  // With one candidate each, each requirement keeps its own best: 7 values, and not proven optimal.
  const nlohmann::json limited = runJson(bomArguments({"--format", "json", "--candidates", "1"}), kBoard);
  EXPECT_EQ(limited.at("optimal"), false);
  EXPECT_EQ(limited.at("time_limit_reached"), false);
  EXPECT_EQ(static_cast<int>(limited.at("bom").size()), exhaustiveOptimum({}).valuesAlone);
  // Requirement d has a single passing pair, so the limit of 1 cuts only a, b and c.
  const ProgramRun table = runCompcalc(bomArguments({"--candidates", "1"}), kBoard);
  EXPECT_NE(
      table.console.find("the fewest values over the best 1 candidates of a, b, c (not proven for all)\n"),
      std::string::npos)
      << table.console;
  // Seven candidates leave all of them to every requirement: the optimum again.
  const nlohmann::json enough = runJson(bomArguments({"--format", "json", "--candidates", "7"}), kBoard);
  EXPECT_EQ(enough.at("optimal"), true);
  expectOptimum(enough, {});
}

TEST(BomEndToEnd, TableAndCsvTranscripts) {
  for (const auto& [golden, format] :
       {std::pair{"bom_four_dividers.table", "table"}, {"bom_four_dividers.csv", "csv"}}) {
    const ProgramRun run = runCompcalc(bomArguments({"--format", format}), kBoard);
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    expectGolden(golden, run.console);
  }
}

TEST(BomEndToEnd, LinePartsOptionsOverrideTheBoardsOwn) {
  // The board stocks 1k5, 3k3 and 4k7; line b brings its own 1k and 3k, line t its capacitors.
  const std::string board =
      "a: divider --ratio 0.756 --accuracy 3%\n"
      "b: divider --ratio 0.75 --accuracy 3% --values 1k,3k\n"
      "t: timing --frequency 1k --duty 50% --accuracy 10% --cap-values 100n,150n,220n\n";
  const nlohmann::json answer = runJson(
      {"bom", "-", "--values", "1k5,3k3,4k7", "--parts=1", "--format=json", "--cap-parts", "1"}, board);
  const auto partsOf = [&](std::size_t requirement, std::vector<std::string> roles) {
    std::set<double> parts;
    for (const std::string& role : roles) {
      for (const double part : answer.at("requirements")[requirement].at("result").at(role).at("parts")) {
        parts.insert(part);
      }
    }
    return parts;
  };
  EXPECT_EQ(partsOf(0, {"upper", "lower"}), (std::set<double>{1500, 4700}));
  EXPECT_EQ(partsOf(1, {"upper", "lower"}), (std::set<double>{1000, 3000}));
  for (const double part : partsOf(2, {"r1", "r0"}))
    EXPECT_TRUE(part == 1500 || part == 3300 || part == 4700);
  for (const double part : partsOf(2, {"c"})) EXPECT_TRUE(part == 100e-9 || part == 150e-9 || part == 220e-9);
  EXPECT_EQ(answer.at("bom").back().at("kind"), "capacitor");
}

TEST(BomEndToEnd, BadBoardsAndOptionsExitTwoAndComputeNothing) {
  const std::filesystem::path folder = rc::testing::scratchFolder();
  const std::string boardPath = (folder / "board.txt").string();
  std::ofstream(boardPath, std::ios::binary)
      << "a: divider --ratio 0.5 --accuracy 2%\n\nb: divider --vin 5x --vout 1 --accuracy 2%\n";
  std::string tooManyRequirements;
  for (std::size_t i = 0; i <= kMaxBoardRequirements; ++i)
    tooManyRequirements.append("r").append(std::to_string(i)).append(": divider --ratio 0.5 --accuracy 2%\n");
  const std::string tooManyBytes =
      "a: divider --ratio 0.5 --accuracy 2%\n" + std::string(kMaxBoardBytes, '#');
  const std::string aboveCandidates = std::to_string(kMaxCandidateLimit + 1);
  const std::string aboveTimeLimit = std::to_string(static_cast<int>(kMaxTimeLimit) + 1);
  const struct {
    Arguments arguments;
    std::string input;
    std::string message;
  } cases[] = {
      {{"bom", boardPath}, "", "compcalc: " + boardPath + ":3: --vin: \"5x\" is not a voltage\n"},
      {{"bom", "-"},
       "a: divider --ratio 0.5 --accuracy 2%\nb: divider --ratio 0.5\n",
       "compcalc: (standard input):2: b: --accuracy is required\n"},
      {{"bom", "-"},
       "a: divider --ratio 0.5 --accuracy 2% --top 3\n",
       "compcalc: (standard input):1: --top is not an option of a board line\n"},
      {{"bom", "-"},
       "a: divider --ratio 0.5 --accuracy 2% -h\n",
       "compcalc: (standard input):1: --help is not an option of a board line\n"},
      {{"bom", "-"},
       "a: divider --ratio 0.5 --accuracy 2% --output no/such/folder/a.txt\n",
       "compcalc: (standard input):1: --output is not an option of a board line\n"},
      {{"bom", "-"},
       "a: divider --ratio 0.5 --accuracy=2%\na divider --ratio 0.5 --accuracy 2%\n",
       "compcalc: (standard input):2: expected NAME: SUBCOMMAND OPTIONS...\n"},
      {{"bom", "-"},
       "a: value 4k7 --accuracy 1%\n",
       "compcalc: (standard input):1: \"value\" is not a requirement (divider, regulator or timing)\n"},
      {{"bom", "-"}, "# nothing\n", "compcalc: (standard input): no requirements\n"},
      {{"bom", (folder / "missing.txt").string()},
       "",
       "compcalc: " + (folder / "missing.txt").string() + ": No such file or directory\n"},
      {{"bom", folder.string()}, "", "compcalc: " + folder.string() + ": cannot be read: Is a directory\n"},
      {{"bom", "-"},
       tooManyRequirements,
       "compcalc: (standard input):" + std::to_string(kMaxBoardRequirements + 1) +
           ": a board holds at most " + std::to_string(kMaxBoardRequirements) + " requirements\n"},
      {{"bom", "-"},
       tooManyBytes,
       "compcalc: (standard input): a board file holds at most " + std::to_string(kMaxBoardBytes) +
           " bytes\n"},
      {{"bom", "-", "--candidates", "0"},
       "a: divider --ratio 0.5 --accuracy 2%\n",
       "compcalc: --candidates: \"0\" is not a count from 1\n"},
      {{"bom", "-", "--candidates", aboveCandidates},
       "a: divider --ratio 0.5 --accuracy 2%\n",
       "compcalc: --candidates: \"" + aboveCandidates + "\" is more than " +
           std::to_string(kMaxCandidateLimit) + "\n"},
      {{"bom", "-", "--time-limit", "0"}, "", "compcalc: --time-limit: \"0\" is not above 0 s\n"},
      {{"bom", "-", "--time-limit", "soon"}, "", "compcalc: --time-limit: \"soon\" is not a time\n"},
      {{"bom", "-", "--time-limit", aboveTimeLimit},
       "",
       "compcalc: --time-limit: \"" + aboveTimeLimit + "\" is more than " +
           std::to_string(static_cast<int>(kMaxTimeLimit)) + " s\n"},
  };
  for (const auto& c : cases) {
    const ProgramRun run = runCompcalc(c.arguments, c.input);
    EXPECT_EQ(run.exitStatus, 2) << c.message;
    EXPECT_EQ(run.errors, c.message);
    EXPECT_EQ(run.console, "");
  }
}

TEST(BomEndToEnd, RequirementsThatNothingMeetsExitOneNamingThem) {
  const ProgramRun run = runCompcalc(bomArguments({}),
                                     "a: divider --ratio 0.756 --accuracy 3%\n"
                                     "tight: divider --ratio 0.3 --accuracy 0.5%\n");
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.console, "");
  EXPECT_EQ(run.errors.rfind("compcalc: (standard input):2: tight: nothing meets the requirements. ", 0), 0U)
      << run.errors;
  EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1);
}

// The seconds of a message's "after N s" or "after N ms"; -1 without one.
double secondsAfter(const std::string& message) {
  const std::size_t at = message.find("after ");
  if (at == std::string::npos) return -1;
  std::size_t length = 0;
  const double number = std::stod(message.substr(at + 6), &length);
  const std::string unit = message.substr(at + 6 + length, 3);
  return unit == " ms" ? number * 1e-3 : unit.rfind(" s", 0) == 0 ? number : -1;
}

// expectTimeTold - the message of a board the time stopped, as the run went: the limit of
// `limitText` (`limit` seconds) reached after at least that, or one of its shares run out before
// it and `why` nothing took the rest.
void expectTimeTold(const ProgramRun& run, const nlohmann::json& answer, const std::string& limitText,
                    double limit, const std::string& why) {
  const std::string found = "not proven the fewest values (at least " + answer.at("lower_bound").dump() +
                            " values; found " + answer.at("values").dump() + ")\n";
  const double after = secondsAfter(run.errors);
  if (answer.at("time_limit_reached") == true) {
    EXPECT_EQ(run.errors.rfind(
                  "compcalc: (standard input): the time limit of " + limitText + " was reached after ", 0),
              0U)
        << run.errors;
    EXPECT_GE(after, limit) << run.errors;
  } else {
    EXPECT_NE(run.errors.find("share of the time limit of " + limitText + " after "), std::string::npos)
        << run.errors;
    EXPECT_NE(run.errors.find(why), std::string::npos) << run.errors;
    EXPECT_GT(after, 0) << run.errors;
    EXPECT_LT(after, limit) << run.errors;
  }
  EXPECT_EQ(run.errors.size() - run.errors.rfind(found), found.size()) << run.errors;
  EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
  EXPECT_EQ(answer.at("optimal"), false);
}

TEST(BomEndToEnd, FiftyRandomRatiosEndWithinTheTimeLimitWithAValidBoard) {
  // Without a limit such a board runs for minutes; with one the best board found is printed.
  std::mt19937 random(20261225);
  std::vector<double> ratios;
  std::string board;
  for (int i = 0; i < 50; ++i) {
    const int tenThousandths = std::uniform_int_distribution<int>(500, 9500)(random);
    ratios.push_back(tenThousandths / 1e4);
    board.append("r").append(std::to_string(i)).append(": divider --ratio ");
    board.append(std::to_string(tenThousandths)).append("e-4 --accuracy 10%\n");
  }
  const auto began = std::chrono::steady_clock::now();
  const ProgramRun run = runCompcalc({"bom", "-", "--series", "E12", "--parts", "1", "--tolerance", "1%",
                                      "--time-limit", "2", "--format", "json"},
                                     board);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
  // Without the limit this board takes minutes (after 20 s its bound is still 5 values against 13
  // found). What runs after the deadline, GLPK's last look at its clock and a report of 50 lines,
  // takes milliseconds, as does the start: a margin of twice the limit fails only a run that
  // overlooks it, however loaded or instrumented the build.
  EXPECT_LT(took.count(), 6.0);
  EXPECT_EQ(run.exitStatus, 0) << run.errors;
  const nlohmann::json answer = nlohmann::json::parse(run.console);
  expectTimeTold(run, answer, "2 s", 2, "the value-set search and the integer program ran out");
  EXPECT_GE(answer.at("lower_bound").get<int>(), 1);
  EXPECT_LT(answer.at("lower_bound").get<int>(), answer.at("values").get<int>());
  EXPECT_EQ(answer.at("values").get<int>(), static_cast<int>(answer.at("bom").size()));
  expectValidBoard(answer, ratios, 0.10);
  for (std::size_t i = 0; i < ratios.size(); ++i)
    EXPECT_EQ(answer.at("requirements")[i].at("name"), std::string("r").append(std::to_string(i)));
}

TEST(BomEndToEnd, ABoardTooLargeToListInTimeEndsWithABoardOfWhatWasListed) {
  // E192 with two parts per network and a 30 % window: some 10^11 passing pairs, hundreds of times
  // the 3·10^8 of E96 at 2 % that one thread here lists in full within the 1.8 s the listings get,
  // so that no machine lists them in time. Each requirement's own best takes milliseconds, far
  // inside the 3 s; one thread bounds the memory of what is listed.
  const std::vector<double> ratios{0.3, 0.6};
  const ProgramRun run =
      runCompcalc({"bom", "-", "--series", "E192", "--parts", "2", "--time-limit", "3", "--threads", "1",
                   "--format", "json"},
                  "r0: divider --ratio 0.3 --accuracy 30%\nr1: divider --ratio 0.6 --accuracy 30%\n");
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  const nlohmann::json answer = nlohmann::json::parse(run.console);
  expectTimeTold(run, answer, "3 s", 3, "the listing of every candidate ran out");
  EXPECT_LE(answer.at("lower_bound").get<int>(), answer.at("values").get<int>());
  expectValidBoard(answer, ratios, 0.30);
}

TEST(BomEndToEnd, ABoardWithTimersEndsBeforeItsLimitSayingWhy) {
  // Timers are checked against value sets, which the integer program does not take: once the
  // search's share of the limit has run out the board ends unproven, before the limit. Twenty
  // dividers and six timers of E24 keep the search busy for far more than the second it gets.
  std::string board;
  for (int i = 0; i < 20; ++i)
    board +=
        "d" + std::to_string(i) + ": divider --ratio " + std::to_string(0.1 + 0.04 * i) + " --accuracy 2%\n";
  for (int i = 0; i < 6; ++i)
    board += "t" + std::to_string(i) + ": timing --high " + std::to_string(1 + 1.3 * i) + "m --low " +
             std::to_string(8.5 - 1.2 * i) + "m --accuracy 8%\n";
  const ProgramRun run =
      runCompcalc({"bom", "-", "--series", "E24", "--time-limit", "2", "--format", "json"}, board);
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  const nlohmann::json answer = nlohmann::json::parse(run.console);
  // A loaded machine may cut the listings first, or pass the limit itself; either is told as such.
  const bool listingsCut = run.errors.find("the listing of every candidate ran out") != std::string::npos;
  expectTimeTold(run, answer, "2 s", 2,
                 listingsCut ? "the listing of every candidate ran out"
                             : "the value-set search ran out of its share of the time limit of 2 s after ");
  EXPECT_TRUE(answer.at("time_limit_reached") == true || listingsCut ||
              run.errors.find(", and the integer program is given no timer") != std::string::npos)
      << run.errors;
}

TEST(BomEndToEnd, TheTimeLimitBeforeEveryRequirementHasItsCandidatesFindsNoBoard) {
  const std::string board =
      "a: divider --ratio 0.3 --accuracy 2%\nb: divider --ratio 0.4 --accuracy 2%\nc: divider --ratio 0.6 "
      "--accuracy 2%\n";
  const ProgramRun run = runCompcalc(
      {"bom", "-", "--series", "E48", "--parts", "3", "--threads", "1", "--time-limit", "1m"}, board);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.console, "");
  // The first search builds E48's 19 million networks of up to three parts on one thread, hundreds
  // of times the millisecond on any machine; whether it began depends on the start.
  const auto message = [](int left) {
    return "compcalc: (standard input): the time limit of 1 ms was reached with " + std::to_string(left) +
           " of 3 requirements still to search; no board was found\n";
  };
  EXPECT_TRUE(run.errors == message(2) || run.errors == message(3)) << run.errors;
}

// The records of an RFC 4180 text, lines ending in LF: a field in double quotes may hold commas,
// line ends and doubled quotes. It refuses what a strict reader would, a stray quote or CR.
std::vector<std::vector<std::string>> readCsv(const std::string& text) {
  std::vector<std::vector<std::string>> records(1, std::vector<std::string>(1));
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    std::string& field = records.back().back();
    if (quoted) {
      if (c != '"') {
        field += c;
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else {
        quoted = false;
        EXPECT_TRUE(i + 1 == text.size() || text[i + 1] == ',' || text[i + 1] == '\n')
            << "text after a quote";
      }
    } else if (c == '"') {
      EXPECT_TRUE(field.empty()) << "a quote inside a field";
      quoted = true;
    } else if (c == ',') {
      records.back().emplace_back();
    } else if (c == '\n') {
      records.emplace_back(1);
    } else {
      EXPECT_NE(c, '\r') << "a CR outside quotes";
      field += c;
    }
  }
  EXPECT_FALSE(quoted);
  EXPECT_EQ(records.back(), std::vector<std::string>{""}) << "the text ends in a line end";
  records.pop_back();
  return records;
}

TEST(BomEndToEnd, CsvQuotesHostileNamesAndKeepsThemFromBeingFormulas) {
  // Names as the board writes them, and the first field of their row as a spreadsheet reads it.
  const std::pair<std::string, std::string> names[] = {
      {"\"a,b\"", "a,b"},
      {"'say \"hi\"'", "say \"hi\""},
      {"'=HYPERLINK(\"x\")'", "'=HYPERLINK(\"x\")"},
      {"+1", "'+1"},
      {"-2", "'-2"},
      {"@cmd", "'@cmd"},
      {"\"cr\rhere\"", "cr\rhere"},
  };
  std::string board;
  for (std::size_t i = 0; i < std::size(names); ++i)
    board += names[i].first + ": divider --ratio " + std::to_string(kRatios[i % kRatios.size()]) +
             " --accuracy 3%\n";
  const ProgramRun run = runCompcalc(bomArguments({"--format", "csv"}), board);
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  const std::vector<std::vector<std::string>> records = readCsv(run.console);
  std::vector<std::string> rowNames;
  for (std::size_t r = 0; r < records.size(); ++r) {
    if (records[r].front() != "requirement") continue;
    ASSERT_LT(r + 1, records.size());
    EXPECT_EQ(records[r + 1].size(), records[r].size());  // no name split a row
    rowNames.push_back(records[r + 1].front());
  }
  std::vector<std::string> expected;
  for (const auto& [written, field] : names) expected.push_back(field);
  EXPECT_EQ(rowNames, expected);
  // The bill of materials: four fields a line, its users joined by ';' in one text field, a name
  // in double quotes (its own doubled) when it holds ';' or '"' or starts like a formula, so that
  // the field itself never does.
  std::set<std::string> boardNames, users;
  for (const auto& [written, field] : names)
    boardNames.insert(field.starts_with('\'') ? field.substr(1) : field);
  for (std::size_t r = 1; r < records.size() && records[r] != std::vector<std::string>{""}; ++r) {
    ASSERT_EQ(records[r].size(), 4U);
    const std::string& usedBy = records[r][3];
    ASSERT_FALSE(usedBy.empty());
    EXPECT_EQ(std::string("=+-@").find(usedBy.front()), std::string::npos) << usedBy;
    std::string name;
    bool quoted = false;
    for (std::size_t i = 0; i < usedBy.size(); ++i) {
      if (usedBy[i] == '"' && quoted && i + 1 < usedBy.size() && usedBy[i + 1] == '"') {
        name += usedBy[i++];
      } else if (usedBy[i] == '"') {
        quoted = !quoted;
      } else if (usedBy[i] == ';' && !quoted) {
        users.insert(std::exchange(name, ""));
      } else {
        name += usedBy[i];
      }
    }
    users.insert(name);
  }
  EXPECT_EQ(users, boardNames);
}

}  // namespace
}  // namespace compcalc
