// The real `compcalc bom` on boards with a stock of 8,000 values, more than the value-set search
// takes: the integer program takes such a board where every requirement is listed, and a board
// with a requirement of too many choices for it ends with a valid board that says why it is not
// proven. The time limit never bites here: each board ends in well under a second.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "program_run.hpp"

namespace compcalc {
namespace {

using rc::testing::ProgramRun;
using rc::testing::runCompcalc;

// The stock file of `values`, one a line, in a scratch folder of its own.
std::filesystem::path stockFile(const std::vector<std::string>& values) {
  const std::filesystem::path path = rc::testing::scratchFolder() / "stock.txt";
  std::ofstream file(path);
  for (const std::string& value : values) file << value << '\n';
  return path;
}

// 10 to 8009 ohms in steps of one: every value meets a ratio of 0.5 alone, and the pairs within
// 2 % are more than a million, so the requirement is checked, not listed.
std::filesystem::path crowdedStock() {
  std::vector<std::string> values;
  for (int ohms = 10; ohms < 8010; ++ohms) values.push_back(std::to_string(ohms));
  return stockFile(values);
}

// 8,000 values a ratio of 1.00115 apart over four decades: within 1.1 % a ratio of 0.5 has few
// pairs, so the requirement is listed in full.
std::filesystem::path sparseStock() {
  std::vector<std::string> values;
  for (int k = 0; k < 8000; ++k) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", std::pow(10.0, 1 + k / 2000.0));
    values.emplace_back(text);
  }
  return stockFile(values);
}

// `others` lines of a ratio of 0.5 from E12 with two parts, then the stock's line of one part.
std::string board(int others, const std::filesystem::path& stock, const std::string& accuracy) {
  std::string text;
  for (int i = 0; i < others; ++i)
    text.append("r").append(std::to_string(i)).append(": divider --ratio 0.5 --accuracy 2%\n");
  return text.append("big: divider --ratio 0.5 --accuracy ")
      .append(accuracy)
      .append(" --values @")
      .append(stock.string())
      .append(" --parts 1\n");
}

// Checks that each requirement's divider meets a ratio of 0.5 within its accuracy by `compcalc
// check` (the big line last, with `bigAccuracy`), and that the bill of materials bills every part.
void expectValidBoard(const nlohmann::json& answer, std::size_t requirements,
                      const std::string& bigAccuracy) {
  ASSERT_EQ(answer.at("requirements").size(), requirements);
  std::set<std::pair<std::string, std::string>> checked;  // the 50 lines mostly share one design
  int usedParts = 0;
  std::set<double> billed;
  int billedParts = 0;
  for (const nlohmann::json& line : answer.at("bom")) {
    billed.insert(line.at("value").get<double>());
    billedParts += line.at("count").get<int>();
  }
  for (std::size_t i = 0; i < requirements; ++i) {
    const nlohmann::json& result = answer.at("requirements")[i].at("result");
    for (const char* network : {"upper", "lower"}) {
      for (const double part : result.at(network).at("parts")) {
        EXPECT_TRUE(billed.contains(part)) << part;
        ++usedParts;
      }
    }
    const std::string accuracy = i + 1 == requirements ? bigAccuracy : "2%";
    const std::pair<std::string, std::string> design{result.at("upper").at("text"),
                                                     result.at("lower").at("text")};
    if (!checked.insert(design).second && accuracy == "2%") continue;
    const ProgramRun check = runCompcalc({"check", "divider", "--ratio", "0.5", "--upper", design.first,
                                          "--lower", design.second, "--accuracy", accuracy},
                                         "");
    EXPECT_EQ(check.exitStatus, 0) << i << ": " << design.first << " over " << design.second << "\n"
                                   << check.errors;
  }
  EXPECT_EQ(billedParts, usedParts);
}

struct LargeBoard {
  const char* name;
  int others;
  const char* threads;
};

TEST(BomLargeStock, ACheckedRequirementBesideEightThousandValuesGivesAValidBoardSayingWhyItIsNotProven) {
  const std::filesystem::path stock = crowdedStock();
  for (const LargeBoard& large : {LargeBoard{"one requirement", 0, "1"}, LargeBoard{"51 lines", 50, "1"},
                                  LargeBoard{"51 lines, threads", 50, "4"}}) {
    SCOPED_TRACE(large.name);
    const ProgramRun run = runCompcalc({"bom", "-", "--series", "E12", "--time-limit", "3600", "--threads",
                                        large.threads, "--format", "json"},
                                       board(large.others, stock, "2%"));
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    const nlohmann::json answer = nlohmann::json::parse(run.console);
    const std::string values = answer.at("values").dump();
    const std::string costed = large.others == 0 ? "8000" : "8026";  // E12 10 to 1M brings 26 more
    const std::string expected = std::string("compcalc: (standard input): the board's ")
                                     .append(costed)
                                     .append(
                                         " costed values are more than the value-set search takes (4094 at "
                                         "most), and the integer program takes no timer nor requirement of "
                                         "more than 65536 choices; the board is the best found, not proven "
                                         "the fewest values (at least ")
                                     .append(answer.at("lower_bound").dump())
                                     .append(" values; found ")
                                     .append(values)
                                     .append(")\n");
    EXPECT_EQ(run.errors, expected);
    EXPECT_EQ(answer.at("optimal"), false);
    EXPECT_EQ(answer.at("time_limit_reached"), false);
    EXPECT_LE(answer.at("lower_bound").get<int>(), answer.at("values").get<int>());
    // One value serves every line (each a resistor over itself): the greedy board finds it.
    EXPECT_EQ(values, "1");
    expectValidBoard(answer, static_cast<std::size_t>(large.others) + 1, "2%");
  }
}

TEST(BomLargeStock, TheTablesSummarySaysWhyTheBoardIsNotProven) {
  const ProgramRun run = runCompcalc({"bom", "-", "--time-limit", "3600"}, board(0, crowdedStock(), "2%"));
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  // A checked requirement tells the values it needs of capacitors alone, so the bound is 0.
  EXPECT_NE(run.console.find("\n  1 requirement; the fewest values found: the board's 8000 costed values are "
                             "more than the value-set search takes (4094 at most), and the integer program "
                             "takes no timer nor requirement of more than 65536 choices (not proven: at "
                             "least 0 values; found 1)\n"),
            std::string::npos)
      << run.console;
}

TEST(BomLargeStock, EightThousandValuesOfListedRequirementsAreTheIntegerProgramsAndProven) {
  const ProgramRun run =
      runCompcalc({"bom", "-", "--series", "E12", "--time-limit", "3600", "--format", "json"},
                  board(3, sparseStock(), "1.1%"));
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  const nlohmann::json answer = nlohmann::json::parse(run.console);
  EXPECT_EQ(answer.at("optimal"), true);
  EXPECT_EQ(answer.at("values"), answer.at("lower_bound"));
  expectValidBoard(answer, 4, "1.1%");
}

}  // namespace
}  // namespace compcalc
