/*
 * Reads a parts list in CSV form and gathers the distinct resistor and capacitor values it names,
 * in ascending order. The first non-empty line fixes the separator and the two columns that
 * matter; each later row passes through the field splitter, the kind test and the value extraction
 * before its quantity is parsed. Text without both headings gives no result, rows that name no
 * resistor or capacitor are passed over, and an unusable value throws.
 */
#include "compcalc/bom/bill_of_materials.hpp"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "compcalc/model/quantity.hpp"

namespace compcalc {
namespace {

// The fields of one CSV line, quotes removed.
std::vector<std::string> csvFields(std::string_view line, char separator) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // A doubled quote inside quotes is one literal quote: "a""b" gives a"b. This test must come
    // before the plain quote case, which would toggle twice and lose it.
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      fields.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == separator && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  text.erase(0, text.find_first_not_of(' '));
  // For text of blanks only, the search finds nothing and npos + 1 wraps to 0, which is still a
  // valid position.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The kind of the first reference of a field ("R12", "C3, C4"), if a resistor or a capacitor.
std::optional<ComponentKind> kindOf(std::string_view references) {
  const std::size_t start = references.find_first_not_of(' ');
  if (start == std::string_view::npos || start + 1 >= references.size()) return std::nullopt;
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(references[start])));
  // The digit must follow directly, so "RN1" and "CON2" are not taken for a resistor or a
  // capacitor.
  if (!std::isdigit(static_cast<unsigned char>(references[start + 1]))) return std::nullopt;
  if (letter == 'R') return ComponentKind::resistor;
  if (letter == 'C') return ComponentKind::capacitor;
  return std::nullopt;
}

// The value of a Value field: its first word, with the next when that one is its unit ("22 pF"),
// up to a slash; what follows is a rating ("100n 50V", "10uF/16V").
std::string valueText(std::string field) {
  field.erase(std::min(field.find('/'), field.size()));
  std::istringstream words(field);
  std::string first;
  std::string second;
  words >> first >> second;
  const bool bareNumber = !first.empty() && std::isdigit(static_cast<unsigned char>(first.back()));
  const bool unitNext = !second.empty() && !std::isdigit(static_cast<unsigned char>(second.front()));
  // "22 pF" keeps both words; "100n 50V" gives "100n", as its first word ends in a letter, and "22
  // 50V" gives "22".
  return bareNumber && unitNext ? first + " " + second : first;
}

}  // namespace

std::optional<PreferredValues> readBillOfMaterials(std::string_view text, std::string_view fileName) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  const auto heading =
      std::find_if(lines.begin(), lines.end(), [](std::string_view l) { return !l.empty(); });
  if (heading == lines.end()) return std::nullopt;
  // A single comma in the heading decides for commas, even if semicolons occur too.
  const char separator = heading->find(',') == std::string_view::npos ? ';' : ',';
  const std::vector<std::string> names = csvFields(*heading, separator);
  // An index equal to the number of names means that the column was not found.
  std::size_t reference = names.size();
  std::size_t value = names.size();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (lowered(names[i]) == "reference" || lowered(names[i]) == "references") reference = i;
    if (lowered(names[i]) == "value") value = i;
  }
  if (reference == names.size() || value == names.size()) return std::nullopt;

  std::vector<double> values;
  for (auto line = heading + 1; line != lines.end(); ++line) {
    const std::vector<std::string> fields = csvFields(*line, separator);
    // Also skips blank lines: they split into one field, while the larger of two different column
    // indices is at least 1.
    if (fields.size() <= std::max(reference, value)) continue;
    const std::optional<ComponentKind> kind = kindOf(fields[reference]);
    if (!kind) continue;
    const std::string written = valueText(fields[value]);
    if (written.empty()) continue;
    const std::optional<double> parsed = parseQuantity(written, unitOf(*kind));
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    if (!parsed || !(*parsed > 0)) {
      throw UsageError{"--prefer: " + std::string(fileName) + ":" + std::to_string(line - lines.begin() + 1) +
                       ": \"" + written + "\" is not a " +
                       (*kind == ComponentKind::resistor ? "resistance" : "capacitance")};
    }
    values.push_back(*parsed);
  }
  std::sort(values.begin(), values.end());
  // unique drops only adjacent duplicates, hence the sort first.
  values.erase(std::unique(values.begin(), values.end()), values.end());
  return PreferredValues{values};
}

}  // namespace compcalc
