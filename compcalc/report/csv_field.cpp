/*
 * Guards against formula evaluation first and quotes second, so the added single quote ends up
 * inside any double quotes.
 */
#include "compcalc/report/csv_field.hpp"

namespace compcalc {

std::string csvText(std::string_view text) {
  const bool formulaLike =
      !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
  std::string field = formulaLike ? "'" : "";
  field += text;
  // Only a field with a separator, quote or line break needs wrapping.
  if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
  std::string quoted = "\"";
  for (const char c : field) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

}  // namespace compcalc
