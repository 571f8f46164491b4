#include "compcalc/solve/solve_report.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "compcalc/model/si_format.hpp"

namespace compcalc::solve {

namespace {

// A number of a formula with no unit known: five significant digits ("11", "0.0125", "2.5e+05").
std::string plainText(double value, Unit unit) {
  return unit == Unit::number ? fmt::format("{:.5g}", value) : formatSi(value, unit);
}

std::size_t characterCount(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(
      text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Rows of cells, the first the heading; each column as wide as its widest cell, the first
// `leftAligned` columns (the networks) left-aligned, the numbers right-aligned, joined by two blanks.
std::string alignedTable(const std::vector<std::vector<std::string>>& rows, std::size_t leftAligned) {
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

std::string worstText(const TargetOutcome& outcome) {
  return (outcome.exact ? "" : "≤") + formatPercent(outcome.worstError, false);
}

std::string table(const SolveReport& report) {
  const SolveColumns& columns = report.columns;
  std::vector<std::vector<std::string>> rows(1);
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
    for (const PlacedNetwork& network : result.variables) row.push_back(network.text);
    for (std::size_t t = 0; t < result.targets.size(); ++t) {
      const TargetOutcome& o = result.targets[t];
      const Unit unit = columns.targetUnits[t];
      row.insert(row.end(), {plainText(o.value, unit), formatPercent(o.error, true), plainText(o.min, unit),
                             plainText(o.max, unit), worstText(o)});
      anyBound |= !o.exact;
    }
    for (const TargetOutcome& o : result.shown) {
      row.insert(row.end(),
                 {plainText(o.value, Unit::number), (o.exact ? "" : "≥") + plainText(o.min, Unit::number),
                  (o.exact ? "" : "≤") + plainText(o.max, Unit::number)});
      anyBound |= !o.exact;
    }
    for (const BoundOutcome& b : result.bounds) {
      row.push_back((b.exact ? "" : "≤") + plainText(b.worst, Unit::number));
      anyBound |= !b.exact;
    }
    for (const DerivedColumn& column : columns.derived)
      row.push_back(plainText(column.value(result), column.unit));
    rows.push_back(std::move(row));
  }
  std::string text = alignedTable(rows, columns.variables.size());
  if (anyBound)
    text +=
        "\n≤, ≥: a bound of the worst case by interval arithmetic (the formula is not provably\nmonotone "
        "there); the true worst case lies within it.\n";
  return text;
}

nlohmann::json outcomeJson(const TargetOutcome& o, bool withError) {
  nlohmann::json json = {{"value", o.value}, {"min", o.min}, {"max", o.max}, {"exact", o.exact}};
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
    for (const char* suffix : {"", "_value", "_parts"}) heading.push_back(name + suffix);
  }
  for (const std::string& name : columns.targets) {
    for (const char* suffix : {"", "_error", "_min", "_max", "_worst_error", "_exact"})
      heading.push_back(name + suffix);
  }
  for (const std::string& name : columns.shown) {
    for (const char* suffix : {"", "_min", "_max", "_exact"}) heading.push_back(name + suffix);
  }
  for (std::size_t b = 0; b < columns.bounds.size(); ++b) {
    heading.push_back(fmt::format("bound{}", b + 1));
    heading.push_back(fmt::format("bound{}_exact", b + 1));
  }
  for (const DerivedColumn& column : columns.derived) heading.push_back(column.name);
  heading.insert(heading.end(), {"worst_error", "part_count", "outside_preferred"});
  std::string text = fmt::format("{}\n", fmt::join(heading, ","));
  const auto flag = [](bool exact) { return std::string(exact ? "true" : "false"); };
  for (std::size_t r = 0; r < report.results.size(); ++r) {
    const SolveResult& result = report.results[r];
    std::vector<std::string> row;
    for (const PlacedNetwork& network : result.variables) {
      std::vector<std::string> parts;
      for (const double part : network.parts) parts.push_back(formatNumber(part));
      row.insert(row.end(),
                 {network.text, formatNumber(network.value), fmt::format("{}", fmt::join(parts, ";"))});
    }
    for (const TargetOutcome& o : result.targets) {
      row.insert(row.end(), {formatNumber(o.value), formatNumber(o.error), formatNumber(o.min),
                             formatNumber(o.max), formatNumber(o.worstError), flag(o.exact)});
    }
    for (const TargetOutcome& o : result.shown) {
      row.insert(row.end(), {formatNumber(o.value), formatNumber(o.min), formatNumber(o.max), flag(o.exact)});
    }
    for (const BoundOutcome& b : result.bounds) row.insert(row.end(), {formatNumber(b.worst), flag(b.exact)});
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
  document["results"] = nlohmann::json::array();
  for (std::size_t r = 0; r < report.results.size(); ++r) {
    const SolveResult& result = report.results[r];
    nlohmann::json object = {{"variables", nlohmann::json::object()},
                             {"targets", nlohmann::json::object()},
                             {"formulas", nlohmann::json::object()},
                             {"bounds", nlohmann::json::array()}};
    for (const PlacedNetwork& network : result.variables) {
      object["variables"][network.role] = {
          {"value", network.value}, {"parts", network.parts}, {"text", network.text}};
    }
    for (std::size_t t = 0; t < result.targets.size(); ++t) {
      object["targets"][columns.targets[t]] = outcomeJson(result.targets[t], true);
    }
    for (std::size_t s = 0; s < columns.shown.size(); ++s) {
      object["formulas"][columns.shown[s]] = outcomeJson(result.shown[s], false);
    }
    for (std::size_t b = 0; b < result.bounds.size(); ++b) {
      object["bounds"].push_back({{"bound", columns.bounds[b]},
                                  {"worst", result.bounds[b].worst},
                                  {"exact", result.bounds[b].exact}});
    }
    for (const DerivedColumn& column : columns.derived) object[column.name] = column.value(result);
    object["worst_error"] = result.worstError;
    object["part_count"] = result.partCount;
    object["outside_preferred"] = result.outsidePreferred;
    document["results"].push_back(std::move(object));
  }
  document["time_limit_reached"] = report.timeLimitReached;
  if (!report.shortfall.empty()) document["shortfall"] = report.shortfall;
  return document.dump(2) + "\n";
}

}  // namespace

std::string renderSolveReport(const SolveReport& report, OutputFormat format) {
  switch (format) {
    case OutputFormat::table: {
      std::string text = "compcalc solve\n";
      for (const std::string& line : report.requirements) text += "  " + line + "\n";
      if (report.timeLimitReached) {
        text += fmt::format(
            "  time limit of {} reached: {}\n", formatSi(report.timeLimit, Unit::second),
            report.results.empty() ? "nothing found by then" : "the best found by then, not proven the best");
      }
      text += "\n";
      if (report.results.empty()) return text + "No result.\n";
      return text + table(report);
    }
    case OutputFormat::csv:
      return csv(report) + (report.timeLimitReached ? "\ntime_limit_reached,true\n" : "");
    case OutputFormat::json:
      return json(report);
  }
  return "";
}

}  // namespace compcalc::solve
