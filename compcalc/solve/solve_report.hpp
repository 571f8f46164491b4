// The report of compcalc solve: a table with a column per variable, per target (value, error,
// worst-case range, worst error), per formula shown without a target and per bound; CSV and JSON
// with the same numbers in SI base units, each group of them with its unit.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "compcalc/model/quantity.hpp"
#include "compcalc/report/report_format.hpp"
#include "compcalc/solve/search.hpp"
#include "compcalc/solve/units.hpp"

namespace compcalc::solve {

// What the columns hold, from the request.
// A figure a template works out from a result's worst cases, such as a difference amplifier's
// common-mode rejection.
struct DerivedColumn {
  std::string name;   // "cmrr_db"
  std::string label;  // "CMRR"
  SolveUnit unit;
  std::function<double(const SolveResult&)> value;
};

struct SolveColumns {
  std::vector<std::string> variables;
  std::vector<SolveUnit> variableUnits;
  std::vector<std::string> targets;
  std::vector<SolveUnit> targetUnits;
  std::vector<std::string> shown;  // the formulas without a target
  std::vector<SolveUnit> shownUnits;
  std::vector<std::string> bounds;  // "Rt+Rb <= 200k"
  std::vector<SolveUnit> boundUnits;
  std::vector<DerivedColumn> derived;
};

struct SolveReport {
  std::vector<std::string> requirements;  // the request in words, one line each
  nlohmann::json request;
  SolveColumns columns;
  std::vector<SolveResult> results;  // best first
  std::string shortfall;
  bool timeLimitReached = false;  // the search was cut: the results are the best found by then
  double timeLimit = 0;           // in seconds
};

// unitJson - a unit as CSV and JSON give it: its symbol, "" for a plain number, null for one of no
// unit that can be told.
nlohmann::json unitJson(const SolveUnit& unit);

// renderSolveReport - the report in `format`, ending in a line end. A worst case that is an interval
// bound prints with "≤" before the worst error in the table, and "exact": false in CSV and JSON. A
// search cut by its time limit says so in a line after the request in the table, in a last CSV
// record "time_limit_reached,true" after a blank line, and as "time_limit_reached" in JSON (there
// always). Every number of the table prints with its unit; CSV has a column NAME_unit after each
// variable's, target's, formula's and bound's own ("bound1_unit"), JSON a "unit" beside each (in the
// request's targets and constants too): "" for a plain number, null (empty in CSV) for one of no
// unit that can be told.
std::string renderSolveReport(const SolveReport& report, OutputFormat format);

}  // namespace compcalc::solve
