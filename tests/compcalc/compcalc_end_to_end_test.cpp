// The real compcalc, run as scripts and people run it: whole transcripts, parsed CSV and JSON,
// exit statuses and messages on standard error.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "program_run.hpp"

namespace compcalc {
namespace {

using rc::testing::expectGolden;
using rc::testing::ProgramRun;
using rc::testing::readFile;
using rc::testing::runCompcalc;
using Arguments = std::vector<std::string>;

// The run's folder holds nothing but what the test asked for.
void expectFolderEmpty(const ProgramRun& run) {
  // is_empty throws for a path that does not exist, so a run whose folder were gone would fail the
  // test instead of passing as empty. The expectation is not fatal: the caller goes on, and the
  // folder's path is printed for a look at what was left in it.
  EXPECT_TRUE(std::filesystem::is_empty(run.folder)) << run.folder;
}

// "1,2,3,...": `count` distinct values.
std::string valueList(int count) {
  // The first value is already in place and the loop starts at 2, so a count of 3 gives "1,2,3"
  // and a count of 1 or less gives "1". The usage errors call it with 10001, one value over the
  // limit of 10000 that --values reports.
  std::string list = "1";
  for (int i = 2; i <= count; ++i) list.append(",").append(std::to_string(i));
  return list;
}

// The caller must put --format json among the arguments, since the console text is parsed as it
// stands. A wrong exit status is recorded but does not stop the run: the parse still follows, and
// throws if the console holds anything but one JSON document, which ends the test as a failure.
nlohmann::json runJson(const Arguments& arguments, int status = 0) {
  const ProgramRun run = runCompcalc(arguments);
  EXPECT_EQ(run.exitStatus, status) << run.errors;
  expectFolderEmpty(run);
  return nlohmann::json::parse(run.console);
}

// Each transcript is compared as a whole with its golden file, so a changed digit, column or word
// in a table shows up here. Standard error must be empty as well: a warning next to a good table
// counts as a failure.
TEST(EndToEnd, TablesOfEverySubcommand) {
  const struct {
    const char* golden;
    Arguments arguments;
  } cases[] = {
      {"divider_e96_loaded.table",
       {"divider", "--vin", "12", "--vout", "3.3", "--series", "E96", "--load", "35k", "--power", "0.125"}},
      {"divider_equal_split.table", {"divider", "--vin", "5", "--vout", "2.5"}},
      {"divider_rank_error.table",
       {"divider", "--vin", "12", "--vout", "3.3", "--rank", "error", "--power", "none", "--impedance", "10k",
        "--accuracy", "1.5%", "--top", "5"}},
      {"divider_ratio_prefer.table",
       {"divider", "--ratio=0.5", "--series=E12", "--prefer", "10k,4k7", "--top", "4"}},
      {"regulator.table",
       {"regulator", "--vref", "1.25V", "--vout", "5V", "--iadj", "50u", "--accuracy", "2%", "--top", "5"}},
      {"timing_steered.table",
       {"timing", "--frequency", "1kHz", "--duty", "30%", "--cap-series", "E12", "--top", "5"}},
      {"timing_555.table", {"timing", "--high", "0.6ms", "--low", "0.4ms", "--circuit", "555", "--top", "3"}},
      {"value.table", {"value", "5.1k", "--series", "E12", "--parts", "3", "--top", "5"}},
      {"value_capacitor.table", {"value", "330n", "--capacitor", "--top", "3"}},
      {"check_divider.table",
       {"check", "divider", "--vin", "12", "--upper", "4k7+(10k||22k)", "--lower", "10k", "--load", "100k",
        "--load-tolerance", "10%", "--lower-tolerance", "0.5%"}},
  };
  // The expectations are not fatal, so one changed table does not hide the state of those after
  // it. The golden's name goes with the status and error messages because it alone tells the cases
  // apart.
  for (const auto& c : cases) {
    const ProgramRun run = runCompcalc(c.arguments);
    EXPECT_EQ(run.exitStatus, 0) << c.golden << ": " << run.errors;
    EXPECT_EQ(run.errors, "") << c.golden;
    expectGolden(c.golden, run.console);
    expectFolderEmpty(run);
  }
}

// The threads share out the building of the lists and the walks, and a board's listings, options
// and value-set search; the report is the same to the byte for any count, in either ranking and
// with a load and a power limit that cut windows.
TEST(EndToEnd, EveryThreadCountPrintsTheSameReport) {
  // Four requirements for the bom job, which reads them from standard input through its "-"
  // argument. They mix two dividers, a regulator and a timing circuit, so that resistor and
  // capacitor values both enter the search for common values.
  const std::string board =
      "a: divider --vin 12 --vout 3.3 --accuracy 2%\n"
      "b: divider --ratio 0.5 --accuracy 1.5%\n"
      "c: regulator --vref 1.25 --vout 5 --accuracy 2%\n"
      "t: timing --frequency 1k --duty 50% --accuracy 8%\n";
  const struct {
    Arguments arguments;
    std::string input;
  } jobs[] = {
      {{"divider", "--vin", "12", "--vout", "3.3", "--series", "E12", "--parts", "3", "--rank", "error",
        "--top", "40", "--format", "csv"},
       ""},
      {{"divider", "--vin", "12", "--vout", "3.3", "--series", "E96", "--load", "10k", "--power", "0.1",
        "--top", "30"},
       ""},
      {{"timing", "--frequency", "38k", "--duty", "70%", "--circuit", "555", "--cap-parts", "2", "--top",
        "30"},
       ""},
      {{"value", "3.1415k", "--series", "E12", "--parts", "3", "--top", "20", "--format", "csv"}, ""},
      {{"bom", "-", "--series", "E12", "--alternatives", "3", "--format", "json"}, board},
  };
  // The run with one thread is the reference, and the other counts are compared with it rather
  // than with each other, so a difference points at the count that caused it. The reference must
  // succeed before anything is compared: two runs that both failed with an empty console would
  // otherwise count as equal.
  for (const auto& job : jobs) {
    Arguments single = job.arguments;
    single.insert(single.end(), {"--threads", "1"});
    const ProgramRun one = runCompcalc(single, job.input);
    ASSERT_EQ(one.exitStatus, 0) << one.errors;
    for (const char* threads : {"2", "3", "8"}) {
      Arguments many = job.arguments;
      many.insert(many.end(), {"--threads", threads});
      const ProgramRun run = runCompcalc(many, job.input);
      EXPECT_EQ(run.exitStatus, 0) << job.arguments[0] << " " << threads;
      EXPECT_EQ(run.console, one.console) << job.arguments[0] << " " << threads;
    }
  }
}

TEST(EndToEnd, DividerJsonHoldsWhatItClaims) {
  // The request is chosen so that each figure in a row has something to act on: a load that lowers
  // the output, a Vin tolerance that widens the band, a power limit and networks of up to three
  // parts. The loop below works the figures out again from the two network values alone.
  const nlohmann::json json =
      runJson({"divider", "--vin", "12", "--vout", "3.3", "--series", "E24", "--parts", "3", "--load", "35k",
               "--power", "0.125", "--vin-tolerance", "1%", "--rank", "error", "--format", "json"});
  EXPECT_EQ(json["request"]["vin"], 12.0);
  EXPECT_EQ(json["request"]["load"], 35000.0);
  EXPECT_EQ(json["request"]["resistors"]["series"], "E24");
  const nlohmann::json& results = json["results"];
  // No --top is given, so ten rows is the default count. The assertion is fatal because the loop
  // below would check nothing on an empty list.
  ASSERT_EQ(results.size(), 10u);
  // Zero is a sound start for the order check: as vout_min is not above vout_max, at least one of
  // the two distances from 3.3 V is zero or more, so the first row's worst error cannot be
  // negative.
  double previous = 0;
  for (const nlohmann::json& r : results) {
    const double upper = r["upper"]["value"], lower = r["lower"]["value"];
    // The load lies in parallel with the lower network, and the divider is then computed with that
    // smaller resistance. With 10k over 10k, the lower side becomes 10k × 35k / 45k = 7.78k and
    // the output 12 × 7.78 / 17.78 = 5.25 V instead of 6 V.
    const double loaded = lower * 35e3 / (lower + 35e3);
    EXPECT_DOUBLE_EQ(r["vout"].get<double>(), 12 * loaded / (upper + loaded));
    EXPECT_DOUBLE_EQ(r["error"].get<double>(), (r["vout"].get<double>() - 3.3) / 3.3);
    // The band need not lie evenly around the target, so the farther end decides. With vout_min
    // 3.20 V and vout_max 3.35 V the distances are 0.10 V and 0.05 V, and the worst error is 0.10
    // / 3.3 = 3.03 %. The nominal output's own error is already part of both distances.
    const double worst = std::max(3.3 - r["vout_min"].get<double>(), r["vout_max"].get<double>() - 3.3) / 3.3;
    EXPECT_DOUBLE_EQ(r["worst_error"].get<double>(), worst);
    EXPECT_LE(r["vout_min"].get<double>(), r["vout"].get<double>());
    EXPECT_GE(r["vout_max"].get<double>(), r["vout"].get<double>());
    EXPECT_LE(r["power"].get<double>(), 0.125);
    EXPECT_GE(worst, previous - 1e-5);  // best first, by --rank error at 0.001 %
    previous = worst;
    for (const char* side : {"upper", "lower"}) {
      EXPECT_FALSE(r[side]["text"].get<std::string>().empty());
      EXPECT_GE(r[side]["parts"].size(), 1u);
      EXPECT_LE(r[side]["parts"].size(), 3u);
    }
    EXPECT_TRUE(r.contains("current"));
  }
}

// A search's arguments less what only a search takes (the parts to choose from, the ranking and
// the count): the arguments of a check of its results.
Arguments checkArguments(const Arguments& search) {
  // Decides by the option's name, for the plain form and the one for a single network alike. The
  // first four names match as endings, the rest as whole words, so --current, a search's
  // preference, is dropped while the limit --current-max stays.
  const auto searchOnly = [](const std::string& option) {
    if (option.ends_with("-tolerance")) return false;
    for (const char* name : {"series", "range", "values", "parts"}) {
      // The single dash in front lets one ending cover both forms: "--series" and "--lower-series"
      // both end with "-series".
      if (option.ends_with(std::string("-") + name)) return true;
    }
    return option == "--prefer" || option == "--rank" || option == "--top" || option == "--current" ||
           option == "--impedance";
  };
  // The result starts with "check", and the search's own first word, such as "divider", follows as
  // the circuit to check.
  Arguments check{"check"};
  for (std::size_t i = 0; i < search.size(); ++i) {
    // A dropped option takes the next argument with it, so the requests passed in must write name
    // and value as two arguments; "--series=E12" would match no ending and stay. For example,
    // divider --ratio 0.3 --upper-values 1k,2k2,4k7 --lower-series E6 becomes check divider
    // --ratio 0.3.
    if (searchOnly(search[i])) {
      ++i;  // and its value
    } else {
      check.push_back(search[i]);
    }
  }
  return check;
}

// A check of the networks a search found gives that search's row, field for field, in JSON and CSV.
TEST(EndToEnd, CheckGivesTheSearchsOwnRow) {
  // The requests differ in what a check has to carry over from a search: load and reference given
  // as ranges or with a tolerance, tolerances for one network, limits, and both timing circuits,
  // whose networks have different names.
  const struct {
    Arguments request;
    std::vector<std::string> roles;  // the networks' options, as the results name them
  } cases[] = {
      {{"divider", "--vin", "24", "--vout", "3", "--load", "100k", "--load-tolerance", "10%", "--accuracy",
        "2.5%", "--power", "0.125", "--lower-tolerance", "0.1%"},
       {"upper", "lower"}},
      {{"divider", "--vin", "12", "--vout", "5", "--vin-tolerance", "2%", "--load", "20k..40k", "--parts",
        "3", "--series", "E12"},
       {"upper", "lower"}},
      {{"divider", "--ratio", "0.3", "--upper-values", "1k,2k2,4k7", "--lower-series", "E6"},
       {"upper", "lower"}},
      {{"regulator", "--vref", "1.25", "--vref-tolerance", "1%", "--iadj", "50u..100u", "--vout", "5",
        "--upper-values", "240"},
       {"upper", "lower"}},
      {{"regulator", "--vref", "0.78..0.82", "--vout", "3.3", "--series", "E96", "--parts", "1"},
       {"upper", "lower"}},
      {{"timing", "--frequency", "38k", "--duty", "30%", "--cap-tolerance", "2%", "--r0-values", "10k"},
       {"r1", "r0", "c"}},
      {{"timing", "--frequency", "2", "--duty", "60%", "--circuit", "555", "--tolerance", "5%"},
       {"ra", "rb", "c"}},
  };
  for (const auto& c : cases) {
    Arguments search = c.request;
    // The format must stay the last argument: the CSV run below is made by overwriting the last
    // element of a copy, and the check's arguments are built and switched in the same way.
    search.insert(search.end(), {"--top", "3", "--format", "json"});
    const nlohmann::json found = runJson(search)["results"];
    ASSERT_EQ(found.size(), 3u) << c.request[0];
    Arguments searchCsv = search;
    searchCsv.back() = "csv";
    const ProgramRun rows = runCompcalc(searchCsv);
    for (const nlohmann::json& row : found) {
      // The check gets the request without its search options, then each network exactly as the
      // search printed it, so the text of a result must also be readable as the value of --upper,
      // --r0 and the like. The target stays in the request, or the row's errors would be measured
      // from the nominal output.
      Arguments check = checkArguments(c.request);
      for (const std::string& role : c.roles)
        check.insert(check.end(), {"--" + role, row[role]["text"].get<std::string>()});
      check.insert(check.end(), {"--format", "json"});
      const nlohmann::json checked = runJson(check);
      ASSERT_EQ(checked["results"].size(), 1u);
      // JSON numbers are compared exactly, without a margin, so the check must arrive at the same
      // doubles as the search. Parsing a network's text and computing its value in another order
      // of operations could already differ in the last bit and fail here.
      EXPECT_EQ(checked["results"][0], row) << c.request[0] << " " << row.dump();
      check.back() = "csv";
      const ProgramRun one = runCompcalc(check);
      // Cuts off the heading and keeps what follows it. Finding that text unchanged in the
      // search's CSV shows that both commands print the row with the same digits and columns.
      const std::string line = one.console.substr(one.console.find('\n') + 1);
      EXPECT_NE(rows.console.find(line), std::string::npos) << line;
    }
  }
  // Without --vout the target is the nominal output itself.
  const nlohmann::json nominal =
      runJson({"check", "divider", "--vin", "12", "--upper", "10k", "--lower", "10k", "--format", "json"});
  // Equal resistors halve 12 V, and as the target is that same output, the error is exactly zero.
  // The worst case comes from 1 % parts pulling in opposite directions: 12 × 10.1k / (9.9k +
  // 10.1k) = 6.06 V, which is 1 % high; the other way round it is 5.94 V.
  EXPECT_EQ(nominal["results"][0]["vout"], 6.0);
  EXPECT_EQ(nominal["results"][0]["error"], 0.0);
  EXPECT_NEAR(nominal["results"][0]["worst_error"].get<double>(), 0.01, 1e-15);
  // Its request: the limits it applied, the default power limit among them, and no parts to choose.
  EXPECT_EQ(nominal["request"]["power"], 0.125);
  // The whole object is compared, so a series, range or list of values echoed next to the
  // tolerance would fail. The double braces matter: the inner pair makes an object with one
  // member.
  EXPECT_EQ(nominal["request"]["resistors"], nlohmann::json({{"tolerance", 0.01}}));
  EXPECT_FALSE(nominal["request"].contains("rank"));
}

// A check applies the accuracy and the limits as a search does, the power limit by default: the
// row all the same, and what the design misses on standard error, with status 1.
TEST(EndToEnd, CheckSaysWhatTheDesignMisses) {
  // In the third case, 100 Ω over 33 Ω draws 12 / 133 = 90.23 mA and has an Rout of 100 × 33 / 133
  // = 24.81 Ω. Its worst case has the upper part at 99 Ω and the lower at 33.33 Ω: a ratio of
  // 0.25187 against 0.24812, or 1.511 % off.
  const struct {
    Arguments arguments;
    int status;
    const char* errors;
    const char* limits;  // the echo's line of limits
  } cases[] = {
      {{"--upper", "10k", "--lower", "3k3"}, 0, "", "power per resistor ≤ 125 mW"},
      {{"--upper", "10k", "--lower", "3k3", "--power", "none", "--accuracy", "2%"}, 0, "", "no power limit"},
      // 90 mA through 100 Ω and 33 Ω: 814 mW in the upper resistor.
      {{"--upper", "100", "--lower", "33", "--accuracy", "1.5%", "--current-max", "10m", "--rout-max", "20"},
       1,
       "compcalc: the design misses the requirements: its worst case 1.511 % is outside the accuracy of "
       "1.500 %; a resistor dissipates 814.1 mW, more than --power 125 mW; its current 90.23 mA is above "
       "--current-max 10 mA; its Rout 24.81 Ω is above --rout-max 20 Ω.\n",
       "power per resistor ≤ 125 mW, current ≤ 10 mA, Rout ≤ 20 Ω"},
      {{"--upper", "10k", "--lower", "3k3", "--current-min", "1m", "--total", "..10k"},
       1,
       "compcalc: the design misses the requirements: its current 902.3 µA is below --current-min 1 mA; "
       "upper + lower 13.3 kΩ is outside --total ..10 kΩ.\n",
       "power per resistor ≤ 125 mW, current ≥ 1 mA, upper + lower ..10 kΩ"},
  };
  for (const auto& c : cases) {
    Arguments arguments{"check", "divider", "--vin", "12"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ProgramRun run = runCompcalc(arguments);
    EXPECT_EQ(run.exitStatus, c.status) << c.limits;
    // The message is compared in full, which also fixes the order in which misses are listed:
    // accuracy, power, current, Rout. A design that meets everything must leave standard error
    // empty.
    EXPECT_EQ(run.errors, c.errors);
    // The line break and indent in front and the line break behind make the limits fill their
    // line, so one limit too many or too few in the echo is noticed.
    EXPECT_NE(run.console.find("\n  " + std::string(c.limits) + "\n"), std::string::npos) << run.console;
    EXPECT_NE(run.console.find("\nupper "), std::string::npos) << run.console;  // the row all the same
    expectFolderEmpty(run);
  }
  // The target is T1 = 0.3 s and T0 = 0.2 s. With 1 µF, 430k gives ln 2 × 0.43 = 0.298 s, but 300k
  // gives 0.208 s, 4 % long, so the design misses 1 % before any tolerance is counted.
  const ProgramRun timing = runCompcalc({"check", "timing", "--frequency", "2", "--duty", "60%", "--r1",
                                         "430k", "--r0", "300k", "--c", "1u", "--accuracy", "1%"});
  EXPECT_EQ(timing.exitStatus, 1);
  EXPECT_TRUE(timing.errors.starts_with("compcalc: the design misses the requirements: its worst case "))
      << timing.errors;
  // Its help offers only what a check uses.
  for (const char* circuit : {"divider", "regulator", "timing"}) {
    const ProgramRun help = runCompcalc({"check", circuit, "--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_NE(help.console.find("Usage: compcalc check " + std::string(circuit)), std::string::npos);
    // The space added to each name is the end of the option in the help text. The two names with a
    // single dash catch the forms for one network as well, such as --r0-series or --upper-values.
    for (const char* option : {"--series", "--range", "--values", "--parts", "--prefer", "--rank", "--top",
                               "--impedance", "-series", "-values"})
      EXPECT_EQ(help.console.find(std::string(option) + " "), std::string::npos) << circuit << " " << option;
    for (const char* option : {"--tolerance", "--accuracy", "--format", "--output", "--wide"})
      EXPECT_NE(help.console.find(option), std::string::npos) << circuit << " " << option;
  }
}

TEST(EndToEnd, TimingAndValueJsonNames) {
  // 2 kHz is a period of 0.5 ms, and a duty of 0.7 splits it into T1 = 0.35 ms and T0 = 0.15 ms;
  // the first is the target in the t1_error check below.
  const nlohmann::json astable = runJson(
      {"timing", "--frequency", "2k", "--duty", "0.7", "--circuit", "555", "--format", "json", "--top", "3"});
  ASSERT_EQ(astable["results"].size(), 3u);
  for (const nlohmann::json& r : astable["results"]) {
    const double ra = r["ra"]["value"], rb = r["rb"]["value"], c = r["c"]["value"];
    // The 555 charges the capacitor through RA and RB in series and discharges it through RB
    // alone, hence the sum in T1 and the single resistor in T0.
    EXPECT_DOUBLE_EQ(r["t1"].get<double>(), std::log(2.0) * (ra + rb) * c);
    EXPECT_DOUBLE_EQ(r["t0"].get<double>(), std::log(2.0) * rb * c);
    EXPECT_DOUBLE_EQ(r["t1_error"].get<double>(), (r["t1"].get<double>() - 0.35e-3) / 0.35e-3);
    for (const char* name : {"t0_error", "worst_error"}) EXPECT_TRUE(r.contains(name)) << name;
  }
  // No --circuit is given, so this is the default, steered circuit: each time has a resistor of
  // its own, R1 for the high time and R0 for the low one. The request needs that, as its high time
  // is the shorter one, a duty of 25 % that the 555 cannot give.
  const nlohmann::json steered =
      runJson({"timing", "--high", "1ms", "--low", "3ms", "--format=json", "--top=1"});
  const nlohmann::json& best = steered["results"][0];
  EXPECT_DOUBLE_EQ(best["t1"].get<double>(),
                   std::log(2.0) * best["r1"]["value"].get<double>() * best["c"]["value"].get<double>());
  EXPECT_DOUBLE_EQ(best["t0"].get<double>(),
                   std::log(2.0) * best["r0"]["value"].get<double>() * best["c"]["value"].get<double>());
  // 4k7 is a stock value of the default series, so a single part hits it exactly: it comes first,
  // in the notation it was entered in, and with an error of exactly zero.
  const nlohmann::json value = runJson({"value", "4k7", "--format", "json", "--top", "2"});
  EXPECT_EQ(value["results"][0]["network"]["text"], "4k7");
  EXPECT_EQ(value["results"][0]["error"], 0.0);
  EXPECT_EQ(value["results"].size(), 2u);
}

// Each network's band: every part at the low end of its tolerance, and every one at the high end.
TEST(EndToEnd, ValueShowsEachNetworksToleranceBand) {
  const nlohmann::json json = runJson({"value", "5.1k", "--series", "E12", "--parts", "3", "--tolerance",
                                       "2%", "--format", "json", "--top", "8"});
  ASSERT_EQ(json["results"].size(), 8u);
  for (const nlohmann::json& r : json["results"]) {
    const std::string text = r["network"]["text"];
    const std::vector<double> parts = r["network"]["parts"];
    // Both flags are true for a single part, which then takes the series branch below. A mixed
    // network holds both signs, so both flags are false and it is skipped.
    const bool series = text.find("||") == std::string::npos, parallel = text.find('+') == std::string::npos;
    if (!series && !parallel) continue;  // the mixed ones scale alike; these two are worked out here
    // A parallel network sums the reciprocals of its scaled parts and inverts the sum at the end.
    // For 10k||10k at the low end that is 1 / (1/9800 + 1/9800) = 4900 Ω; for 10k+10k it is 9800 +
    // 9800 = 19600 Ω.
    for (const auto& [end, scale] : {std::pair{"min", 0.98}, {"max", 1.02}}) {
      double sum = 0;
      for (const double part : parts) sum += series ? part * scale : 1 / (part * scale);
      EXPECT_DOUBLE_EQ(r[end].get<double>(), series ? sum : 1 / sum) << text << " " << end;
    }
  }
  const ProgramRun csv = runCompcalc({"value", "330n", "--capacitor", "--format", "csv", "--top", "1"});
  EXPECT_EQ(csv.console.substr(0, csv.console.find('\n')),
            "network,network_value,network_parts,value,error,min,max");
  // Full precision: the 5 % band of 330 nF, as doubles.
  const std::string row = csv.console.substr(csv.console.find('\n') + 1);
  // The band is the last two fields, so the commas are searched from the end of the row and the
  // fields in front need not be split. The search for the second comma starts one character before
  // the first one found, or it would find the same comma again.
  const std::size_t max = row.rfind(',');
  const std::size_t min = row.rfind(',', max - 1);
  // Compared without a margin: the CSV has to print enough digits to give the same double back
  // when read.
  EXPECT_EQ(std::stod(row.substr(min + 1, max - min - 1)), 330e-9 * (1 - 0.05)) << row;
  EXPECT_EQ(std::stod(row.substr(max + 1)), 330e-9 * (1 + 0.05)) << row;
}

TEST(EndToEnd, CsvRowsMatchTheJsonResults) {
  const Arguments request = {"regulator", "--vref", "0.8", "--vout", "3.3", "--series", "E48", "--top", "6"};
  // Two copies of one request that differ in the format alone, so the rows of both reports stand
  // for the same results in the same order.
  Arguments csv = request, json = request;
  csv.insert(csv.end(), {"--format", "csv"});
  json.insert(json.end(), {"--format", "json"});
  const ProgramRun run = runCompcalc(csv);
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  const nlohmann::json results = runJson(json)["results"];
  std::istringstream lines(run.console);
  std::string heading, line;
  std::getline(lines, heading);
  EXPECT_EQ(heading,
            "upper,upper_value,upper_parts,lower,lower_value,lower_parts,vout,error,vout_min,vout_max,"
            "worst_error,current,power,rout,circuit");
  // Counts the CSV rows and picks the JSON result for each. More rows than results make at()
  // throw, and fewer are caught by the count after the loop.
  std::size_t row = 0;
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    std::stringstream cells(line);
    // A plain split at commas, which does not understand quoted fields; the fatal check for 15
    // fields that follows keeps a row that splits differently from being read at wrong positions.
    for (std::string cell; std::getline(cells, cell, ',');) fields.push_back(cell);
    ASSERT_EQ(fields.size(), 15u) << line;
    const nlohmann::json& r = results.at(row++);
    EXPECT_EQ(fields[0], r["upper"]["text"]);
    // The indices follow the heading checked above: 1 is upper_value, 6 vout, 10 worst_error, 13
    // rout and 14 circuit. Both sides are parsed back to doubles and must be equal, so neither
    // format may round.
    EXPECT_EQ(std::stod(fields[1]), r["upper"]["value"].get<double>());
    EXPECT_EQ(std::stod(fields[6]), r["vout"].get<double>());  // full precision, both ways
    EXPECT_EQ(std::stod(fields[10]), r["worst_error"].get<double>());
    EXPECT_EQ(std::stod(fields[13]), r["rout"].get<double>());
    EXPECT_EQ(fields[14], "feedback");
  }
  EXPECT_EQ(row, 6u);
  expectFolderEmpty(run);
}

TEST(EndToEnd, OutputFileHoldsTheReportAndStandardOutputNothing) {
  const Arguments request = {"value", "2k", "--series", "E6", "--format", "csv"};
  // The same request without --output supplies the expected text, so the file must match standard
  // output byte for byte. Its folder must stay empty, while the second run's folder holds the
  // report: the relative name report.csv is looked up there.
  const ProgramRun direct = runCompcalc(request);
  Arguments toFile = request;
  toFile.insert(toFile.end(), {"--output", "report.csv"});
  const ProgramRun run = runCompcalc(toFile);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.console, "");
  EXPECT_EQ(readFile(run.folder / "report.csv"), direct.console);
  expectFolderEmpty(direct);
}

TEST(EndToEnd, NothingPassingExitsOneAndSaysWhy) {
  // One E3 part per side cannot come close: the nearest ratio to 3.3 / 12 = 0.275 is 10 under 22,
  // or 0.3125, which is 13.6 % high. The report is still printed on the console, and the reason
  // goes to standard error.
  const ProgramRun run = runCompcalc(
      {"divider", "--vin", "12", "--vout", "3.3", "--series", "E3", "--parts", "1", "--accuracy", "0.5%"});
  EXPECT_EQ(run.exitStatus, 1);
  expectGolden("divider_nothing_passes.table", run.console);
  expectGolden("divider_nothing_passes.err", run.errors);
  expectFolderEmpty(run);

  // Here the power limit is what stands in the way. With two 10k parts in series on each side, the
  // most the range allows, each part drops about 3 V and dissipates 9 / 10k = 0.9 mW, above the
  // 0.5 mW allowed; smaller networks dissipate more.
  const ProgramRun limited = runCompcalc({"divider", "--vin", "12", "--vout", "6", "--accuracy", "5%",
                                          "--power", "0.5m", "--range", "1k..10k", "--format", "json"});
  EXPECT_EQ(limited.exitStatus, 1);
  // An empty result is still a complete JSON document, so a script can parse it whatever the
  // status. The error message names the limit in normalised form: 0.5m is shown as 500 µW.
  const nlohmann::json json = nlohmann::json::parse(limited.console);
  EXPECT_TRUE(json["results"].empty());
  EXPECT_NE(limited.errors.find("Lifting --power 500 µW alone"), std::string::npos) << limited.errors;
  expectFolderEmpty(limited);
}

// Without --accuracy the window is the best reachable worst case plus the part tolerance and what
// the circuit's own spreads add: Vin's or Vref's half width, and the load's effect on the best pair.
TEST(EndToEnd, TheDefaultWindowAddsTheCircuitsOwnSpreads) {
  // The supply share is half the width of the range over its middle: 0.78..0.82 V is 0.80 V ± 0.02
  // V, or 2.5 %, the same as a Vref tolerance of 2.5 %. The load's share depends on the best pair
  // found, so the JSON check asks only whether there is one.
  const struct {
    Arguments arguments;
    std::string echo;  // the window's line, after "accuracy A: the best reachable R plus "
    double supply;
    bool load;
  } cases[] = {
      {{"divider", "--vin", "12", "--vout", "3.3"}, "the 1.000 % part tolerance; set --accuracy", 0, false},
      {{"divider", "--vin", "12", "--vout", "3.3", "--vin-tolerance", "2%"},
       "the 1.000 % part tolerance and the 2.000 % Vin tolerance; set --accuracy",
       0.02,
       false},
      {{"regulator", "--vref", "0.78..0.82", "--vout", "3.3"},
       "the 1.000 % part tolerance and the 2.500 % Vref tolerance; set --accuracy",
       0.025,
       false},
      {{"divider", "--vin", "24", "--vout", "3", "--load", "100k", "--load-tolerance", "10%",
        "--vin-tolerance", "1%"},
       "the 1.000 % part tolerance, the 1.000 % Vin tolerance and 0.027 % for the load's spread; set "
       "--accuracy",
       0.01,
       true},
  };
  for (const auto& c : cases) {
    const ProgramRun table = runCompcalc(c.arguments);
    EXPECT_EQ(table.exitStatus, 0) << table.errors;
    // Takes the one line of the echo that starts with the accuracy, up to its line break. The
    // figure for the best reachable worst case stands before " plus " and is not compared here;
    // the JSON checks below cover it.
    const std::size_t line = table.console.find("  accuracy ");
    ASSERT_NE(line, std::string::npos) << table.console;
    const std::string echo = table.console.substr(line, table.console.find('\n', line) - line);
    EXPECT_TRUE(echo.ends_with(" plus " + c.echo)) << echo;
    Arguments json = c.arguments;
    // The count must be the last argument, because further down it is overwritten with 1 for the
    // run that looks for the best worst case.
    json.insert(json.end(), {"--format", "json", "--top", "50"});
    const nlohmann::json report = runJson(json);
    const nlohmann::json& window = report["request"]["accuracy_window"];
    EXPECT_EQ(window["tolerance"], 0.01);
    EXPECT_NEAR(window["supply"].get<double>(), c.supply, 1e-15);
    EXPECT_EQ(window["load"].get<double>() > 0, c.load);
    // The window is a plain sum of its four shares, not a root of squares, and the accuracy in the
    // request must equal it. The results below may exceed it by a factor of 1 + 1e-12 at most,
    // which leaves room for rounding and nothing else.
    const double accuracy = window["reachable"].get<double>() + window["tolerance"].get<double>() +
                            window["supply"].get<double>() + window["load"].get<double>();
    EXPECT_DOUBLE_EQ(report["request"]["accuracy"].get<double>(), accuracy);
    for (const nlohmann::json& result : report["results"])
      EXPECT_LE(result["worst_error"].get<double>(), accuracy * (1 + 1e-12));
    // The best reachable is the best result by worst case, at the 0.001 % the ranking sees.
    json.back() = "1";
    // The count has just become 1, and ranking by error puts the smallest worst case in that one
    // row. That row must agree with the reachable figure to within the ranking's step of 0.001 %,
    // or 1e-5.
    json.insert(json.end(), {"--rank", "error"});
    EXPECT_NEAR(runJson(json)["results"][0]["worst_error"].get<double>(), window["reachable"].get<double>(),
                1e-5);
  }
}

// The shortfall blames a limit only when lifting it lets a candidate pass, and the tolerance when
// the nearest candidate misses the accuracy with every limit lifted; each claim is checked by the
// run it promises.
TEST(EndToEnd, TheShortfallNamesOnlyWhatStandsInTheWay) {
  const Arguments feedback = {"divider", "--vin", "12", "--vout", "3.3"};
  // Takes the arguments by value and returns the longer list, so the base request can be used
  // again. What is added must not repeat an option of the base: an option given twice is a usage
  // error with status 2, not the 0 or 1 expected below.
  const auto with = [](Arguments arguments, const Arguments& more) {
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
  };
  // Upper over total is 2.5 / 3.3 = 0.758 here, so parts that are off by 1 % in opposite
  // directions move the output by about 2 × 0.758 = 1.5 %. With 0.5 % parts it is about 0.76 %,
  // which leaves some room within the accuracy of 1 %.
  const Arguments regulator = {"regulator", "--vref",   "0.8", "--vout",        "3.3", "--accuracy",
                               "1%",        "--series", "E96", "--current-max", "100u"};
  // Both limits are far out of reach: even networks as small as 5 Ω need about 18 Ω in total for
  // 3.3 V, which draws 0.66 A and takes 7.9 W from 12 V. The tolerance is left as the sole cause.
  const Arguments loose = with(feedback, {"--accuracy", "0.5%", "--current-max", "1", "--power", "10"});
  // The window from 1 mA to 1.0005 mA asks for a total between 11.994k and 12k, and no two single
  // E12 parts add up to that. Without it 6.8k under 18k would pass: 3.29 V, with a worst case of
  // about 1.73 %. The message shows the upper limit rounded to 1.001 mA.
  const Arguments narrowCurrent = with(feedback, {"--accuracy", "2%", "--series", "E12", "--parts", "1",
                                                  "--current-min", "1m", "--current-max", "1.0005m"});
  // The same current window with a tighter accuracy. The 1.73 % of the best E12 pair now misses
  // 1.5 % even without the window, so lifting a limit lets nothing pass and the message must not
  // blame one.
  const Arguments tightCurrent = with(feedback, {"--accuracy", "1.5%", "--series", "E12", "--parts", "1",
                                                 "--current-min", "1m", "--current-max", "1.0005m"});
  const Arguments timing = {"timing", "--frequency", "1k", "--duty", "50%", "--accuracy", "2%"};
  // The promised runs act on the advice in the message and must end as it says: 0 where the change
  // helps, 1 where a smaller change is not enough. In the E3 case the nearest pair gives 3.75 V,
  // 13.6 % off and 15.2 % at worst, so an accuracy of 16 % takes it in.
  const struct {
    Arguments arguments;
    std::string reason;                               // between the best reachable worst case and the parts
    std::vector<std::pair<Arguments, int>> promised;  // runs and their statuses that bear it out
  } cases[] = {
      // The current limit removes nothing: 1 % parts cannot reach 1 % here, 0.5 % ones can.
      {regulator,
       "No limit removed a pair that would otherwise pass: the ±1 % part tolerance alone sets the best "
       "reachable worst case; ±0.5 % parts would reach 1.000 %.",
       {{with(regulator, {"--tolerance", "0.5%"}), 0}}},
      {loose,
       "No limit removed a pair that would otherwise pass: the ±1 % part tolerance alone sets the best "
       "reachable worst case; ±0.25 % parts would reach 0.500 %.",
       {{with(loose, {"--tolerance", "0.25%"}), 0}, {with(loose, {"--tolerance", "0.5%"}), 1}}},
      // Not the current window: 0.1 % parts would reach 1.5 % without it, but not inside it.
      {tightCurrent,
       "No limit removed a pair that would otherwise pass, and not even ±0.1 % parts would let one pass.",
       {{with(tightCurrent, {"--tolerance", "0.1%"}), 1},
        {with(feedback, {"--accuracy", "1.5%", "--series", "E12", "--parts", "1", "--tolerance", "0.1%"}),
         0}}},
      {with(feedback, {"--accuracy", "0.5%", "--series", "E3", "--parts", "1", "--tolerance", "0.1%"}),
       "No limit removed a pair that would otherwise pass.",
       {}},
      // Above the 250 Ω of the smallest networks in parallel, so the search itself finds none.
      {with(feedback, {"--accuracy", "2%", "--range", "1k..1M", "--rout-max", "300"}),
       "Lifting --rout-max 300 Ω alone would let a pair pass.",
       {{with(feedback, {"--accuracy", "2%", "--range", "1k..1M"}), 0}}},
      {narrowCurrent,
       "Lifting any one of --current-min 1 mA and --current-max 1.001 mA would let a pair pass.",
       {}},
      // Either limit alone leaves nothing; the power limit plays no part.
      {with(feedback, {"--accuracy", "2%", "--current-max", "1u", "--rout-max", "10"}),
       "--current-max 1 µA and --rout-max 10 Ω together remove every pair that would otherwise pass; lifting "
       "one alone would not let a pair pass.",
       {{with(feedback, {"--accuracy", "2%"}), 0}}},
      // Without an accuracy: the limits leave only outputs 97 % off, which are not accepted.
      {{"divider", "--vin", "24", "--vout", "3", "--rout-max", "10"},
       "Lifting any one of --power 125 mW and --rout-max 10 Ω would let a pair pass.",
       {{{"divider", "--vin", "24", "--vout", "3"}, 0}}},
      {with(feedback, {"--series", "E3", "--parts", "1"}),
       "Without --accuracy a design is accepted only within 10.000 % of the target beyond its tolerances; "
       "set --accuracy to accept one further off.",
       {{with(feedback, {"--series", "E3", "--parts", "1", "--accuracy", "16%"}), 0}}},
      {{"timing", "--frequency", "2", "--duty", "60%", "--cap-range", "1n..2n"},
       "Without --accuracy a design is accepted only within 10.000 % of the target beyond its tolerances; "
       "set --accuracy to accept one further off.",
       {}},
      // 5 % capacitors cannot give 2 % timing, whatever the resistors; 1 % ones can.
      {timing,
       "No limit removed a choice that would otherwise pass: the ±5 % part tolerance alone sets the best "
       "reachable worst case; ±1 % parts would reach 2.000 %.",
       {{with(timing, {"--cap-tolerance", "1%"}), 0}, {with(timing, {"--cap-tolerance", "2%"}), 1}}},
  };
  for (const auto& c : cases) {
    const ProgramRun run = runCompcalc(c.arguments);
    EXPECT_EQ(run.exitStatus, 1) << c.reason;
    // "No result." has ten characters and a line break follows, so its first occurrence must be 11
    // from the end: the report closes with it and does not say it earlier.
    EXPECT_EQ(run.console.find("No result."), run.console.size() - 11) << c.reason;
    // The reason lies between two markers. The numbers added to the start are the lengths of the
    // markers skipped, 8 for " asked. " and 3 for "%. ". The end marker is checked first, since
    // without it the length of the slice would be meaningless.
    const std::size_t asked = run.errors.find(" asked. ");
    const std::size_t parts = run.errors.find(" Parts: ");
    ASSERT_NE(parts, std::string::npos) << run.errors;
    // After the best reachable worst case ("... is 1.750 %." or "..., D more than the accuracy of A asked.").
    const std::size_t start = asked != std::string::npos ? asked + 8 : run.errors.find("%. ") + 3;
    EXPECT_EQ(run.errors.substr(start, parts - start), c.reason) << run.errors;
    for (const auto& [arguments, status] : c.promised)
      EXPECT_EQ(runCompcalc(arguments).exitStatus, status) << c.reason;
    expectFolderEmpty(run);
  }
}

// A value beyond every network of its parts is no answer, however near the nearest is, unless an
// accuracy takes it in.
TEST(EndToEnd, AValueOutsideItsPartsReachSaysWhatWouldReachIt) {
  const std::string lead = "compcalc: nothing meets the requirements. ";
  const std::string e24 = " Parts: resistors E24 10 Ω..1 MΩ ±1 %, up to 2 parts per network.\n";
  // Two parts reach from 10 / 2 = 5 Ω in parallel to 2 × 1 MΩ in series. 4.7 MΩ would take two
  // parts of 2.35 MΩ; 2.5 MΩ would take two of 1.25 MΩ or a third part. For 2.1 MΩ the nearest
  // network, 2 MΩ, is 4.8 % off, which an accuracy of 10 % accepts.
  const struct {
    Arguments arguments;
    int status;
    std::string errors;
  } cases[] = {
      {{"value", "4M7"},
       1,
       lead + "4.7 MΩ is outside what these parts reach, 5 Ω..2 MΩ: it takes a part of 2.35 MΩ or more." +
           e24},
      {{"value", "2.5M"},
       1,
       lead +
           "2.5 MΩ is outside what these parts reach, 5 Ω..2 MΩ: it takes a part of 1.25 MΩ or more, or "
           "--parts 3." +
           e24},
      {{"value", "1", "--parts", "3"},
       1,
       lead + "1 Ω is outside what these parts reach, 3.333 Ω..3 MΩ: it takes a part of 3 Ω or less. Parts: "
              "resistors "
              "E24 10 Ω..1 MΩ ±1 %, up to 3 parts per network.\n"},
      {{"value", "2.5M", "--parts", "3"}, 0, ""},
      {{"value", "2.1M", "--accuracy", "10%"}, 0, ""},
      {{"value", "4k75", "--series", "E3", "--parts", "1", "--accuracy", "0.1%"},
       1,
       lead + "The nearest network, 4k7, is 1.053 % off, more than the accuracy of 0.100 % asked. Parts: "
              "resistors E3 "
              "10 Ω..1 MΩ ±1 %, up to 1 part per network.\n"},
  };
  for (const auto& c : cases) {
    const ProgramRun run = runCompcalc(c.arguments);
    EXPECT_EQ(run.exitStatus, c.status) << c.arguments[1];
    EXPECT_EQ(run.errors, c.errors);
    expectFolderEmpty(run);
  }
}

// Targets no output of these parts can be told from against them: every candidate would tie at a
// worst error of 100 %, and the program says so instead of weighing them all (it returns; the
// ctest timeout is the only clock). 1e24 and 1e-24 are the largest and smallest magnitudes the
// entry accepts.
TEST(EndToEnd, OutputsLostInRoundingMeetNothing) {
  // In the steered circuit both times share one capacitor, so 1e20 s against 1 ms would need
  // resistors in a ratio of 1e23. A load of 1e-24 Ω shorts the lower network: through 10 Ω from 12
  // V it leaves about 1.2e-24 V, which vanishes against a target of 3.3 V.
  const struct {
    Arguments arguments;
    const char* reason;
  } cases[] = {
      {{"timing", "--high", "1e20", "--low", "1m", "--accuracy", "2%"},
       "No choice of these parts gives both times."},
      {{"timing", "--high", "1e24", "--low", "1m", "--accuracy", "2%"},
       "No choice of these parts gives both times."},
      {{"timing", "--frequency", "1e-18", "--duty", "50%"}, "No choice of these parts gives both times."},
      {{"regulator", "--vref", "1", "--vout", "1e24", "--accuracy", "1%", "--series", "E96"},
       "No pair of these networks gives an output."},
      {{"divider", "--vin", "12", "--vout", "3.3", "--load", "1e-24", "--series", "E96"},
       "No pair of these networks gives an output."},
  };
  for (const auto& c : cases) {
    const ProgramRun run = runCompcalc(c.arguments);
    EXPECT_EQ(run.exitStatus, 1) << c.arguments[0];
    // Compared to the end of the line: these messages stop after the reason and do not list the
    // parts, as the other shortfalls do.
    EXPECT_EQ(run.errors, std::string("compcalc: nothing meets the requirements. ") + c.reason + "\n");
    expectFolderEmpty(run);
  }
}

TEST(EndToEnd, UsageErrorsExitTwoNamingOptionAndText) {
  // The network counts can be recomputed. From n values come n single parts, n(n+1) pairs,
  // n(n+1)(n+2)/3 triples purely in series or in parallel and n²(n+1) mixed ones; n = 961 gives
  // 1186111367. At 12 bytes each that is 13574 MiB, and 512 MiB hold 44739242. In the timing case
  // each list of 257 values takes 261 MiB, which fits alone but not twice.
  const struct {
    Arguments arguments;
    const char* message;
  } cases[] = {
      {{"divider", "--vin", "5x", "--vout", "3"}, "compcalc: --vin: \"5x\" is not a voltage\n"},
      {{"divider", "--vin", "12"}, "compcalc: --vout is required\n"},
      {{"divider", "--vin", "12", "--vout", "3.3", "--bogus", "1"},
       "compcalc: divider: unknown option --bogus (see compcalc divider --help)\n"},
      {{"solve", "G = 1 + R2/R1", "--target=G=11", "--gian", "11"},
       "compcalc: solve: unknown option --gian (see compcalc solve --help)\n"},
      {{"divider", "--vin", "12", "--vout", "3.3", "--accuracy", "1%", "--accuracy=2%"},
       "compcalc: --accuracy: given twice\n"},
      // A value that starts with a dash is the option's value, not an option.
      {{"regulator", "--vref", "1.25", "--vout", "5", "--iadj", "-1u"},
       "compcalc: --iadj: \"-1u\" is negative\n"},
      {{"divider", "--vin", "3", "--vout", "5"}, "compcalc: --vout: \"5\" is not between 0 V and --vin\n"},
      {{"divider", "--ratio", "0.5", "--series", "E7"},
       "compcalc: --series: \"E7\" is not one of E3 E6 E12 E24 E48 E96 E192\n"},
      {{"divider", "--ratio", "0.5", "--parts", "4"}, "compcalc: --parts: \"4\" is not 1, 2 or 3\n"},
      {{"divider", "--ratio", "0.5", "--format", "xml"},
       "compcalc: --format: \"xml\" is not table, csv or json\n"},
      {{"divider", "--ratio", "0.5", "--range", "1M..10"},
       "compcalc: --range: \"1M..10\" is not a range MIN..MAX, MIN.. or ..MAX of resistances\n"},
      {{"divider", "--ratio", "0.5", "--values", "1k,2x"},
       "compcalc: --values: \"2x\" is not a resistance\n"},
      {{"divider", "--ratio", "0.5", "--lower-values", "1k,2x"},
       "compcalc: --lower-values: \"2x\" is not a resistance\n"},
      {{"divider", "--ratio", "0.5", "--total", ".."},
       "compcalc: --total: \"..\" is not a range MIN..MAX, MIN.. or ..MAX of resistances\n"},
      {{"divider", "--vin", "24", "--vout", "3", "--load-tolerance", "10%"},
       "compcalc: --load-tolerance: needs --load\n"},
      {{"divider", "--vin", "24", "--vout", "3", "--load", "90k..110k", "--load-tolerance", "10%"},
       "compcalc: --load-tolerance: cannot go with a range --load MIN..MAX\n"},
      {{"divider", "--ratio", "0.5", "--current-min", "2m", "--current-max", "1m"},
       "compcalc: --current-min: \"2m\" is above --current-max\n"},
      {{"regulator", "--vref", "1.25", "--vout", "5", "--iadj", "100u..50u"},
       "compcalc: --iadj: \"100u..50u\" is not a range MIN..MAX of currents\n"},
      {{"check", "divider", "--vin", "12", "--upper", "1k+2k||3k", "--lower", "1k"},
       "compcalc: --upper: \"1k+2k||3k\" mixes + and || without parentheses\n"},
      {{"check", "divider", "--vin", "12", "--upper", "1k"}, "compcalc: --lower is required\n"},
      {{"check", "regulator", "--vref", "1.25", "--upper", "1k", "--lower", "(1k||2k)+(3k||4k)"},
       "compcalc: --lower: \"(1k||2k)+(3k||4k)\" has more than three parts\n"},
      {{"check", "bom"}, "compcalc: check: \"bom\" is not divider, regulator or timing\n"},
      // A check's networks are given: the parts to choose from and the ranking are not its options.
      {{"check", "divider", "--vin", "12", "--upper", "1k", "--lower", "1k", "--series", "E96"},
       "compcalc: check divider: unknown option --series (see compcalc check divider --help)\n"},
      {{"check", "timing", "--frequency", "2", "--duty", "60%", "--r1", "1k", "--r0", "1k", "--c", "1u",
        "--r0-values", "1k"},
       "compcalc: check timing: unknown option --r0-values (see compcalc check timing --help)\n"},
      {{"check", "timing", "--frequency", "2", "--duty", "60%", "--r1", "100k", "--r0", "10k"},
       "compcalc: --c is required\n"},
      {{"timing", "--frequency", "2", "--duty", "60%", "--ra-values", "100k"},
       "compcalc: --ra-…: the RA network is the 555's; this circuit's are R1 and R0\n"},
      {{"timing", "--frequency", "2", "--duty", "60%", "--circuit", "555", "--rb-range", "1M..10"},
       "compcalc: --rb-range: \"1M..10\" is not a range MIN..MAX, MIN.. or ..MAX of resistances\n"},
      {{"regulator", "--vref", "1.2..", "--vout", "5"},
       "compcalc: --vref: \"1.2..\" is not a range MIN..MAX of voltages\n"},
      {{"divider", "--ratio", "0.5", "--top", "0"}, "compcalc: --top: \"0\" is not a count from 1\n"},
      {{"regulator", "--vref", "1.25", "--vout", "1"}, "compcalc: --vout: \"1\" is not above --vref\n"},
      {{"timing", "--frequency", "1k", "--duty", "40%", "--circuit", "555"},
       "compcalc: --duty: the 555 astable gives a duty above 50 % only (T1 > T0); use --circuit steered\n"},
      {{"timing", "--frequency", "1k", "--duty", "40%", "--cap-tolerance", "5"},
       "compcalc: --cap-tolerance: 5 would be 500 %; write 5%\n"},
      {{"divider", "--vin", "1,5", "--vout", "1"},
       "compcalc: --vin: \"1,5\" has a decimal comma; write 1.5\n"},
      {{"value", "5.1q"}, "compcalc: VALUE: \"5.1q\" is not a resistance\n"},
      {{"value", "1k", "--series", "E192", "--parts", "3"},
       "compcalc: --parts: 3 parts of 961 values make 1186111367 networks; the search's networks would take "
       "13574 MiB, more than its 512 MiB (44739242 networks); narrow --range or take fewer parts\n"},
      // The plain parts options describe a capacitor's parts too, and the message names them.
      {{"value", "100n", "--capacitor", "--series", "E96", "--range", "1p..10u", "--parts", "3"},
       "compcalc: --parts: 3 parts of 673 values make 407788871 networks; the search's networks would take "
       "4667 MiB, more than its 512 MiB (44739242 networks); narrow --range or take fewer parts\n"},
      {{"value", "100n", "--capacitor", "--cap-series", "E96", "--cap-parts", "3"},
       "compcalc: --cap-parts: 3 parts of 481 values make 149074887 networks; the search's networks would "
       "take "
       "1707 MiB, more than its 512 MiB (44739242 networks); narrow --cap-range or take fewer parts\n"},
      // Two lists that fit one by one but not together.
      {{"timing", "--frequency", "1k", "--duty", "50%", "--series", "E96", "--range", "1k..470k", "--parts",
        "3", "--cap-series", "E96", "--cap-range", "1n..470n", "--cap-parts", "3"},
       "compcalc: --parts: 3 parts of 257 values make 22831623 networks; the search's networks would take "
       "523 MiB, more than its 512 MiB (44739242 networks); narrow --range or take fewer parts\n"},
      {{"value", "1k", "--threads", "0"}, "compcalc: --threads: \"0\" is not a count from 1 to 256\n"},
      {{"explode"}, "compcalc: \"explode\" is not a subcommand; see compcalc --help\n"},
      // Values and limits the arithmetic cannot compute with: no network or result may be zero,
      // infinite or not a number.
      {{"timing", "--frequency", "1k", "--duty", "50%", "--values", "1e200", "--cap-values", "1e-200,1e-199"},
       "compcalc: --values: \"1e200\" is outside 1e-24..1e+24, the magnitudes compcalc computes with\n"},
      {{"divider", "--vin", "12", "--vout", "3.3", "--load", "1e308"},
       "compcalc: --load: \"1e308\" is outside 1e-24..1e+24, the magnitudes compcalc computes with\n"},
      {{"divider", "--vin", "12", "--vout", "3.3", "--power", "1e-310"},
       "compcalc: --power: \"1e-310\" is outside 1e-24..1e+24, the magnitudes compcalc computes with\n"},
      {{"value", "1.7976e308"},
       "compcalc: VALUE: \"1.7976e308\" is outside 1e-24..1e+24, the magnitudes compcalc computes with\n"},
      {{"timing", "--frequency", "1k", "--duty", "50%", "--cap-range", "1e-30..1u"},
       "compcalc: --cap-range: \"1e-30..1u\" is outside 1e-24..1e+24, the magnitudes compcalc computes "
       "with\n"},
      {{"value", "1k", "--prefer", "1k,0"}, "compcalc: --prefer: \"0\" is not above 0\n"},
      {{"value", "1k", "--prefer", "-1"}, "compcalc: --prefer: \"-1\" is not above 0\n"},
      {{"value", "1k", "--prefer", "1e30"},
       "compcalc: --prefer: \"1e30\" is outside 1e-24..1e+24, the magnitudes compcalc computes with\n"},
      {{"divider", "--ratio", "0.5", "--top", "100001"}, "compcalc: --top: \"100001\" is more than 100000\n"},
      {{"divider", "--ratio", "0.5", "--top", "99999999999999999999"},
       "compcalc: --top: \"99999999999999999999\" is more than 100000\n"},
      {{"divider", "--ratio", "0.5", "--top", "000"}, "compcalc: --top: \"000\" is not a count from 1\n"},
      {{"value", "1k", "--values", valueList(10001)}, "compcalc: --values: more than 10000 values\n"},
      {{}, "compcalc: a subcommand is required; see compcalc --help\n"},
  };
  // A usage error must print nothing on the console and write no file, so a script cannot take a
  // partial report for a result. The trace uses the message instead of the first argument, because
  // one case has no arguments at all.
  for (const auto& c : cases) {
    const ProgramRun run = runCompcalc(c.arguments);
    EXPECT_EQ(run.exitStatus, 2) << c.message;
    EXPECT_EQ(run.errors, c.message);
    EXPECT_EQ(run.console, "") << c.message;
    expectFolderEmpty(run);
  }
  // CLI11's own errors keep the same shape and status.
  const ProgramRun unknown = runCompcalc({"divider", "--vin", "12", "--vout", "3", "--colour", "red"});
  EXPECT_EQ(unknown.exitStatus, 2);
  // Just the prefix and the option's name are checked, so the wording in between may change
  // without breaking this test.
  EXPECT_TRUE(unknown.errors.starts_with("compcalc: divider: ")) << unknown.errors;
  EXPECT_NE(unknown.errors.find("--colour"), std::string::npos) << unknown.errors;
}

// The report repeats the request, so equal consoles show that the entries were parsed to the same
// numbers and that the echo is made from those numbers, not from the text typed. 3V3 stands for
// 3.3, 2 % for 0.02 and 1meg for 1000000.
TEST(EndToEnd, EntriesAsPeopleTypeThemRunAsThePlainNumbers) {
  const ProgramRun typed = runCompcalc({"divider", "--vin", "5 V", "--vout", "3V3", "--accuracy", "2 %",
                                        "--range", "1 kΩ..1meg", "--top", "3"});
  const ProgramRun plain = runCompcalc({"divider", "--vin", "5", "--vout", "3.3", "--accuracy", "0.02",
                                        "--range", "1000..1000000", "--top", "3"});
  EXPECT_EQ(typed.exitStatus, 0) << typed.errors;
  EXPECT_EQ(typed.console, plain.console);
  EXPECT_EQ(typed.errors, plain.errors);
  expectFolderEmpty(typed);
  expectFolderEmpty(plain);
}

TEST(EndToEnd, HelpAndVersion) {
  const ProgramRun help = runCompcalc({"--help"});
  EXPECT_EQ(help.exitStatus, 0);
  for (const char* name : {"divider", "regulator", "timing", "value"})
    EXPECT_NE(help.console.find(name), std::string::npos);
  const ProgramRun version = runCompcalc({"--version"});
  EXPECT_EQ(version.exitStatus, 0);
  // The version line is compared in full, so this text has to change together with the program's
  // version.
  EXPECT_EQ(version.console, "compcalc 1.0.0\n");
  const ProgramRun dividerHelp = runCompcalc({"divider", "--help"});
  EXPECT_EQ(dividerHelp.exitStatus, 0);
  for (const char* option : {"--vin", "--vout", "--ratio", "--load", "--power", "--current-max", "--total",
                             "--accuracy", "--vin-tolerance", "--series", "--range", "--values", "--parts",
                             "--tolerance", "--prefer", "--top", "--format", "--output"}) {
    EXPECT_NE(dividerHelp.console.find(option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace compcalc
