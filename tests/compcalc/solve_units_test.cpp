// compcalc solve's units end to end: every target's, formula's and bound's column in its unit in
// the table, CSV and JSON, for formulas and templates; the units the request echoes; and --unit's
// accepted and refused forms.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "program_run.hpp"

namespace compcalc {
namespace {

using Arguments = std::vector<std::string>;

// Runs `compcalc solve` once and hands back its exit status, console text and errors. The caller's
// arguments come between "solve" and the options added here, so an option at the end of the list
// must bring its own value.
rc::testing::ProgramRun run(Arguments arguments, const std::string& format = "table") {
  arguments.insert(arguments.begin(), "solve");
  arguments.insert(arguments.end(), {"--top", "2", "--format", format});
  rc::testing::ProgramRun result = rc::testing::runCompcalc(arguments);
  // The run's folder is deleted before returning, so `result.folder` names a path that is gone;
  // callers can use only the captured texts and the status.
  std::filesystem::remove_all(result.folder);
  return result;
}

// The cells of a line of the table, which joins them by two blanks or more.
std::vector<std::string> tableCells(const std::string& line) {
  std::vector<std::string> cells;
  // Leading blanks are skipped, so a cell starts at a character that is not a blank. "  fc  1.592
  // kHz" gives "fc" and "1.592 kHz": the single blank between number and unit does not split a
  // cell.
  std::size_t at = line.find_first_not_of(' ');
  while (at != std::string::npos) {
    const std::size_t gap = line.find("  ", at);
    // For the last cell `gap` is npos; `gap - at` is then still larger than what is left, and
    // substr stops at the line's end.
    cells.push_back(line.substr(at, gap - at));
    // Blanks at the end of the line make the second search return npos too, which ends the loop
    // without adding an empty cell.
    at = gap == std::string::npos ? gap : line.find_first_not_of(' ', gap);
  }
  return cells;
}

// Keeps empty cells, since an empty unit cell has a meaning here and dropping it would shift every
// later column against the heading.
std::vector<std::string> csvCells(const std::string& line) {
  std::vector<std::string> cells;
  std::stringstream stream(line);
  for (std::string cell; std::getline(stream, cell, ',');) cells.push_back(cell);
  // getline yields nothing after a final comma: "a,b," gives "a" and "b" from the loop, and the
  // third, empty cell is added here.
  if (line.ends_with(",")) cells.emplace_back();
  return cells;
}

// A column's unit as the outputs give it: "" for a plain number, "?" for none that can be told.
struct Column {
  std::string name;  // a target's or formula's name, or a bound's text
  std::string unit;
};

// One command line and the columns to look for in its outputs. `what` labels the failures; columns
// that are not listed in `columns` go unchecked.
struct UnitCase {
  const char* what;
  Arguments arguments;
  std::vector<Column> columns;
};

// A table cell of `unit`: the number (after a bound's ≤ or ≥) with an SI prefix and the unit, or bare.
bool printedIn(std::string cell, const std::string& unit) {
  for (const std::string mark : {"≤", "≥"}) {
    // The marks take several bytes in UTF-8, so the erase goes by the mark's size and not by one
    // character.
    if (cell.starts_with(mark)) cell.erase(0, mark.size());
  }
  // Without a blank this is npos, and `number` below becomes the whole cell.
  const std::size_t blank = cell.find(' ');
  const std::string number = cell.substr(0, blank);
  char* end = nullptr;
  std::strtod(number.c_str(), &end);
  // strtod must have consumed the whole number, so "1.5k" fails with `end` at the k. The empty
  // string needs its own test: there `end` equals both the start and the end and would pass.
  if (number.empty() || end != number.c_str() + number.size()) return false;
  // A bare number must stand alone: "11" passes, "11 V" does not. "?" is treated the same, because
  // the table shows no mark for a unit that cannot be told.
  if (unit.empty() || unit == "?") return blank == std::string::npos;
  if (blank == std::string::npos) return false;
  const std::string rest = cell.substr(blank + 1);
  if (rest == unit) return true;
  // One prefix at most, written directly before the unit: for "Hz" the rest may be "Hz" or "kHz",
  // but not "k Hz" or "kV".
  for (const std::string prefix : {"p", "n", "µ", "m", "k", "M", "G"}) {
    if (rest == prefix + unit) return true;
  }
  return false;
}

// Runs the same arguments in all three formats and compares each listed column in the first
// result. It returns void because the ASSERT macros leave by a plain return; a failed one ends
// this case, and the caller's loop goes on with the next.
void expectUnits(const UnitCase& c) {
  SCOPED_TRACE(c.what);
  const rc::testing::ProgramRun jsonRun = run(c.arguments, "json");
  ASSERT_EQ(jsonRun.exitStatus, 0) << jsonRun.errors;
  const nlohmann::json json = nlohmann::json::parse(jsonRun.console);
  // Must come before `[0]`: indexing an empty array of a const json is undefined.
  ASSERT_FALSE(json["results"].empty());
  const nlohmann::json& first = json["results"][0];
  const rc::testing::ProgramRun csvRun = run(c.arguments, "csv");
  std::istringstream csvLines(csvRun.console);
  std::string heading;
  std::string row;
  std::getline(csvLines, heading);
  std::getline(csvLines, row);
  const std::vector<std::string> csvHeading = csvCells(heading);
  const std::vector<std::string> csvRow = csvCells(row);
  const rc::testing::ProgramRun tableRun = run(c.arguments);
  const std::string& table = tableRun.console;
  // The heading is taken to be the line after the first blank line, and the first result the line
  // right below it. Text added to the output with a blank line of its own before the table would
  // move both.
  const std::size_t headingAt = table.find("\n\n") + 2;
  const std::size_t rowAt = table.find('\n', headingAt) + 1;
  const std::vector<std::string> tableHeading = tableCells(table.substr(headingAt, rowAt - 1 - headingAt));
  const std::vector<std::string> tableRow = tableCells(table.substr(rowAt, table.find('\n', rowAt) - rowAt));
  // Cells are matched by position, so the counts must agree before a heading's index may be used
  // on the row. An empty table cell would vanish in tableCells and show up here.
  ASSERT_EQ(tableHeading.size(), tableRow.size()) << table;

  for (const Column& column : c.columns) {
    SCOPED_TRACE(column.name);
    // JSON: beside the target's, formula's or bound's numbers; null for none that can be told.
    const nlohmann::json expected =
        column.unit == "?" ? nlohmann::json(nullptr) : nlohmann::json(column.unit);
    std::string csvName = column.name;
    // A target or formula has three table columns, its figure and the least and greatest; a bound
    // has one, set in the last branch below.
    std::vector<std::string> tableColumns = {column.name, column.name + " min", column.name + " max"};
    // `contains` is asked first because a const json may not be indexed by a key it lacks. A name
    // found under neither targets nor formulas is looked up as a bound's text.
    if (first["targets"].contains(column.name)) {
      EXPECT_EQ(first["targets"][column.name]["unit"], expected);
      EXPECT_EQ(json["request"]["targets"][column.name]["unit"], expected);
    } else if (first["formulas"].contains(column.name)) {
      EXPECT_EQ(first["formulas"][column.name]["unit"], expected);
    } else {
      const nlohmann::json& bounds = first["bounds"];
      std::size_t b = 0;
      while (b < bounds.size() && bounds[b]["bound"] != column.name) ++b;
      // Reaching the size means that no bound has this text; stopping here keeps the next line
      // from reading past the array.
      ASSERT_LT(b, bounds.size());
      EXPECT_EQ(bounds[b]["unit"], expected);
      // The CSV names bounds by their place, counted from 1: the bound at index 0 has the column
      // "bound1_unit".
      csvName = "bound" + std::to_string(b + 1);
      tableColumns = {column.name};
    }
    // CSV: a NAME_unit column, empty for none.
    const auto unitColumn = std::find(csvHeading.begin(), csvHeading.end(), csvName + "_unit");
    ASSERT_NE(unitColumn, csvHeading.end()) << heading;
    // A plain number and a unit that cannot be told are both empty here; only the JSON check above
    // separates them, as "" and null.
    EXPECT_EQ(csvRow.at(static_cast<std::size_t>(unitColumn - csvHeading.begin())),
              column.unit == "?" ? "" : column.unit);
    // The table: every figure of the column in the unit.
    for (const std::string& name : tableColumns) {
      const auto at = std::find(tableHeading.begin(), tableHeading.end(), name);
      ASSERT_NE(at, tableHeading.end()) << name << "\n" << table;
      const std::string& cell = tableRow[static_cast<std::size_t>(at - tableHeading.begin())];
      EXPECT_TRUE(printedIn(cell, column.unit)) << name << ": " << cell;
    }
  }
}

TEST(SolveUnits, EveryColumnInItsUnitInTableCsvAndJson) {
  // One part per network keeps the searches small, and the 10 % window leaves room for a design to
  // be found, which expectUnits needs.
  const Arguments onePart = {"--parts", "1", "--cap-parts", "1", "--accuracy", "10%"};
  const auto with = [&](Arguments arguments) {
    arguments.insert(arguments.end(), onePart.begin(), onePart.end());
    return arguments;
  };
  // Several cases come in pairs that differ only in where the unit comes from. Vref=0.8V makes
  // Vout a voltage, while a bare 0.8 leaves it "?"; R1 + C is "?" until --unit declares it F; and
  // G = K*R1/R2 is in volts with K=V but plain with G=1.
  const std::vector<UnitCase> cases = {
      {"a corner without its unit", with({"--template", "lowpass", "--corner", "1.59k"}), {{"fc", "Hz"}}},
      {"a corner and a time constant",
       with({"fc = 1/(2*pi*R*C)", "T = R*C", "--target", "fc=1kHz"}),
       {{"fc", "Hz"}, {"T", "s"}}},
      {"an LED's current and power from bare values",
       with({"--template", "led", "--supply", "5", "--vf", "2", "--current", "10m"}),
       {{"I", "A"}, {"P", "W"}}},
      {"a window's thresholds",
       with({"--template", "window", "--supply", "5", "--vlow", "1", "--vhigh", "2"}),
       {{"Vhigh", "V"}, {"Vlow", "V"}}},
      {"an attenuator's level and impedance",
       {"--template", "pad-pi", "--attenuation", "10dB", "--impedance", "50"},
       {{"A", "dB"}, {"Zin", "Ω"}}},
      {"a gain", with({"--template", "noninverting", "--gain", "11"}), {{"G", ""}}},
      {"a difference amplifier's gains",
       with({"--template", "difference", "--gain", "10", "--series", "E12", "--range", "1k..100k"}),
       {{"G", ""}, {"Acm", ""}}},
      {"a voltage from its reference's unit, and a bound's resistance",
       with({"--const", "Vref=0.8V±1%", "Vout = Vref*(1 + Rt/Rb)", "--target", "Vout=3.3~3%", "--bound",
             "Rt+Rb <= 200k"}),
       {{"Vout", "V"}, {"Rt+Rb <= 200k", "Ω"}}},
      {"a bare reference, so a voltage that cannot be told",
       with({"--const", "Vref=0.8", "Vout = Vref*(1 + Rt/Rb)", "--target", "Vout=3.3"}),
       {{"Vout", "?"}}},
      {"a level in dB typed so", with({"A = 20*log(1 + R2/R1)", "--target", "A=20dB"}), {{"A", "dB"}}},
      {"a unit without a name of its own", with({"X = R1*R2", "--target", "X=1M"}), {{"X", "Ω²"}}},
      {"a sum of unlike units",
       {"f = R1 + C", "--var", "R1=1k", "--var", "C=1n", "--target", "f=1k"},
       {{"f", "?"}}},
      {"a sum of unlike units declared",
       {"f = R1 + C", "--var", "R1=1k", "--var", "C=1n", "--target", "f=1k", "--unit", "f=F"},
       {{"f", "F"}}},
      {"a constant's unit declared",
       with({"G = K*R1/R2", "--const", "K=2", "--unit", "K=V", "--target", "G=2"}),
       {{"G", "V"}}},
      {"a plain number declared",
       with({"G = K*R1/R2", "--const", "K=2", "--unit", "G=1", "--target", "G=2"}),
       {{"G", ""}}},
  };
  for (const UnitCase& c : cases) expectUnits(c);
}

TEST(SolveUnits, TheRequestEchoesEachValueInItsUnit) {
  // The supply, forward voltage and current are typed without units, so the units in the echo come
  // from the template. The 30 mW looked for below is (5 − 2) V · 10 mA, reached with R = 300 Ω.
  const rc::testing::ProgramRun led =
      run({"--template", "led", "--supply", "5", "--vf", "2", "--current", "10m", "--parts", "1"});
  ASSERT_EQ(led.exitStatus, 0) << led.errors;
  // The leading newline and blanks tie each text to the start of its line, and the closing newline
  // of the constants rules out anything after the unit. The target's text stops at "within",
  // leaving its window open.
  for (const char* line :
       {"\n  constant Vs = 5 V\n", "\n  constant Vf = 2 V\n", "\n  target I = 10mA within"})
    EXPECT_NE(led.console.find(line), std::string::npos) << line << "\n" << led.console;
  // The LED's power was a bare number.
  EXPECT_NE(led.console.find(" 30 mW"), std::string::npos) << led.console;
  const nlohmann::json json = nlohmann::json::parse(
      run({"--template", "led", "--supply", "5", "--vf", "2", "--current", "10m", "--parts", "1"}, "json")
          .console);
  // Compared exactly: the "10m" typed must be read as the same double as the literal 0.01.
  EXPECT_EQ(json["request"]["targets"]["I"]["value"], 0.01);
  EXPECT_EQ(json["request"]["constants"]["Vs"]["unit"], "V");
  EXPECT_EQ(json["results"][0]["variables"]["R"]["unit"], "Ω");

  const rc::testing::ProgramRun pad = run({"--template", "pad-pi", "--attenuation", "10dB", "--impedance",
                                           "50", "--parts", "1", "--accuracy", "5%"});
  EXPECT_NE(pad.console.find("\n  constant Z = 50 Ω\n"), std::string::npos) << pad.console;
  EXPECT_NE(pad.console.find("\n  target A = 10 dB within"), std::string::npos) << pad.console;

  // The difference amplifier's rejection in dB.
  const rc::testing::ProgramRun difference =
      run({"--template", "difference", "--gain", "10", "--series", "E12", "--range", "1k..100k", "--parts",
           "1", "--accuracy", "5%"});
  const std::size_t headingAt = difference.console.find("\n\n") + 2;
  const std::size_t rowAt = difference.console.find('\n', headingAt) + 1;
  const std::vector<std::string> heading =
      tableCells(difference.console.substr(headingAt, rowAt - 1 - headingAt));
  const std::vector<std::string> row =
      tableCells(difference.console.substr(rowAt, difference.console.find('\n', rowAt) - rowAt));
  // The check below reads the row's last cell, so CMRR must be the last column; a column added
  // after it would be tested in its place.
  ASSERT_EQ(heading.back(), "CMRR") << difference.console;
  EXPECT_TRUE(row.back().ends_with(" dB")) << row.back();
}

TEST(SolveUnits, UnitsGivenAreAcceptedOrRefusedWithTheReason) {
  const Arguments corner = {"fc = 1/(2*pi*R*C)", "T = R*C", "--target",    "fc=1k",
                            "--parts",           "1",       "--cap-parts", "1"};
  // Copies `corner`, so each case starts from the same two formulas and adds only its own options.
  const auto with = [&](Arguments more) {
    Arguments arguments = corner;
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
  };
  // The unit may be declared at either end of G = K*R1: K=1 makes K plain and G a resistance,
  // while G=ohm fits the same formula from the other side. The last case gives a level a negative
  // target in its declared dB.
  for (const Arguments& accepted : {with({"--unit", "fc=Hz"}), with({"--unit", "T=s"}),
                                    Arguments{"G = K*R1", "--const", "K=2", "--unit", "K=1", "--target",
                                              "G=2k", "--parts", "1", "--accuracy", "5%"},
                                    Arguments{"G = K*R1", "--const", "K=2", "--unit", "G=ohm", "--target",
                                              "G=2k", "--parts", "1", "--accuracy", "5%"},
                                    Arguments{"A = 20*log(R2/R1)", "--unit", "A=dB", "--target", "A=-6dB",
                                              "--parts", "1", "--accuracy", "5%"}}) {
    const rc::testing::ProgramRun result = run(accepted);
    EXPECT_EQ(result.exitStatus, 0) << accepted.back() << ": " << result.errors;
  }

  struct Refused {
    // Here `message` is the reason alone; the program's name before it and the newline after it
    // are added in the comparison below.
    Arguments arguments;
    std::string message;
  };
  // A declaration is refused even when it agrees with what is known: R=Ω because R is a part, and
  // the second T=s because it repeats the first.
  const std::vector<Refused> refused = {
      {with({"--unit", "fc=kHz"}),
       "--unit fc: \"kHz\" is not a unit: V, A, Ω (or ohm), F, Hz, s, W, dB, or 1 for a plain number"},
      {with({"--unit", "fc"}), "--unit: \"fc\" is not NAME=VALUE"},
      {with({"--unit", "fc=V"}),
       "--unit fc: \"V\" is a voltage (V), but fc = 1/(2*pi*R*C) is a frequency (Hz)"},
      {with({"--unit", "T=1"}), "--unit T: \"1\" is a plain number, but T = R*C is a time (s)"},
      {with({"--unit", "R=Ω"}), "--unit R: R is a part, in Ω"},
      {with({"--unit", "C=F"}), "--unit C: C is a part, in F"},
      {with({"--unit", "X=V"}), "--unit X: no formula or --const is called X"},
      {with({"--unit", "T=s", "--unit", "T=s"}), "--unit T: given twice"},
      {{"fc = 1/(2*pi*R*C)", "--target", "fc=1kV"},
       "--target fc: \"1kV\" is a voltage (V), but fc = 1/(2*pi*R*C) is a frequency (Hz)"},
      {{"fc = 1/(2*pi*R*C)", "--target", "fc=1k", "--bound", "R*C <= 5V"},
       "bound 1: its limit is a voltage (V), but R*C is a time (s)"},
      {{"G = K*R1/R2", "--const", "K=5V", "--unit", "K=A", "--target", "G=2"},
       "--unit K: --const K is a voltage (V)"},
      {{"G = K*R1/R2", "--const", "K=4V..5A", "--target", "G=2"},
       "--const K: \"5A\" is a current (A), the value before it a voltage (V)"},
      {{"--template", "led", "--supply", "5A", "--vf", "2", "--current", "10m"},
       "--supply: \"5A\" is a current (A), not a voltage (V)"},
      // A bare prefix takes the formula's unit, and where that unit refuses it, says why.
      {{"--template", "led", "--supply", "5", "--vf", "2", "--current", "1M"},
       "--target I: \"1M\": M is mega; write 1m for milli"},
  };
  for (const Refused& r : refused) {
    const rc::testing::ProgramRun result = run(r.arguments);
    EXPECT_EQ(result.exitStatus, 2) << r.message;
    // Compares the whole error text, so a second message or a warning beside the reason also fails
    // the case.
    EXPECT_EQ(result.errors, "compcalc: " + r.message + "\n");
  }
}

}  // namespace
}  // namespace compcalc
