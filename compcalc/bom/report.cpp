/*
 * Turns a finished board choice into the text the user reads, as a table, CSV or JSON.
 * renderBoardReport first has billOfMaterials merge the parts of the chosen results into lines,
 * then hands report and lines to the writer of the requested format. Each writer runs one body
 * function for the chosen board and again for each alternative, whose bill of materials is
 * computed on the spot. Nothing is kept between calls, and the report is only read.
 */
#include "compcalc/bom/report.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <string_view>

#include "compcalc/bom/model.hpp"
#include "compcalc/model/si_format.hpp"
#include "compcalc/report/csv_field.hpp"
#include "compcalc/report/result_json.hpp"

namespace compcalc {
namespace {

std::string kindName(ComponentKind kind) {
  return kind == ComponentKind::resistor ? "resistor" : "capacitor";
}

// CSV and JSON print this flag, while boardTable words the same three conditions in its summary,
// so a new reason for a choice to be unproven has to go into both.
bool isOptimal(const BoardReport& report) {
  return report.limitedNames.empty() && !report.timeLimitReached && report.unprovenBecause.empty();
}

// "1 requirement", "2 requirements".
template <typename Count>
std::string counted(Count count, std::string_view noun) {
  // Zero takes the plural as well: "0 values".
  return fmt::format("{} {}{}", count, noun, count == 1 ? "" : "s");
}

// nameList - `names` joined by `separator`, so that the text splits back into them: a name that
// holds the separator's first character or a double quote, begins or ends with a blank, or begins
// with one of `quotedStarts`, is written in double quotes, its own quotes doubled.
std::string nameList(const std::vector<std::string>& names, std::string_view separator,
                     std::string_view quotedStarts) {
  std::string list;
  for (const std::string& name : names) {
    if (!list.empty()) list += separator;
    assert(!name.empty());  // a board line names its requirement
    // Only the separator's first character is looked for, so with ", " the name `a b` stays bare
    // while `a,b` is quoted. front() and back() need a name that isn't empty.
    const bool quoted = name.find_first_of(std::string{separator.front(), '"'}) != std::string::npos ||
                        name.front() == ' ' || name.front() == '\t' || name.back() == ' ' ||
                        name.back() == '\t' || quotedStarts.find(name.front()) != std::string_view::npos;
    if (!quoted) {
      list += name;
      continue;
    }
    list += '"';
    // A quote inside the name is appended twice: `5"rail` becomes `"5""rail"`.
    for (const char c : name) list.append(c == '"' ? 2 : 1, c);
    list += '"';
  }
  return list;
}

int partTotal(const std::vector<BomLine>& bom) {
  int parts = 0;
  for (const BomLine& line : bom) parts += line.count;
  return parts;
}

// One board in the table: the bill of materials, then each requirement's heading and result line.
std::string boardTableBody(const std::vector<BoardRequirement>& requirements,
                           const std::vector<BomLine>& bom) {
  // The heading's spacing matches the widths in the row format below: 10 columns, two blanks, 5
  // columns, two blanks. Change them together.
  std::string text = "value       count  used by\n";
  for (const BomLine& line : bom) {
    // {fmt} pads by display width, so "Ω" and "µ" take one column.
    text += fmt::format("{:<10}  {:>5}  {}\n", formatSi(line.value, unitOf(line.kind)), line.count,
                        nameList(line.usedBy, ", ", ""));
  }
  for (const BoardRequirement& requirement : requirements) {
    text += "\n" + requirement.name + ": " + requirement.subcommand + "\n";
    // The layout is dereferenced unchecked, so each result must carry one by the time it is
    // printed.
    text += tableHeading(*requirement.result.layout) + "\n";
    text += tableLine(requirement.result) + "\n";
  }
  return text;
}

// The table: a summary, the bill of materials, then each requirement's heading and result line.
std::string boardTable(const BoardReport& report, const std::vector<BomLine>& bom) {
  std::string text = "compcalc bom " + report.boardName + "\n";
  text += "  " + counted(report.requirements.size(), "requirement") + "; ";
  // The first condition that holds picks the wording: a board that ran out of time and also had
  // limited candidates reports only the time limit. The last branch is thus reached only with at
  // least one limited name to list.
  if (report.timeLimitReached) {
    text += fmt::format(
        "the fewest values found within the time limit of {} (not proven: at least {} values; "
        "found {})\n",
        formatSi(report.timeLimit, Unit::second), report.valueLowerBound, report.costedValues);
  } else if (!report.unprovenBecause.empty()) {
    text += fmt::format("the fewest values found: {} (not proven: at least {} values; found {})\n",
                        report.unprovenBecause, report.valueLowerBound, report.costedValues);
  } else if (report.limitedNames.empty()) {
    text += "the fewest values over every passing candidate and every build (proven)\n";
  } else {
    text += fmt::format("the fewest values over the best {} candidates of {} (not proven for all)\n",
                        report.candidateLimit, nameList(report.limitedNames, ", ", ""));
  }
  // bom.size() counts every distinct value on the board, preferred ones included, so it can be
  // larger than costedValues.
  text += fmt::format("  {}, {} (each requirement's own best: {})\n\n", counted(bom.size(), "distinct value"),
                      counted(partTotal(bom), "part"), counted(report.valuesAlone, "value"));
  text += boardTableBody(report.requirements, bom);
  for (std::size_t a = 0; a < report.alternatives.size(); ++a) {
    const std::vector<BomLine> other = billOfMaterials(report.alternatives[a]);
    // The chosen board counts as number 1, so alternatives[0] is printed as alternative 2.
    // boardCsv numbers them the same way.
    text += fmt::format("\nalternative {}: {}, {}\n\n", a + 2, counted(other.size(), "distinct value"),
                        counted(partTotal(other), "part"));
    text += boardTableBody(report.alternatives[a], other);
  }
  return text;
}

// One board in CSV: the bill of materials, then each requirement's heading and row.
std::string boardCsvBody(const std::vector<BoardRequirement>& requirements, const std::vector<BomLine>& bom) {
  std::string text = "kind,value,count,used_by\n";
  for (const BomLine& line : bom) {
    text += fmt::format("{},{},{},{}\n", kindName(line.kind), formatNumber(line.value), line.count,
                        // The starts csvText would guard: the field then starts with a quote instead.
                        csvText(nameList(line.usedBy, ";", "=+-@\t\r")));
  }
  for (const BoardRequirement& requirement : requirements) {
    // The heading is repeated for every requirement because the columns come from that
    // requirement's own layout. The leading "requirement," pairs with the name that starts the
    // row.
    text += "\nrequirement," + csvHeading(*requirement.result.layout) + "\n";
    text += csvText(requirement.name) + "," + csvRow(requirement.result) + "\n";
  }
  return text;
}

std::string boardCsv(const BoardReport& report, const std::vector<BomLine>& bom) {
  std::string text = boardCsvBody(report.requirements, bom);
  for (std::size_t a = 0; a < report.alternatives.size(); ++a) {
    text += fmt::format("\nalternative,{}\n", a + 2);
    text += boardCsvBody(report.alternatives[a], billOfMaterials(report.alternatives[a]));
  }
  text += fmt::format("\noptimal,{}\ntime_limit_reached,{}\nvalues,{}\nlower_bound,{}\n", isOptimal(report),
                      report.timeLimitReached, report.costedValues, report.valueLowerBound);
  return text;
}

// One board in JSON: "bom" and "requirements".
void addBoardJson(nlohmann::json& document, const std::vector<BoardRequirement>& requirements,
                  const std::vector<BomLine>& bom) {
  // Set to an array up front so that a board without parts gives [] and not a missing key.
  document["bom"] = nlohmann::json::array();
  for (const BomLine& line : bom) {
    // The value goes out as a plain number, without unit or prefix, and the names as an array, so
    // neither needs nameList's quoting.
    document["bom"].push_back({{"kind", kindName(line.kind)},
                               {"value", line.value},
                               {"count", line.count},
                               {"used_by", line.usedBy}});
  }
  document["requirements"] = nlohmann::json::array();
  for (const BoardRequirement& requirement : requirements) {
    document["requirements"].push_back({{"name", requirement.name},
                                        {"subcommand", requirement.subcommand},
                                        {"result", resultJson(requirement.result)}});
  }
}

std::string boardJson(const BoardReport& report, const std::vector<BomLine>& bom) {
  nlohmann::json document = {{"command", "compcalc bom"}, {"board", report.boardName}};
  addBoardJson(document, report.requirements, bom);
  document["alternatives"] = nlohmann::json::array();
  for (const std::vector<BoardRequirement>& alternative : report.alternatives) {
    nlohmann::json board = nlohmann::json::object();
    addBoardJson(board, alternative, billOfMaterials(alternative));
    document["alternatives"].push_back(std::move(board));
  }
  document["optimal"] = isOptimal(report);
  document["time_limit_reached"] = report.timeLimitReached;
  document["values"] = report.costedValues;
  document["lower_bound"] = report.valueLowerBound;
  // nlohmann::json keeps object keys sorted, so the order of the assignments above doesn't show in
  // the output. dump throws if a string, such as a name, isn't valid UTF-8.
  return document.dump(2) + "\n";
}

}  // namespace

// Searches the lines so far for each placed part, adding one when none matches. With 10k used
// twice by requirement A and once by B, the line ends with count 3 and usedBy {A, B}.
std::vector<BomLine> billOfMaterials(const std::vector<BoardRequirement>& requirements) {
  std::vector<BomLine> bom;
  for (const BoardRequirement& requirement : requirements) {
    for (const PlacedNetwork& network : requirement.result.networks) {
      for (const double part : network.parts) {
        // Values are matched by samePartValue, not ==, and the line keeps the value of the first
        // part that opened it. The kind must match too, so a resistor and a capacitor of equal
        // number stay apart.
        auto line = std::find_if(bom.begin(), bom.end(), [&](const BomLine& l) {
          return l.kind == network.kind && samePartValue(l.value, part);
        });
        // insert may reallocate, so `line` is taken from its return value. The new line starts at
        // 0 because the increment below counts its first part.
        if (line == bom.end()) line = bom.insert(bom.end(), BomLine{network.kind, part, 0, {}});
        ++line->count;
        // Comparing with the last name is enough, since all parts of one requirement are visited
        // in a row.
        if (line->usedBy.empty() || line->usedBy.back() != requirement.name)
          line->usedBy.push_back(requirement.name);
      }
    }
  }
  // Sorting waits until all parts are merged; it moves whole lines, so usedBy stays in requirement
  // order.
  std::sort(bom.begin(), bom.end(), [](const BomLine& a, const BomLine& b) {
    if (a.kind != b.kind) return a.kind == ComponentKind::resistor;
    return a.value < b.value;
  });
  return bom;
}

std::string renderBoardReport(const BoardReport& report, OutputFormat format) {
  const std::vector<BomLine> bom = billOfMaterials(report.requirements);
  switch (format) {
    case OutputFormat::table:
      return boardTable(report, bom);
    case OutputFormat::csv:
      return boardCsv(report, bom);
    case OutputFormat::json:
      return boardJson(report, bom);
  }
  // Reached only if `format` holds none of the three enumerators; the result is then an empty
  // string.
  return {};
}

}  // namespace compcalc
