#include "compcalc/report/report_format.hpp"

#include <fmt/format.h>

#include "compcalc/model/si_format.hpp"
#include "compcalc/report/csv_field.hpp"

namespace compcalc {

namespace {

constexpr std::size_t kNetworkWidth = 18;   // "(10k||22k)+4k87" and the like
constexpr std::size_t kQuantityWidth = 11;  // "+12.345 %", "123.4 mW"

// The number of characters of a UTF-8 text (continuation bytes do not count).
std::size_t characterCount(const std::string& text) {
  std::size_t count = 0;
  for (const unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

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

std::string partsField(const PlacedNetwork& network) {
  std::vector<std::string> parts;
  for (const double part : network.parts) parts.push_back(formatNumber(part));
  return fmt::format("{}", fmt::join(parts, ";"));
}

}  // namespace

std::string tableHeading(const ResultLayout& layout) {
  std::vector<std::string> quantities;
  for (const QuantityColumn& column : layout.quantities) quantities.push_back(column.label);
  return joinCells(layout.networkRoles, quantities);
}

std::string tableLine(const Result& result) {
  std::vector<std::string> networks;
  for (const PlacedNetwork& network : result.networks) networks.push_back(network.text);
  std::vector<std::string> quantities;
  for (std::size_t i = 0; i < result.quantities.size(); ++i) {
    quantities.push_back(quantityText(result.layout->quantities[i], result.quantities[i]));
  }
  return joinCells(networks, quantities);
}

std::string csvHeading(const ResultLayout& layout) {
  std::vector<std::string> fields;
  for (const std::string& role : layout.networkRoles) {
    fields.push_back(csvText(role));
    fields.push_back(csvText(role + "_value"));
    fields.push_back(csvText(role + "_parts"));
  }
  for (const QuantityColumn& column : layout.quantities) fields.push_back(csvText(column.name));
  return fmt::format("{}", fmt::join(fields, ","));
}

std::string csvRow(const Result& result) {
  std::vector<std::string> fields;
  for (const PlacedNetwork& network : result.networks) {
    fields.push_back(csvText(network.text));
    fields.push_back(formatNumber(network.value));
    fields.push_back(csvText(partsField(network)));
  }
  for (const double value : result.quantities) fields.push_back(formatNumber(value));
  return fmt::format("{}", fmt::join(fields, ","));
}

nlohmann::json resultJson(const Result& result) {
  nlohmann::json object = nlohmann::json::object();
  for (const PlacedNetwork& network : result.networks) {
    object[network.role] = {{"value", network.value}, {"parts", network.parts}, {"text", network.text}};
  }
  for (std::size_t i = 0; i < result.quantities.size(); ++i) {
    object[result.layout->quantities[i].name] = result.quantities[i];
  }
  object["part_count"] = result.partCount;
  object["outside_preferred"] = result.outsidePreferred;
  return object;
}

std::string renderReport(const Report& report, OutputFormat format) {
  std::string text;
  switch (format) {
    case OutputFormat::table: {
      text += report.title + "\n";
      for (const std::string& line : report.requirements) text += "  " + line + "\n";
      text += "\n";
      if (report.results.empty()) {
        text += "No result.\n";
        if (!report.shortfall.empty()) text += report.shortfall + "\n";
        break;
      }
      text += tableHeading(*report.layout) + "\n";
      for (const Result& result : report.results) text += tableLine(result) + "\n";
      if (!report.drawing.empty()) text += "\n" + report.drawing;
      break;
    }
    case OutputFormat::csv: {
      text += csvHeading(*report.layout) + "\n";
      for (const Result& result : report.results) text += csvRow(result) + "\n";
      break;
    }
    case OutputFormat::json: {
      nlohmann::json document = {{"command", report.title}, {"request", report.request}};
      document["results"] = nlohmann::json::array();
      for (const Result& result : report.results) document["results"].push_back(resultJson(result));
      if (!report.shortfall.empty()) document["shortfall"] = report.shortfall;
      text += document.dump(2) + "\n";
      break;
    }
  }
  return text;
}

}  // namespace compcalc
