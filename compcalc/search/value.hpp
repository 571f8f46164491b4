// The networks nearest to one value.
#pragma once

#include <cstddef>
#include <optional>

#include "compcalc/model/deadline.hpp"
#include "compcalc/model/parts_set.hpp"
#include "compcalc/search/ranking.hpp"
#include "compcalc/search/result.hpp"

namespace compcalc {

struct ValueRequest {
  double target = 0;  // ohms or farads, as parts.kind says
  PartsSet parts;
  PreferredValues prefer;
  std::optional<double> accuracy;  // the window the error must stay inside
  RankOrder rank = RankOrder::simple;
};

// The result columns: network; value, error, and min and max, the network with every part at the
// low or high end of its tolerance.
const ResultLayout& valueLayout(ComponentKind kind);

// searchValue - the `top` networks by request.rank, the worst error the relative error (the
// impedance key plays no part: every network is near the one target), inside the accuracy or else
// the acceptance window; every such network when `top` is empty. The simple order leaves out a
// network that still meets the window with one of its parts left out (the others alone in series
// or in parallel). Ends soon after `deadline` with the best found by then (timeLimitReached).
Findings searchValue(const ValueRequest& request, std::optional<std::size_t> top, const Deadline& deadline);

}  // namespace compcalc
