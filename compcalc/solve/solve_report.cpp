/*
 * Turns a finished SolveReport into one string: a padded text table, CSV or JSON.
 * renderSolveReport picks the form; the table and CSV writers lay out a heading from SolveColumns
 * and then append each result's cells in the same sequence, while the JSON writer nests the
 * outcomes under names. Outcomes are matched to their names and units by position, so the vectors
 * of SolveColumns must run parallel to those of each SolveResult.
 */
#include "compcalc/solve/solve_report.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "compcalc/model/cut_search_text.hpp"
#include "compcalc/model/si_format.hpp"

namespace compcalc::solve {

namespace {

// Counts UTF-8 characters rather than bytes by skipping continuation bytes, those of the form
// 10xxxxxx. "Ω" is CE A9: CE counts and A9 does not, so it takes one column, where size() would
// give two and shift the cells after it.
std::size_t characterCount(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(
      text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Rows of cells, the first the heading; each column as wide as its widest cell, the first
// `leftAligned` columns (the networks) left-aligned, the numbers right-aligned, joined by two blanks.
std::string alignedTable(const std::vector<std::vector<std::string>>& rows, std::size_t leftAligned) {
  // Needs at least one row, and no row longer than the first, since the heading's length alone
  // sets how many widths there are.
  std::vector<std::size_t> widths(rows.front().size(), 0);
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], characterCount(row[c]));
  }
  std::string text;
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      const std::string padding(widths[c] - characterCount(row[c]), ' ');
      line += (c < leftAligned ? row[c] + padding : padding + row[c]) + "  ";
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += line + "\n";
  }
  return text;
}

// An interval range encloses the true one, so the worst error drawn from it can only be too large;
// the sign marks it as an upper limit.
std::string worstText(const TargetOutcome& outcome) {
  return (outcome.exact ? "" : "≤") + formatPercent(outcome.worstError, false);
}

// Builds all cells as text first and leaves the widths to alignedTable. The cells must follow the
// heading's order: variables, five per target, three per shown formula, one per bound, one per
// derived figure.
std::string table(const SolveReport& report) {
  const SolveColumns& columns = report.columns;
  std::vector<std::vector<std::string>> rows(1);
  // Refers into rows, so the heading must be complete before the first push_back to rows below,
  // which may reallocate and leave the reference dangling.
  std::vector<std::string>& heading = rows.front();
  heading = columns.variables;
  for (const std::string& name : columns.targets) {
    for (const char* suffix : {"", " err", " min", " max", " worst"}) heading.push_back(name + suffix);
  }
  for (const std::string& name : columns.shown) {
    for (const char* suffix : {"", " min", " max"}) heading.push_back(name + suffix);
  }
  heading.insert(heading.end(), columns.bounds.begin(), columns.bounds.end());
  for (const DerivedColumn& column : columns.derived) heading.push_back(column.label);
  bool anyBound = false;
  for (std::size_t r = 0; r < report.results.size(); ++r) {
    const SolveResult& result = report.results[r];
    std::vector<std::string> row;
    // One cell per variable in the result's own order, so columns.variables must list the names in
    // that order.
    for (const PlacedNetwork& network : result.variables) row.push_back(network.text);
    for (std::size_t t = 0; t < result.targets.size(); ++t) {
      const TargetOutcome& o = result.targets[t];
      const SolveUnit& unit = columns.targetUnits[t];
      row.insert(row.end(), {formatValue(o.value, unit), formatPercent(o.error, true),
                             formatValue(o.min, unit), formatValue(o.max, unit), worstText(o)});
      anyBound |= !o.exact;
    }
    for (std::size_t s = 0; s < result.shown.size(); ++s) {
      const TargetOutcome& o = result.shown[s];
      const SolveUnit& unit = columns.shownUnits[s];
      // An interval minimum lies at or below the true one and an interval maximum at or above it,
      // hence "≥" on the first figure and "≤" on the second.
      row.insert(row.end(), {formatValue(o.value, unit), (o.exact ? "" : "≥") + formatValue(o.min, unit),
                             (o.exact ? "" : "≤") + formatValue(o.max, unit)});
      anyBound |= !o.exact;
    }
    for (std::size_t b = 0; b < result.bounds.size(); ++b) {
      const BoundOutcome& o = result.bounds[b];
      row.push_back((o.exact ? "" : "≤") + formatValue(o.worst, columns.boundUnits[b]));
      anyBound |= !o.exact;
    }
    for (const DerivedColumn& column : columns.derived)
      row.push_back(formatValue(column.value(result), column.unit));
    rows.push_back(std::move(row));
  }
  std::string text = alignedTable(rows, columns.variables.size());
  if (anyBound)
    text +=
        "\n≤, ≥: a bound of the worst case by interval arithmetic (the formula is not provably\nmonotone "
        "there); the true worst case lies within it.\n";
  return text;
}

// withError is false for a formula without a target: its error fields have nothing to be measured
// against and are left out rather than written as 0.
nlohmann::json outcomeJson(const TargetOutcome& o, const SolveUnit& unit, bool withError) {
  nlohmann::json json = {
      {"value", o.value}, {"min", o.min}, {"max", o.max}, {"exact", o.exact}, {"unit", unitJson(unit)}};
  if (withError) {
    json["error"] = o.error;
    json["worst_error"] = o.worstError;
  }
  return json;
}

std::string csv(const SolveReport& report) {
  const SolveColumns& columns = report.columns;
  std::vector<std::string> heading;
  for (const std::string& name : columns.variables) {
    for (const char* suffix : {"", "_value", "_parts", "_unit"}) heading.push_back(name + suffix);
  }
  for (const std::string& name : columns.targets) {
    for (const char* suffix : {"", "_error", "_min", "_max", "_worst_error", "_exact", "_unit"})
      heading.push_back(name + suffix);
  }
  for (const std::string& name : columns.shown) {
    for (const char* suffix : {"", "_min", "_max", "_exact", "_unit"}) heading.push_back(name + suffix);
  }
  for (std::size_t b = 0; b < columns.bounds.size(); ++b) {
    // Bounds are numbered from 1 by position, not named by their text: the second fills bound2,
    // bound2_exact and bound2_unit.
    heading.push_back(fmt::format("bound{}", b + 1));
    heading.push_back(fmt::format("bound{}_exact", b + 1));
    heading.push_back(fmt::format("bound{}_unit", b + 1));
  }
  for (const DerivedColumn& column : columns.derived) heading.push_back(column.name);
  heading.insert(heading.end(), {"worst_error", "part_count", "outside_preferred"});
  std::string text = fmt::format("{}\n", fmt::join(heading, ","));
  const auto flag = [](bool exact) { return std::string(exact ? "true" : "false"); };
  for (std::size_t r = 0; r < report.results.size(); ++r) {
    const SolveResult& result = report.results[r];
    std::vector<std::string> row;
    for (std::size_t v = 0; v < result.variables.size(); ++v) {
      const PlacedNetwork& network = result.variables[v];
      std::vector<std::string> parts;
      for (const double part : network.parts) parts.push_back(formatNumber(part));
      // The parts are joined by semicolons so that a network of several stays within one
      // comma-separated cell. The unit cell is empty both for a plain number and for an unknown
      // unit; JSON tells them apart.
      row.insert(row.end(), {network.text, formatNumber(network.value),
                             fmt::format("{}", fmt::join(parts, ";")), unitText(columns.variableUnits[v])});
    }
    for (std::size_t t = 0; t < result.targets.size(); ++t) {
      const TargetOutcome& o = result.targets[t];
      row.insert(row.end(),
                 {formatNumber(o.value), formatNumber(o.error), formatNumber(o.min), formatNumber(o.max),
                  formatNumber(o.worstError), flag(o.exact), unitText(columns.targetUnits[t])});
    }
    for (std::size_t s = 0; s < result.shown.size(); ++s) {
      const TargetOutcome& o = result.shown[s];
      row.insert(row.end(), {formatNumber(o.value), formatNumber(o.min), formatNumber(o.max), flag(o.exact),
                             unitText(columns.shownUnits[s])});
    }
    for (std::size_t b = 0; b < result.bounds.size(); ++b) {
      row.insert(row.end(), {formatNumber(result.bounds[b].worst), flag(result.bounds[b].exact),
                             unitText(columns.boundUnits[b])});
    }
    for (const DerivedColumn& column : columns.derived) row.push_back(formatNumber(column.value(result)));
    row.insert(row.end(), {formatNumber(result.worstError), std::to_string(result.partCount),
                           std::to_string(result.outsidePreferred)});
    text += fmt::format("{}\n", fmt::join(row, ","));
  }
  return text;
}

std::string json(const SolveReport& report) {
  const SolveColumns& columns = report.columns;
  nlohmann::json document = {{"command", "compcalc solve"}, {"request", report.request}};
  // Set to an array at once, so that a report without results gives [] and not a missing key.
  document["results"] = nlohmann::json::array();
  for (std::size_t r = 0; r < report.results.size(); ++r) {
    const SolveResult& result = report.results[r];
    // The groups exist from the start, so a request without bounds or shown formulas still gives
    // [] and {}. nlohmann::json keeps object keys sorted, so the order of variables and targets is
    // not carried over.
    nlohmann::json object = {{"variables", nlohmann::json::object()},
                             {"targets", nlohmann::json::object()},
                             {"formulas", nlohmann::json::object()},
                             {"bounds", nlohmann::json::array()}};
    for (std::size_t v = 0; v < result.variables.size(); ++v) {
      const PlacedNetwork& network = result.variables[v];
      // Keyed by the network's own role and not by columns.variables, so two networks of one role
      // would overwrite each other.
      object["variables"][network.role] = {{"value", network.value},
                                           {"parts", network.parts},
                                           {"text", network.text},
                                           {"unit", unitJson(columns.variableUnits[v])}};
    }
    for (std::size_t t = 0; t < result.targets.size(); ++t) {
      object["targets"][columns.targets[t]] = outcomeJson(result.targets[t], columns.targetUnits[t], true);
    }
    for (std::size_t s = 0; s < columns.shown.size(); ++s) {
      object["formulas"][columns.shown[s]] = outcomeJson(result.shown[s], columns.shownUnits[s], false);
    }
    for (std::size_t b = 0; b < result.bounds.size(); ++b) {
      object["bounds"].push_back({{"bound", columns.bounds[b]},
                                  {"worst", result.bounds[b].worst},
                                  {"exact", result.bounds[b].exact},
                                  {"unit", unitJson(columns.boundUnits[b])}});
    }
    // Derived figures sit at the top level of the result, so a name equal to one of the other keys
    // there would collide with it. A value that is not finite is dumped as null.
    for (const DerivedColumn& column : columns.derived) object[column.name] = column.value(result);
    object["worst_error"] = result.worstError;
    object["part_count"] = result.partCount;
    object["outside_preferred"] = result.outsidePreferred;
    document["results"].push_back(std::move(object));
  }
  document["time_limit_reached"] = report.timeLimitReached;
  if (!report.shortfall.empty()) document["shortfall"] = report.shortfall;
  // dump throws on a string that is not valid UTF-8, so the request, names and texts must be.
  return document.dump(2) + "\n";
}

}  // namespace

nlohmann::json unitJson(const SolveUnit& unit) {
  // The test of known is what separates the two cases: unitText gives "" for an unknown unit just
  // as for a plain number.
  return unit.known ? nlohmann::json(unitText(unit)) : nlohmann::json(nullptr);
}

std::string renderSolveReport(const SolveReport& report, OutputFormat format) {
  switch (format) {
    case OutputFormat::table: {
      std::string text = "compcalc solve\n";
      for (const std::string& line : report.requirements) text += "  " + line + "\n";
      if (report.timeLimitReached) text += cutSearchLine(report.timeLimit, !report.results.empty());
      text += "\n";
      // Only the table stops here; without results CSV still gives its heading and JSON its empty
      // array.
      if (report.results.empty()) return text + "No result.\n";
      return text + table(report);
    }
    case OutputFormat::csv:
      return csv(report) + (report.timeLimitReached ? kCutSearchRecord : "");
    case OutputFormat::json:
      return json(report);
  }
  return "";
}

}  // namespace compcalc::solve
