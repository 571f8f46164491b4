/*
 * Turns a whole report into one string: an aligned table, CSV or JSON. Headings come from the
 * layout and cells from the result, matched only by position, so a result's networks and
 * quantities must keep the layout's order. Table headings and lines both choose their columns
 * through shownColumns and set them through joinCells, which keeps them aligned as long as both
 * get the same layout and width. JSON is built as a tree and becomes text only at the end.
 */
#include "compcalc/report/report_format.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <nlohmann/json.hpp>

#include "compcalc/model/cut_search_text.hpp"
#include "compcalc/model/si_format.hpp"
#include "compcalc/report/csv_field.hpp"
#include "compcalc/report/result_json.hpp"
#include "compcalc/report/text_width.hpp"

namespace compcalc {

namespace {

constexpr std::size_t kNetworkWidth = 18;  // "(10k||22k)+4k87" and the like
// "-100.000 %", the widest a percentage gets; "123.4 mW", "38.02 kHz". Ten, so that a divider's two
// networks and five quantities (with Rout) fit the page's 100 columns.
constexpr std::size_t kQuantityWidth = 10;
// joinCells writes this gap as a literal, so a change here needs the same change there, or
// lineWidth no longer gives the real width.
constexpr std::size_t kGap = 2;  // blanks between two cells

// The width of a line of `networks` network cells and `quantities` (at least one) quantity cells
// whose texts fit their cells: a wider network text makes that line wider, not the table.
std::size_t lineWidth(std::size_t networks, std::size_t quantities) {
  assert(quantities >= 1);
  // No gap follows the last cell, hence the subtraction: two networks and five quantities take 2 *
  // 20 + 5 * 12 - 2 = 98 columns.
  return networks * (kNetworkWidth + kGap) + quantities * (kQuantityWidth + kGap) - kGap;
}

// The indices of the quantity columns a table shows, in the layout's order: every one when wide,
// else by the layout's tableColumns (then the unnamed ones in order) as many as fit, at least one.
std::vector<std::size_t> shownColumns(const ResultLayout& layout, const TableWidth& width) {
  // Positions in layout.quantities, most important first: with five quantities and tableColumns
  // naming those at 3 and 0, this becomes 3, 0, 1, 2, 4.
  std::vector<std::size_t> byImportance;
  for (const std::string& name : layout.tableColumns) {
    const auto named = std::find_if(layout.quantities.begin(), layout.quantities.end(),
                                    [&](const QuantityColumn& column) { return column.name == name; });
    assert(named != layout.quantities.end());  // a layout names only its own columns
    byImportance.push_back(static_cast<std::size_t>(named - layout.quantities.begin()));
  }
  for (std::size_t i = 0; i < layout.quantities.size(); ++i) {
    if (std::find(byImportance.begin(), byImportance.end(), i) == byImportance.end())
      byImportance.push_back(i);
  }
  std::size_t count = byImportance.size();
  if (!width.wide) {
    // The first column stays even when it overruns the page: two networks and one quantity take 50
    // columns, also on a page of 40. The loop then adds one at a time while the longer line still
    // fits; at 100 columns two networks stop at five quantities, as a sixth would need 110.
    count = std::min<std::size_t>(count, 1);
    while (count < byImportance.size() && lineWidth(layout.networkRoles.size(), count + 1) <= width.columns)
      ++count;
  }
  std::vector<std::size_t> shown(byImportance.begin(),
                                 byImportance.begin() + static_cast<std::ptrdiff_t>(count));
  // Importance only decides which columns stay; sorting puts them back in layout order, so 3 and 0
  // are shown as 0 and 3.
  std::sort(shown.begin(), shown.end());
  return shown;
}

// Counts characters, not bytes, so a two-byte "Ω" does not cost a blank. A text that fills or
// overruns its cell comes back whole, and that test also keeps the unsigned subtraction from
// wrapping.
std::string padLeft(const std::string& text, std::size_t width) {
  const std::size_t length = characterCount(text);
  return length >= width ? text : std::string(width - length, ' ') + text;
}

std::string padRight(const std::string& text, std::size_t width) {
  const std::size_t length = characterCount(text);
  return length >= width ? text : text + std::string(width - length, ' ');
}

std::string quantityText(const QuantityColumn& column, double value) {
  if (column.unit == Unit::fraction) return formatPercent(value, column.withSign);
  return formatSi(value, column.unit);
}

// Cells are joined with two blanks; the networks left-aligned, the numbers right-aligned.
std::string joinCells(const std::vector<std::string>& networks, const std::vector<std::string>& quantities) {
  std::string line;
  for (const std::string& cell : networks) line += padRight(cell, kNetworkWidth) + "  ";
  for (std::size_t i = 0; i < quantities.size(); ++i) {
    line += padLeft(quantities[i], kQuantityWidth);
    if (i + 1 < quantities.size()) line += "  ";
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// Semicolons keep the parts of one network inside a single CSV field: three parts give a;b;c.
std::string partsField(const PlacedNetwork& network) {
  std::vector<std::string> parts;
  for (const double part : network.parts) parts.push_back(formatNumber(part));
  return fmt::format("{}", fmt::join(parts, ";"));
}

}  // namespace

std::string tableHeading(const ResultLayout& layout, const TableWidth& width) {
  std::vector<std::string> quantities;
  for (const std::size_t i : shownColumns(layout, width)) quantities.push_back(layout.quantities[i].label);
  return joinCells(layout.networkRoles, quantities);
}

std::string tableLine(const Result& result, const TableWidth& width) {
  std::vector<std::string> networks;
  for (const PlacedNetwork& network : result.networks) networks.push_back(network.text);
  std::vector<std::string> quantities;
  // The same index finds a quantity's unit in the layout and its value in the result;
  // result.layout must not be null.
  for (const std::size_t i : shownColumns(*result.layout, width)) {
    quantities.push_back(quantityText(result.layout->quantities[i], result.quantities[i]));
  }
  return joinCells(networks, quantities);
}

// csvRow writes its fields in this same order, so a field added to one must be added to the other
// at the same place. Two networks, five quantities and one constant make 2 * 3 + 5 + 1 = 12
// fields.
std::string csvHeading(const ResultLayout& layout) {
  std::vector<std::string> fields;
  for (const std::string& role : layout.networkRoles) {
    fields.push_back(csvText(role));
    fields.push_back(csvText(role + "_value"));
    fields.push_back(csvText(role + "_parts"));
  }
  for (const QuantityColumn& column : layout.quantities) fields.push_back(csvText(column.name));
  for (const auto& [name, text] : layout.csvConstants) fields.push_back(csvText(name));
  return fmt::format("{}", fmt::join(fields, ","));
}

std::string csvRow(const Result& result) {
  std::vector<std::string> fields;
  for (const PlacedNetwork& network : result.networks) {
    fields.push_back(csvText(network.text));
    fields.push_back(formatNumber(network.value));
    fields.push_back(csvText(partsField(network)));
  }
  for (const double value : result.quantities)
    fields.push_back(std::isfinite(value) ? formatNumber(value) : "");
  // The constants belong to the layout, so results that share one repeat the same texts on their
  // rows.
  for (const auto& [name, text] : result.layout->csvConstants) fields.push_back(csvText(text));
  return fmt::format("{}", fmt::join(fields, ","));
}

nlohmann::json resultJson(const Result& result) {
  nlohmann::json object = nlohmann::json::object();
  for (const PlacedNetwork& network : result.networks) {
    // The role is the key, so two networks of one result with the same role would leave only the
    // later one.
    object[network.role] = {{"value", network.value}, {"parts", network.parts}, {"text", network.text}};
  }
  for (std::size_t i = 0; i < result.quantities.size(); ++i) {
    // A NaN or an infinity is stored as it is; the JSON library writes it as null when the
    // document is dumped.
    object[result.layout->quantities[i].name] = result.quantities[i];
  }
  object["part_count"] = result.partCount;
  object["outside_preferred"] = result.outsidePreferred;
  return object;
}

std::string renderReport(const Report& report, OutputFormat format, const TableWidth& width) {
  std::string text;
  switch (format) {
    case OutputFormat::table: {
      text += report.title + "\n";
      for (const std::string& line : report.requirements) text += "  " + line + "\n";
      if (report.timeLimitReached) text += cutSearchLine(report.timeLimit, !report.results.empty());
      text += "\n";
      // Leaves before report.layout is read. CSV reads the layout for its heading even without
      // results, so there it must be set in any case.
      if (report.results.empty()) {
        text += "No result.\n";
        break;
      }
      text += tableHeading(*report.layout, width) + "\n";
      for (const Result& result : report.results) text += tableLine(result, width) + "\n";
      if (!report.drawing.empty()) text += "\n" + report.drawing;
      break;
    }
    case OutputFormat::csv: {
      text += csvHeading(*report.layout) + "\n";
      for (const Result& result : report.results) text += csvRow(result) + "\n";
      if (report.timeLimitReached) text += kCutSearchRecord;
      break;
    }
    case OutputFormat::json: {
      // The request is parsed so that it nests as an object instead of an escaped string; a text
      // that is not valid JSON makes parse throw.
      nlohmann::json document = {{"command", report.title},
                                 {"request", nlohmann::json::parse(report.request)}};
      // Set before the loop, so that a search without results still writes an empty array instead
      // of dropping the key.
      document["results"] = nlohmann::json::array();
      for (const Result& result : report.results) document["results"].push_back(resultJson(result));
      document["time_limit_reached"] = report.timeLimitReached;
      if (!report.shortfall.empty()) document["shortfall"] = report.shortfall;
      text += document.dump(2) + "\n";
      break;
    }
  }
  return text;
}

}  // namespace compcalc
