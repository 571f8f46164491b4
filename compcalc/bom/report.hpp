// What `compcalc bom` prints: the bill of materials of the chosen results, then each
// requirement's result as its subcommand prints it.
#pragma once

#include <string>
#include <vector>

#include "compcalc/report/report_format.hpp"
#include "compcalc/search/result.hpp"

namespace compcalc {

// One line of the bill of materials: a part value, how many parts of it the board takes, and
// the requirements that take them (in the file's order).
struct BomLine {
  ComponentKind kind = ComponentKind::resistor;
  double value = 0;
  int count = 0;
  std::vector<std::string> usedBy;
};

struct BoardRequirement {
  std::string name;
  std::string subcommand;
  Result result;
};

struct BoardReport {
  std::string boardName;  // the file as messages name it
  std::vector<BoardRequirement> requirements;
  // The requirements that offered only the best N; with none, the choice is optimal over every
  // passing candidate.
  std::vector<std::string> limitedNames;
  std::size_t candidateLimit = 0;
  int valuesAlone = 0;            // distinct values when every requirement takes its own best result
  double timeLimit = 0;           // seconds
  bool timeLimitReached = false;  // the choice is the best found by then, not proven
  int valueLowerBound = 0;        // proven: no board has fewer costed values (not on --prefer)
  int costedValues = 0;           // the costed values of the board found
  // Further optimal value sets (--alternatives), each a board like `requirements`.
  std::vector<std::vector<BoardRequirement>> alternatives;
  // Empty, or why no exact method took the board though the time limit was not reached (a clause):
  // the choice is the best found, not proven.
  std::string unprovenBecause{};
};

// billOfMaterials - resistors, then capacitors, each ascending by value.
std::vector<BomLine> billOfMaterials(const std::vector<BoardRequirement>& requirements);

// renderBoardReport - the report in `format`, ending in a line end. The choice is optimal when no
// requirement was cut to the candidate limit, the time limit was not reached and no reason leaves
// it unproven. The table: a summary, the bill of materials with each line's users joined by ", ",
// then each requirement. CSV: the bill of materials (kind, value, count, used_by: one field of the
// names joined by ";"), a blank line, then per requirement its heading and its row, each led by the
// name; each alternative the same after a line "alternative,N"; last the lines "optimal,BOOL",
// "time_limit_reached,BOOL", "values,N" and "lower_bound,N". Where names are joined, one that holds
// the separator or a double quote, begins or ends with a blank, or in CSV begins like a formula
// (=, +, -, @), is written in double quotes, its own doubled. JSON: {"command", "board", "bom"
// (used_by an array), "requirements", "alternatives" (each {"bom", "requirements"}), "optimal",
// "time_limit_reached", "values", "lower_bound"}.
std::string renderBoardReport(const BoardReport& report, OutputFormat format);

}  // namespace compcalc
