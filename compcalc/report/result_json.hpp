// One result as a JSON object, for the reports that write JSON (a search's, a board's).
#pragma once

#include <nlohmann/json.hpp>

#include "compcalc/search/result.hpp"

namespace compcalc {

// resultJson - one result: per network ROLE an object {value, parts, text}; then the quantities,
// a number that is not finite as null (as CSV leaves its field empty).
nlohmann::json resultJson(const Result& result);

}  // namespace compcalc
