#include "compcalc/bom/bill_of_materials.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <sstream>

#include "compcalc/cli/defaults.hpp"
#include "compcalc/model/quantity.hpp"
#include "compcalc/model/si_format.hpp"

namespace compcalc {
namespace {

// One row of a CSV text, its quotes resolved.
struct CsvRecord {
  std::vector<std::string> fields;
  int lineNumber = 0;  // the line it starts on, from 1
};

// The records of `text`, fields split at `separator`. A field whose first character other than a
// blank is a double quote runs to the closing quote ("" standing for one), separators and line ends
// inside it included; a quote anywhere else is text, as a legacy export writes 10" in a description.
std::vector<CsvRecord> csvRecords(std::string_view text, char separator) {
  std::vector<CsvRecord> records;
  int line = 1;
  CsvRecord record{{""}, line};
  bool quoted = false;
  bool fieldStart = true;  // nothing but blanks in the field so far
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    std::string& field = record.fields.back();
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (c == '\n') ++line;
    if (quoted) {
      if (c != '"') {
        field += c;
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == '"' && fieldStart) {
      quoted = true;
      fieldStart = false;
      field.clear();
    } else if (c == separator) {
      record.fields.emplace_back();
      fieldStart = true;
    } else if (c == '\n') {
      records.push_back(std::move(record));
      record = CsvRecord{{""}, line};
      fieldStart = true;
    } else {
      fieldStart = fieldStart && (c == ' ' || c == '\t');
      field += c;
    }
  }
  if (record.fields.size() > 1 || !record.fields.front().empty()) records.push_back(std::move(record));
  return records;
}

std::string trimmed(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return "";
  return std::string(text.substr(start, text.find_last_not_of(" \t") - start + 1));
}

// The words of `text`, lower case, split at everything but letters and digits.
std::vector<std::string> loweredWords(std::string_view text) {
  std::vector<std::string> words(1);
  for (const char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c)))
      words.back() += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    else if (!words.back().empty())
      words.emplace_back();
  }
  if (words.back().empty()) words.pop_back();
  return words;
}

// A heading name or a cell without its case, punctuation and blanks: "Reference(s)" is
// "references", "${QUANTITY}" is "quantity", "Ref Des" is "refdes".
std::string headingKey(std::string_view text) {
  return fmt::format("{}", fmt::join(loweredWords(text), ""));
}

// A field's words joined by single blanks: "Do not  populate" and "do-not-populate" are
// "do not populate".
std::string phraseOf(std::string_view text) {
  return fmt::format("{}", fmt::join(loweredWords(text), " "));
}

bool isOneOf(const std::string& key, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), key) != names.end();
}

// Where a bill of materials keeps what is read of each row.
struct Columns {
  std::size_t references = 0;
  std::size_t value = 0;
  std::optional<std::size_t> quantity;
  std::optional<std::size_t> doNotPopulate;
};

// The columns of a heading row; nothing when it has no references or no value.
std::optional<Columns> headingColumns(const std::vector<std::string>& names) {
  std::optional<std::size_t> references, value, comment, part, quantity, doNotPopulate;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string key = headingKey(names[i]);
    std::optional<std::size_t>* column = nullptr;
    if (isOneOf(key, {"reference", "references", "ref", "refs", "refdes", "designator", "designators"}))
      column = &references;
    else if (isOneOf(key, {"value", "values"}))
      column = &value;
    else if (key == "comment")
      column = &comment;
    else if (isOneOf(key, {"part", "parts"}))
      column = &part;
    else if (isOneOf(key, {"qty", "quantity", "qnty"}))
      column = &quantity;
    else if (isOneOf(key, {"dnp", "dnf", "dni", "donotpopulate", "donotplace"}))
      column = &doNotPopulate;
    if (column && !*column) *column = i;
  }
  // Some tools call the references the part and keep the value beside it; others call the value so.
  if (!references && value) {
    references = part;
  } else if (!value) {
    value = comment ? comment : part;
  }
  if (!references || !value) return std::nullopt;
  return Columns{*references, *value, quantity, doNotPopulate};
}

// The records of a bill of materials and where its heading row is.
struct Table {
  std::vector<CsvRecord> records;
  std::size_t heading = 0;  // the index of the heading row in `records`
  Columns columns;
};

// The table of `text` split at the separator that gives the earliest heading row (commas first on
// a tie); nothing when none gives one.
std::optional<Table> readTable(std::string_view text) {
  std::optional<Table> table;
  for (const char separator : {',', ';', '\t'}) {
    std::vector<CsvRecord> records = csvRecords(text, separator);
    for (std::size_t r = 0; r < records.size(); ++r) {
      if (table && records[r].lineNumber >= table->records[table->heading].lineNumber) break;
      if (const std::optional<Columns> columns = headingColumns(records[r].fields)) {
        table = Table{std::move(records), r, *columns};
        break;
      }
    }
  }
  return table;
}

// The kind of the first reference of a field ("R12", "C3, C4", "R1-R4"), if a resistor or a capacitor.
std::optional<ComponentKind> kindOf(std::string_view references) {
  const std::size_t start = references.find_first_not_of(" \t");
  if (start == std::string_view::npos || start + 1 >= references.size()) return std::nullopt;
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(references[start])));
  if (!std::isdigit(static_cast<unsigned char>(references[start + 1]))) return std::nullopt;
  if (letter == 'R') return ComponentKind::resistor;
  if (letter == 'C') return ComponentKind::capacitor;
  return std::nullopt;
}

// Whether the row leaves its parts off the board.
bool notPopulated(const CsvRecord& row, const Columns& columns) {
  const auto cell = [&](std::optional<std::size_t> column) -> std::optional<std::string> {
    if (!column || *column >= row.fields.size()) return std::nullopt;
    return headingKey(row.fields[*column]);
  };
  if (const auto marked = cell(columns.doNotPopulate);
      marked && !isOneOf(*marked, {"", "0", "no", "n", "false"}))
    return true;
  if (const auto quantity = cell(columns.quantity);
      quantity && !quantity->empty() && quantity->find_first_not_of('0') == std::string::npos)
    return true;
  const bool saysSo = std::any_of(row.fields.begin(), row.fields.end(), [](const std::string& field) {
    return isOneOf(phraseOf(field), {"dnp", "dnf", "dni", "do not populate", "do not place", "do not fit",
                                     "not fitted", "not populated"});
  });
  const std::vector<std::string> valueWords = loweredWords(row.fields[columns.value]);
  return saysSo || std::any_of(valueWords.begin(), valueWords.end(), [](const std::string& word) {
           return isOneOf(word, {"dnp", "dnf", "dni"});
         });
}

// The value of a value field in `unit`: up to a slash, its first two words ("22 pF") or else its
// first ("4u7 X7R", "10k 1%"); nothing when neither is a value.
std::optional<double> fieldValue(std::string field, Unit unit) {
  field.erase(std::min(field.find('/'), field.size()));
  std::istringstream words(field);
  std::string first;
  std::string second;
  words >> first >> second;
  if (!second.empty()) {
    if (const std::optional<double> value = parseQuantity(first + " " + second, unit)) return value;
  }
  return parseQuantity(first, unit);
}

// Why `value`, read from a value field, cannot be on the list; empty when it can.
std::string refusal(std::optional<double> value, ComponentKind kind) {
  const Unit unit = unitOf(kind);
  if (!value) return "is not " + unitNoun(unit);
  if (*value == 0 && kind == ComponentKind::resistor) return "is a jumper, not a resistance";
  if (!(*value > 0)) return "is not above 0";
  if (!(*value >= kSmallestMagnitude && *value <= kLargestMagnitude)) {
    return "is outside " + formatNumber(kSmallestMagnitude) + ".." + formatNumber(kLargestMagnitude) +
           ", the magnitudes compcalc computes with";
  }
  return "";
}

// `text` on one line, for a message.
std::string oneLine(std::string text) {
  std::replace_if(
      text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
  return text;
}

}  // namespace

std::optional<BillOfMaterials> readBillOfMaterials(std::string_view text, std::string_view fileName) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  const std::optional<Table> table = readTable(text);
  if (!table) return std::nullopt;
  const Columns& columns = table->columns;

  BillOfMaterials bill;
  std::vector<double>& values = bill.values.values;
  for (std::size_t r = table->heading + 1; r < table->records.size(); ++r) {
    const CsvRecord& row = table->records[r];
    if (row.fields.size() <= std::max(columns.references, columns.value)) continue;
    const std::optional<ComponentKind> kind = kindOf(row.fields[columns.references]);
    if (!kind || notPopulated(row, columns)) continue;
    const std::string written = trimmed(row.fields[columns.value]);
    if (written.empty()) continue;
    const std::optional<double> value = fieldValue(written, unitOf(*kind));
    if (const std::string why = refusal(value, *kind); !why.empty()) {
      bill.skipped.push_back(
          fmt::format("{}:{}: \"{}\" {}; skipped", fileName, row.lineNumber, oneLine(written), why));
      continue;
    }
    values.push_back(*value);
  }
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  return bill;
}

}  // namespace compcalc
