// The networks nearest to one value.
#pragma once

#include <cstddef>
#include <optional>

#include "compcalc/model/parts_set.hpp"
#include "compcalc/search/result.hpp"

namespace compcalc {

struct ValueRequest {
  double target = 0;  // ohms or farads, as parts.kind says
  PartsSet parts;
  PreferredValues prefer;
};

// The result columns: network; value, error.
const ResultLayout& valueLayout(ComponentKind kind);

// searchValue - the `top` networks nearest to the target by relative error, then parts, values
// outside --prefer, value; every network when `top` is empty.
Findings searchValue(const ValueRequest& request, std::optional<std::size_t> top);

}  // namespace compcalc
