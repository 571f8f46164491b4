// The three output formats: an aligned table for people, CSV and JSON for scripts. Each result
// renders alone (its table line, its CSV row, its JSON object), so other reports can reuse them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "compcalc/search/result.hpp"

namespace compcalc {

enum class OutputFormat { table, csv, json };

// The page width a table fits when it is not shown on a terminal.
constexpr std::size_t kTableColumns = 100;

// How wide a table may be: with `wide`, every column however wide; otherwise the layout's columns
// in the order of its tableColumns, as many as fit `columns` (at least the first).
struct TableWidth {
  bool wide = false;
  std::size_t columns = kTableColumns;
};

// A whole answer: what was asked and what was found.
struct Report {
  std::string title;                      // "compcalc divider"
  std::vector<std::string> requirements;  // the request in words, one line each, for the table
  std::string request;                    // the request in SI base units: the text of a JSON object
  const ResultLayout* layout = nullptr;
  std::vector<Result> results;  // best first
  std::string drawing;          // the best result's circuit, printed under it in the table
  std::string shortfall;        // why nothing passes, when results is empty; JSON's "shortfall"
  // Whether the time limit (seconds) cut the search: the results are the best found by then.
  bool timeLimitReached = false;
  double timeLimit = 0;
};

// tableHeading - the column headings of a layout, aligned as tableLine aligns its cells.
std::string tableHeading(const ResultLayout& layout, const TableWidth& width = {});

// tableLine - one result in fixed-width columns (counted in characters, so "Ω" is one), no line end.
std::string tableLine(const Result& result, const TableWidth& width = {});

// csvHeading - the CSV field names: per network ROLE, ROLE (text), ROLE_value, ROLE_parts; then the
// quantities and the layout's constants (texts written by csvText, as every CSV text field is).
std::string csvHeading(const ResultLayout& layout);

// csvRow - one result as CSV, numbers in SI base units with full precision (a number that is not
// finite as an empty field), part values joined by ';'; the texts written by csvText.
std::string csvRow(const Result& result);

// renderReport - the whole report in `format`, ending in a line end. A table holds the requirements,
// the headed result lines within `width` and the drawing (or "No result."); CSV the heading and the
// rows; JSON one object {"command", "request", "results", "time_limit_reached"} and, when nothing
// passes, "shortfall", so that a script reading it learns why (the table's reader is told on
// standard error). A search the time limit cut says so in a line of the table under the
// requirements and in a last CSV record "time_limit_reached,true" after a blank line; a whole
// search's CSV is its rows alone.
std::string renderReport(const Report& report, OutputFormat format, const TableWidth& width = {});

}  // namespace compcalc
