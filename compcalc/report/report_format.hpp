// The three output formats: an aligned table for people, CSV and JSON for scripts. Each result
// renders alone (its table line, its CSV row, its JSON object), so other reports can reuse them.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "compcalc/search/result.hpp"

namespace compcalc {

enum class OutputFormat { table, csv, json };

// A whole answer: what was asked and what was found.
struct Report {
  std::string title;                      // "compcalc divider"
  std::vector<std::string> requirements;  // the request in words, one line each, for the table
  nlohmann::json request;                 // the request in SI base units
  const ResultLayout* layout = nullptr;
  std::vector<Result> results;  // best first
  std::string drawing;          // the best result's circuit, printed under it in the table
  std::string shortfall;        // why nothing passes, when results is empty
};

// tableHeading - the column headings of a layout, aligned as tableLine aligns its cells.
std::string tableHeading(const ResultLayout& layout);

// tableLine - one result in fixed-width columns (counted in characters, so "Ω" is one), no line end.
std::string tableLine(const Result& result);

// csvHeading - the CSV field names: per network ROLE, ROLE (text), ROLE_value, ROLE_parts; then the
// quantities (texts written by csvText, as every CSV text field is).
std::string csvHeading(const ResultLayout& layout);

// csvRow - one result as CSV, numbers in SI base units with full precision, part values joined by
// ';'; the texts written by csvText.
std::string csvRow(const Result& result);

// resultJson - one result: per network ROLE an object {value, parts, text}; then the quantities.
nlohmann::json resultJson(const Result& result);

// renderReport - the whole report in `format`, ending in a line end. A table holds the requirements,
// the headed result lines and the drawing (or "No result."); CSV the heading and the rows; JSON one
// object {"command", "request", "results"}.
std::string renderReport(const Report& report, OutputFormat format);

}  // namespace compcalc
