// compcalc solve run as people and scripts run it: a whole table, the messages and statuses of
// refused requests, the JSON and CSV fields, and every template's answer checked against its own
// formula written out here.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>

#include "program_run.hpp"

namespace compcalc {
namespace {

using rc::testing::runCompcalc;
using Arguments = std::vector<std::string>;

// Deletes the run's folder before returning, so callers may use the status, the console text and
// the errors, but result.folder no longer leads anywhere.
rc::testing::ProgramRun run(const Arguments& arguments) {
  rc::testing::ProgramRun result = runCompcalc(arguments);
  std::filesystem::remove_all(result.folder);
  return result;
}

// For runs that must succeed: a status other than 0 fails the test but does not stop it, and parse
// throws if the console text is not JSON. Runs expected to end with status 1 call run and parse
// the text themselves.
nlohmann::json runJson(Arguments arguments) {
  arguments.insert(arguments.end(), {"--format", "json"});
  const rc::testing::ProgramRun result = run(arguments);
  EXPECT_EQ(result.exitStatus, 0) << result.errors;
  return nlohmann::json::parse(result.console);
}

TEST(SolveEndToEnd, TableOfANonInvertingGain) {
  // E24 holds pairs a decade apart, such as 1k and 10k, so 1 + 10k/1k meets the target of 11
  // exactly with one part in each place.
  const rc::testing::ProgramRun result = run({"solve", "G = 1 + R2/R1", "--target", "G=11", "--series", "E24",
                                              "--parts", "1", "--range", "1k..100k", "--top", "3"});
  EXPECT_EQ(result.exitStatus, 0) << result.errors;
  EXPECT_EQ(result.errors, "");
  rc::testing::expectGolden("solve_noninverting.table", result.console);
}

TEST(SolveEndToEnd, RefusedRequestsSayWhy) {
  // Syntax errors give a column counted from 1 over the whole argument, and an unexpected end is
  // reported one past the last character: the first formula has 14 characters and fails at column
  // 15, the two formulas together have 23 and fail at 24. Range errors come from what the values
  // can reach, not from a particular pick: V = 0.5..3 takes V - 1 from -0.5 to 2, where ln is not
  // defined throughout, and R1 - R2 can be 0 because both draw on the same parts.
  const struct {
    Arguments arguments;
    const char* message;
  } cases[] = {
      {{"G = (1 + R2/R1", "--target", "G=11"}, "formula 1, column 15: expected \")\""},
      {{"G = 1 + R2/R1; H = R1 ^", "--target", "G=11"},
       "formula 2, column 24: expected a number, a name or \"(\""},
      {{"G = X*R1", "--target", "G=11"},
       "X is used but never given: names starting with R are resistors and with C capacitors; give any other "
       "with "
       "--const X=VALUE"},
      {{"G = R1", "--target", "H=11"}, "--target H: no formula is called H"},
      {{"G = R1", "--target", "G=11", "--const", "V=5"}, "--const V: no formula uses V"},
      {{"G = R1", "--target", "G=11", "--var", "R2=1k"}, "--var R2: no formula uses R2"},
      {{"G = R1", "--target", "G=11", "--var", "R1:colour=red"},
       "--var R1: \"colour\" is not series, range, values, parts or tolerance"},
      {{"G = R1", "--target", "G=11", "--bound", "R1 < 5"},
       "bound 1: \"R1 < 5\" is not EXPRESSION <= VALUE or >= VALUE"},
      {{"G = 1/(R1 - R2)", "--target", "G=11"},
       "formula G: in \"1/(R1 - R2)\", a division by zero is possible where the parts and constants reach"},
      {{"G = ln(V - 1)*R1", "--const", "V=0.5..3", "--target", "G=11"},
       "formula G: in \"ln(V - 1)\", a logarithm of a value that is not positive is possible where the parts "
       "and constants reach"},
      {{"G = (R1 - R2)^2*(R3 - R1)^2", "--target", "G=11", "--parts", "3"},
       "solve: 6.04e+18 combinations to walk, more than the limit of 50 million; narrow the ranges, lower "
       "--parts "
       "or fix a variable with --var NAME=VALUE"},
      {{"--template", "bogus"}, "--template: \"bogus\" is not a template; see --template list"},
      {{"--template", "led", "--supply", "5", "--vf", "2"}, "--current is required by the led template"},
      {{"--template", "noninverting", "--gain", "2", "--corner", "1k"},
       "--corner: the noninverting template does not take it"},
  };
  for (const auto& c : cases) {
    Arguments arguments = {"solve"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const rc::testing::ProgramRun result = run(arguments);
    // Status 2 marks a request that is refused; a valid request that finds no answer ends with 1
    // instead.
    EXPECT_EQ(result.exitStatus, 2) << c.message;
    // The whole of standard error is compared, so a second message or a missing newline fails as
    // well.
    EXPECT_EQ(result.errors, std::string("compcalc: ") + c.message + "\n");
    EXPECT_EQ(result.console, "");
  }
}

// An overflow, a division by zero or a number outside 1e-24..1e24 anywhere in a request is a usage
// error naming the formula and the subexpression, or the option: never a result or a best
// reachable error of inf, nor "meets no bounds" without a bound.
TEST(SolveEndToEnd, OverflowsAndNumbersOutOfRangeAreUsageErrorsNamingThem) {
  // Builds the message for an overflow in formula G, where only the quoted subexpression differs.
  // Multiplying by 0 does not excuse one: in 0*R1^1000 the power is past 1.8e308 already at R1 =
  // 10, which gives 1e1000. With K = 1..1k and R1 up to 100, exp(K*(R1 + 1)) is about 7e43 at K =
  // 1 but exp(101000) at K = 1k, so checking the low end of K alone would miss it.
  const auto overflow = [](const char* subexpression) {
    return std::string("formula G: in \"") + subexpression +
           "\", an overflow (a value beyond ±1.8e308) is possible where the parts and constants reach";
  };
  // The end shared by the messages about a number's size. What comes before it says where the
  // number stands: formula and column, as column 10 for 1e-30 in "G = R1 + 1e-30", or else the
  // option or bound. In the range 1..1e25 only the end that is out of limits is quoted.
  const std::string outside = "is outside 1e-24..1e+24, the magnitudes compcalc computes with";
  const struct {
    Arguments arguments;
    // A std::string rather than a pointer, since these messages are put together at run time and
    // the table has to own them.
    std::string message;
  } cases[] = {
      {{"G = 0*R1^1000", "--target", "G=2"}, overflow("R1^1000")},
      {{"G = 1 + 0*exp(R1)", "--target", "G=2"}, overflow("exp(R1)")},
      {{"G = R1^1e6", "--target", "G=2"}, overflow("R1^1e6")},
      {{"G = exp(R1)", "--target", "G=2"}, overflow("exp(R1)")},
      // The constant's whole range counts, and the innermost subexpression is named.
      {{"G = R1*exp(K*(R1 + 1))", "--const", "K=1..1k", "--target", "G=2", "--range", "10..100"},
       overflow("exp(K*(R1 + 1))")},
      {{"G = 2*(R1 + 1/(R1 - R1))", "--target", "G=2"},
       "formula G: in \"1/(R1 - R1)\", a division by zero is possible where the parts and constants reach"},
      {{"G = R1", "--target", "G=2", "--bound", "1/(R1 - 1k) <= 5"},
       "bound \"1/(R1 - 1k) <= 5\": in \"1/(R1 - 1k)\", a division by zero is possible where the parts and "
       "constants reach"},
      {{"G = 1e308*R1", "--target", "G=2"}, "formula 1, column 5: \"1e308\" " + outside},
      {{"G = R1 + 1e-30", "--target", "G=2"}, "formula 1, column 10: \"1e-30\" " + outside},
      {{"G = R1*K", "--const", "K=1e30", "--target", "G=2"}, "--const K: \"1e30\" " + outside},
      {{"G = R1*K", "--const", "K=1..1e25", "--target", "G=2"}, "--const K: \"1e25\" " + outside},
      {{"G = R1", "--target", "G=1e30"}, "--target G: \"1e30\" " + outside},
      {{"G = R1", "--target", "G=1k", "--bound", "R1 <= 1e25"}, "bound 1: \"1e25\" " + outside},
  };
  for (const auto& c : cases) {
    Arguments arguments = {"solve"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const rc::testing::ProgramRun result = run(arguments);
    EXPECT_EQ(result.exitStatus, 2) << c.message;
    EXPECT_EQ(result.errors, "compcalc: " + c.message + "\n");
    EXPECT_EQ(result.console, "");
  }
}

// Nesting as deep as one argument can hold (128 KiB) is refused at the first level past the limit,
// whatever nests: parentheses, functions, signs or exponents. A sum as long is a loop, not nesting.
TEST(SolveEndToEnd, NestingPastTheLimitIsRefusedAtItsColumn) {
  // Writes text count times over. The counts below keep a formula under the 131072 bytes of one
  // argument: 60000 pairs of parentheses around "G = " and "R1" make 120006.
  const auto repeated = [](const std::string& text, int count) {
    std::string all;
    for (int i = 0; i < count; ++i) all += text;
    return all;
  };
  // The formula itself is a level, so 200 more fit and the one opened by the 201st repeat is
  // refused, at the column just after that repeat. With the 4 characters of "G = " in front, this
  // is 4 + 201 * length + 1: 206 for "(" and "-", 1010 for "sqrt(" and 407 for "2^".
  const std::string tooDeep = "nested deeper than 200 levels (parentheses, functions, signs and exponents)";
  const struct {
    std::string formula;
    std::string message;
  } cases[] = {
      {"G = " + repeated("(", 60000) + "R1" + repeated(")", 60000), "formula 1, column 206: " + tooDeep},
      {"G = " + repeated("sqrt(", 20000) + "R1" + repeated(")", 20000), "formula 1, column 1010: " + tooDeep},
      {"G = " + repeated("-", 100000) + "R1", "formula 1, column 206: " + tooDeep},
      {"G = " + repeated("2^", 50000) + "R1", "formula 1, column 407: " + tooDeep},
  };
  for (const auto& c : cases) {
    const rc::testing::ProgramRun result = run({"solve", c.formula, "--target", "G=1k"});
    EXPECT_EQ(result.exitStatus, 2) << c.message;
    EXPECT_EQ(result.errors, "compcalc: " + c.message + "\n");
  }
  // 200 levels inside the formula's own are taken.
  const rc::testing::ProgramRun deepest =
      run({"solve", "G = " + repeated("(", 200) + "R1" + repeated(")", 200), "--target", "G=1k", "--top", "1",
           "--format", "csv"});
  EXPECT_EQ(deepest.exitStatus, 0) << deepest.errors;
  // The row is matched between its newlines, so it must be complete: R1 as text, value, parts and
  // unit, then G with its error 0, its range 990..1010 from 1k ±1 %, its worst error 0.01, the
  // exact flag and the unit, and last the overall worst error and the counts.
  EXPECT_NE(deepest.console.find("\n1k,1000,1000,Ω,1000,0,990,1010,0.01,true,Ω,0.01,1,1\n"),
            std::string::npos)
      << deepest.console;
}

// Variables fixed to one part each are no more work than constants: 200 of them beside one free
// one answer at once, within the default time limit and uncut (the choices of part counts used to
// number 3 to the power of the variables).
TEST(SolveEndToEnd, TwoHundredFixedVariablesAnswer) {
  // R0 is the one variable left free. The 200 fixed ones add up to 200k, so a target of 210k
  // leaves exactly 10k for it, which one E24 part gives.
  std::string formula = "G = R0";
  Arguments arguments = {"solve"};
  for (int k = 1; k <= 200; ++k) {
    const std::string name = "R" + std::to_string(k);
    formula += " + " + name;
    arguments.insert(arguments.end(), {"--var", name + "=1k"});
  }
  arguments.insert(arguments.end(), {formula, "--target", "G=210k", "--top", "1"});
  const nlohmann::json json = runJson(arguments);
  EXPECT_EQ(json["time_limit_reached"], false);
  ASSERT_EQ(json["results"].size(), 1u);
  const nlohmann::json& best = json["results"][0];
  EXPECT_EQ(best["variables"]["R0"]["text"], "10k");
  EXPECT_EQ(best["variables"]["R200"]["text"], "1k");
  // Fixed variables count as parts too: 200 of them and the one chosen for R0.
  EXPECT_EQ(best["part_count"], 201);
  EXPECT_DOUBLE_EQ(best["targets"]["G"]["value"].get<double>(), 210e3);
  // When every term of a sum is off by the same 1 %, the sum is off by 1 % as well, however many
  // terms there are.
  EXPECT_DOUBLE_EQ(best["targets"]["G"]["worst_error"].get<double>(), 0.01);
}

// A limit of 1 ps has passed before the network build's first look at the clock: nothing is
// searched, on any machine, and the report says so in every format with status 1. (A walk cut
// with results is SolveSearch.ATimeLimitKeepsTheBestOfWhatWasWalked.)
TEST(SolveEndToEnd, ATimeLimitBeforeTheNetworksAreBuiltMarksTheReport) {
  // The base request, which with() copies and extends by an output format, so the three reports
  // compared below come from the same search.
  const Arguments cut = {"solve", "G = 1 + R2/R1", "--series", "E96",      "--time-limit",
                         "1ps",   "--top",         "2",        "--target", "G=2"};
  const auto with = [&](Arguments more) {
    Arguments arguments = cut;
    arguments.insert(arguments.end(), more.begin(), more.end());
    return run(arguments);
  };
  // One sentence for two places: standard error carries it after "compcalc: ", and the JSON report
  // holds it as "shortfall".
  const std::string shortfall =
      "The time limit of 1 ps was reached before the search found any combination that passes; a longer "
      "--time-limit, fewer --parts or a narrower --range search further.";
  const rc::testing::ProgramRun table = with({});
  EXPECT_EQ(table.exitStatus, 1);
  EXPECT_EQ(table.errors, "compcalc: " + shortfall + "\n");
  // The report still echoes the request when nothing was found. No --accuracy is given, so the
  // ±2.000 % shown is twice the 1 % tolerance of the parts.
  EXPECT_EQ(table.console,
            "compcalc solve\n"
            "  G = 1 + R2/R1\n"
            "  R1, R2: resistors E96 10 Ω..1 MΩ ±1 %, up to 2 parts per network\n"
            "  target G = 2 within ±2.000 % at worst case (twice the largest tolerance; set --accuracy)\n"
            "  time limit of 1 ps reached: nothing found by then\n"
            "\n"
            "No result.\n");
  const rc::testing::ProgramRun csv = with({"--format", "csv"});
  EXPECT_EQ(csv.exitStatus, 1);
  // In CSV the mark comes after an empty line, which keeps it apart from the rows of results.
  EXPECT_TRUE(csv.console.ends_with("\n\ntime_limit_reached,true\n")) << csv.console;
  // The same gain without the limit: the field is there in an uncut report too, with the value
  // false.
  EXPECT_EQ(runJson({"solve", "G = 1 + R2/R1", "--target", "G=2"})["time_limit_reached"], false);

  // Not through runJson, which expects status 0.
  const rc::testing::ProgramRun none = with({"--format", "json"});
  EXPECT_EQ(none.exitStatus, 1);
  const nlohmann::json json = nlohmann::json::parse(none.console);
  EXPECT_EQ(json["time_limit_reached"], true);
  EXPECT_EQ(json["shortfall"], shortfall);
  EXPECT_TRUE(json["results"].empty());
}

TEST(SolveEndToEnd, NothingReachableExitsOneWithTheBest) {
  // Both best errors follow from the 1 % tolerance. With one E24 part the ratio R2/R1 is exactly
  // 10, and its largest value 10 * 1.01/0.99 = 10.202 puts G 0.202 above 11, which is 1.837 %. The
  // finer choice in the second case allows a ratio near 9.998, where the errors above and below
  // are equal, about 0.2 of 11 or 1.818 %. Neither comes near the accuracy asked for. The 121
  // combinations are R2's alone, five decades of 24 values and the closing 1 MΩ, because R1 is
  // solved for.
  const struct {
    Arguments arguments;
    const char* request;  // the echo's parts, target and search lines
    const char* best;
  } cases[] = {
      {{"--accuracy", "0.5%", "--parts", "1"},
       "  R1, R2: resistors E24 10 Ω..1 MΩ ±1 %, up to 1 part per network\n"
       "  target G = 11 within ±0.500 % at worst case\n"
       "  search: R1 solved by binary search, the others enumerated: at most 121 combinations, fewest parts "
       "first\n",
       "1.837 %"},
      // Two parts of E96 per network, 192271 of them: the worst case nearest the target comes from a
      // bisection for each combination, not from every network near it.
      {{"--accuracy", "0.01%", "--series", "E96"},
       "  R1, R2: resistors E96 10 Ω..1 MΩ ±1 %, up to 2 parts per network\n"
       "  target G = 11 within ±0.010 % at worst case\n"
       "  search: R1 solved by binary search, the others enumerated: at most 192271 combinations, fewest "
       "parts "
       "first\n",
       "1.818 %"},
  };
  for (const auto& c : cases) {
    Arguments arguments = {"solve", "G = 1 + R2/R1", "--target", "G=11"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const rc::testing::ProgramRun result = run(arguments);
    EXPECT_EQ(result.exitStatus, 1) << c.best;
    EXPECT_EQ(
        result.errors,
        std::string(
            "compcalc: nothing meets the requirements. The best worst-case error with these parts is ") +
            c.best + ".\n");
    // A request that is valid but cannot be met still gets its echo on the console; only the
    // reason goes to standard error.
    EXPECT_EQ(result.console,
              std::string("compcalc solve\n  G = 1 + R2/R1\n") + c.request + "\nNo result.\n");
  }
}

// A worst error past 1e9 (here about 1e64: R1^40 against 1e-24) is not told as a figure, and a
// request without bounds is never told that nothing meets them.
TEST(SolveEndToEnd, NothingWithinReachSaysSoWithoutAFigure) {
  // The limit of 1e9 is a ratio, so in percent it reads 100000000000.000. The smallest part, 10 Ω,
  // already gives 1e40 against 1e-24. The bound R1 <= 1M leaves that part in, so the second case
  // changes the wording and not what can be reached.
  const struct {
    Arguments more;
    const char* shortfall;
  } cases[] = {
      {{}, "No combination of these parts comes within a worst-case error of 100000000000.000 %."},
      {{"--bound", "R1 <= 1M"},
       "No combination of these parts meets the bounds with a worst-case error within 100000000000.000 %."},
  };
  for (const auto& c : cases) {
    Arguments arguments = {"solve", "G = R1^40", "--target", "G=1e-24", "--parts", "1"};
    arguments.insert(arguments.end(), c.more.begin(), c.more.end());
    const rc::testing::ProgramRun result = run(arguments);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.errors, std::string("compcalc: nothing meets the requirements. ") + c.shortfall + "\n");
  }
}

TEST(SolveEndToEnd, JsonAndCsvHoldTheRequestAndEveryResultField) {
  // The formula after a repeated option's one value: a formula, not a second constant.
  const nlohmann::json json =
      runJson({"solve", "--const", "Vref=0.8±1%", "Vout = Vref*(1 + Rt/Rb)", "--target", "Vout=3.3~3%",
               "--bound", "Rt+Rb <= 200k", "--parts", "1", "--top", "2"});
  EXPECT_EQ(json["request"]["formulas"][0]["formula"], "Vout = Vref*(1 + Rt/Rb)");
  // The ±1 % of the constant is turned into limits: 0.8 * 0.99 = 0.792, and 0.808 at the top.
  EXPECT_EQ(json["request"]["constants"]["Vref"]["min"], 0.792);
  EXPECT_EQ(json["request"]["targets"]["Vout"]["accuracy"], 0.03);
  EXPECT_EQ(json["request"]["variables"]["Rt"]["series"], "E24");
  ASSERT_EQ(json["results"].size(), 2u);
  for (const nlohmann::json& result : json["results"]) {
    const double rt = result["variables"]["Rt"]["value"];
    const double rb = result["variables"]["Rb"]["value"];
    const nlohmann::json& vout = result["targets"]["Vout"];
    EXPECT_DOUBLE_EQ(vout["value"].get<double>(), 0.8 * (1 + rt / rb));
    // Vout rises with Vref and Rt and falls with Rb, so its maximum has the first two at their
    // upper limits and Rb at its lower one; the minimum takes the opposite corner. Since the
    // extremes lie at corners, the result is marked exact.
    EXPECT_DOUBLE_EQ(vout["max"].get<double>(), 0.808 * (1 + rt * 1.01 / (rb * 0.99)));
    EXPECT_DOUBLE_EQ(vout["min"].get<double>(), 0.792 * (1 + rt * 0.99 / (rb * 1.01)));
    EXPECT_LE(vout["worst_error"].get<double>(), 0.03);
    EXPECT_EQ(vout["exact"], true);
    // A sum is largest with both resistors 1 % high, and that is the value held against the upper
    // bound of 200k.
    EXPECT_DOUBLE_EQ(result["bounds"][0]["worst"].get<double>(), (rt + rb) * 1.01);
    EXPECT_EQ(result["variables"]["Rt"]["parts"].size(), 1u);
  }

  // A product of eight quantities each on both sides of its factor's peak: its worst case is a
  // bound, so marked.
  const Arguments inexact = {
      "solve",    "P = R1*R2/(R1 + R2)^2*R3*R4/(R3 + R4)^2*R5*R6/(R5 + R6)^2*R7*R8/(R7 + R8)^2",
      "--target", "P=0.00390625~5%",
      "--values", "1k",
      "--parts",  "1"};
  const nlohmann::json bound = runJson(inexact);
  EXPECT_EQ(bound["results"][0]["targets"]["P"]["exact"], false);
  Arguments csv = inexact;
  csv.insert(csv.end(), {"--format", "csv"});
  const rc::testing::ProgramRun csvRun = run(csv);
  // Only the header is compared in full: four columns for each of the eight variables, seven for
  // the target, then three for the result as a whole.
  EXPECT_EQ(csvRun.console.substr(0, csvRun.console.find('\n')),
            "R1,R1_value,R1_parts,R1_unit,R2,R2_value,R2_parts,R2_unit,R3,R3_value,R3_parts,R3_unit,R4,"
            "R4_value,R4_parts,R4_unit,R5,R5_value,R5_parts,R5_unit,R6,R6_value,R6_parts,R6_unit,R7,R7_value,"
            "R7_parts,R7_unit,R8,R8_value,R8_parts,R8_unit,P,P_error,P_min,P_max,P_worst_error,P_exact,"
            "P_unit,worst_error,part_count,outside_preferred");
  EXPECT_NE(csvRun.console.find(",false,"), std::string::npos);
  const rc::testing::ProgramRun table = run(inexact);
  // The table has no column for exactness as CSV does; it puts ≤ before the error and explains it
  // in a note.
  EXPECT_NE(table.console.find("≤0.0"), std::string::npos) << table.console;
  EXPECT_NE(table.console.find("a bound of the worst case by interval arithmetic"), std::string::npos);
}

// Each template's targets recomputed from the networks of its first results, with the formula as
// a textbook writes it; the textbook cases' answers among them.
TEST(SolveEndToEnd, TemplatesMeetTheirOwnFormulas) {
  using Values = std::map<std::string, double>;
  const double pi = 3.14159265358979323846;
  const auto parallel = [](double a, double b) { return a * b / (a + b); };
  // The first argument of a case is the template's name, which the loop relies on. The targets map
  // holds the expected formula under the name that the report uses for it.
  const struct {
    Arguments arguments;
    std::map<std::string, std::function<double(Values&)>> targets;
  } cases[] = {
      {{"noninverting", "--gain", "11", "--series", "E24", "--tolerance", "1%"},
       {{"G", [](Values& v) { return 1 + v["R2"] / v["R1"]; }}}},
      {{"inverting", "--gain", "4.7", "--parts", "1", "--accuracy", "2.1%"},
       {{"G", [](Values& v) { return v["R2"] / v["R1"]; }}}},
      {{"difference", "--gain", "10", "--parts", "1", "--range", "1k..100k", "--accuracy", "2.1%",
        "--cmrr-min", "30"},
       {{"G",
         [](Values& v) {
           // The mean of the gains from the two inputs. With R1 = R3 = 1k and R2 = R4 = 10k the
           // inverting side gives 10 and the other 10/11 * 11 = 10, so the mean is 10; it departs
           // from R2/R1 once the two ratios differ.
           return (v["R2"] / v["R1"] + v["R4"] / (v["R3"] + v["R4"]) * (1 + v["R2"] / v["R1"])) / 2;
         }}}},
      {{"lowpass", "--corner", "1.59kHz", "--parts", "1", "--cap-parts", "1"},
       {{"fc", [&](Values& v) { return 1 / (2 * pi * v["R"] * v["C"]); }}}},
      {{"highpass", "--corner", "100", "--parts", "1", "--cap-parts", "1"},
       {{"fc", [&](Values& v) { return 1 / (2 * pi * v["R"] * v["C"]); }}}},
      {{"led", "--supply", "5", "--vf", "2", "--current", "10m"},
       {{"I", [](Values& v) { return (5 - 2) / v["R"]; }}}},
      {{"window", "--supply", "5", "--vlow", "1.5", "--vhigh", "3.3", "--parts", "1"},
       {{"Vhigh", [](Values& v) { return 5 * (v["R2"] + v["R3"]) / (v["R1"] + v["R2"] + v["R3"]); }},
        {"Vlow", [](Values& v) { return 5 * v["R3"] / (v["R1"] + v["R2"] + v["R3"]); }}}},
      {{"pad-pi", "--attenuation", "10dB", "--impedance", "50", "--accuracy", "5%"},
       {{"Zin", [&](Values& v) { return parallel(v["Rs"], v["Rp"] + parallel(v["Rs"], 50)); }},
        {"A",
         [&](Values& v) {
           // The output Rs lies across the 50 Ω load, and Rp divides against the two together. For
           // Rs = 96.25 and Rp = 71.15 they make 32.9, and (71.15 + 32.9)/32.9 = 3.162 is 10 dB.
           return 20 * std::log10((v["Rp"] + parallel(v["Rs"], 50)) / parallel(v["Rs"], 50));
         }}}},
      {{"pad-t", "--attenuation", "6", "--impedance", "600", "--accuracy", "3%", "--parts", "1"},
       {{"Zin", [&](Values& v) { return v["Ra"] + parallel(v["Rb"], v["Ra"] + 600); }},
        {"A",
         [&](Values& v) {
           const double shunt = parallel(v["Rb"], v["Ra"] + 600);
           // Two dividers in a row: the first Ra against the shunt, which includes everything
           // behind it, and the second Ra against the 600 Ω load. With Ra = 199.4 and Rb = 803.2
           // they are about 1.498 and 1.332, together 1.995 or 6 dB.
           return 20 * std::log10((v["Ra"] + shunt) / shunt * (v["Ra"] + 600) / 600);
         }}}},
  };
  for (const auto& c : cases) {
    Arguments arguments = {"solve", "--template"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    arguments.insert(arguments.end(), {"--top", "3"});
    const nlohmann::json json = runJson(arguments);
    // Stops the test here, because the checks after the loop read results[0].
    ASSERT_FALSE(json["results"].empty()) << c.arguments[0];
    for (const nlohmann::json& result : json["results"]) {
      Values values;
      for (const auto& [name, variable] : result["variables"].items()) values[name] = variable["value"];
      for (const auto& [name, formula] : c.targets) {
        const nlohmann::json& target = result["targets"][name];
        // The margin is relative, as the targets run from a few milliamperes to kilohertz. It
        // leaves room for rounding from a different order of operations and for nothing larger.
        EXPECT_NEAR(target["value"].get<double>(), formula(values), 1e-12 * std::fabs(formula(values)))
            << c.arguments[0] << " " << name;
        // The accuracy is read from the report's echo of the request, which covers the templates
        // run without --accuracy.
        EXPECT_LE(target["worst_error"].get<double>(),
                  json["request"]["targets"][name]["accuracy"].get<double>());
      }
    }
    if (c.arguments[0] == "noninverting") {
      // The textbook pair: a decade ratio of one part each.
      EXPECT_DOUBLE_EQ(json["results"][0]["variables"]["R2"]["value"].get<double>(),
                       10 * json["results"][0]["variables"]["R1"]["value"].get<double>());
    }
    if (c.arguments[0] == "difference") {
      // The rejection the resistors guarantee, from the least gain and the largest common-mode gain.
      for (const nlohmann::json& result : json["results"]) {
        const nlohmann::json& acm = result["formulas"]["Acm"];
        // The common-mode gain may have either sign, so the end of its range with the larger
        // magnitude counts. Dividing the least wanted gain by it gives the lowest rejection; the
        // 30 dB asked for means a factor of at least 31.6.
        const double largest =
            std::max(std::fabs(acm["min"].get<double>()), std::fabs(acm["max"].get<double>()));
        const double rejection = 20 * std::log10(result["targets"]["G"]["min"].get<double>() / largest);
        EXPECT_DOUBLE_EQ(result["cmrr_db"].get<double>(), rejection);
        EXPECT_GE(rejection, 30);
      }
    }
    // 10k and 10n give 1/(2π * 1e-4) = 1591.5 Hz, which is within 1 of 1592 and about 0.1 % above
    // the 1.59 kHz requested.
    if (c.arguments[0] == "lowpass") {
      EXPECT_NEAR(json["results"][0]["targets"]["fc"]["value"].get<double>(), 1592, 1);  // 10k and 10n
    }
  }
  const rc::testing::ProgramRun list = run({"solve", "--template", "list"});
  EXPECT_EQ(list.exitStatus, 0);
  for (const char* name : {"noninverting", "inverting", "difference", "lowpass", "highpass", "led", "window",
                           "pad-pi", "pad-t"}) {
    // The spaces around the name matter: without the two in front, "inverting" would also be found
    // inside "noninverting".
    EXPECT_NE(list.console.find(std::string("  ") + name + " "), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace compcalc
