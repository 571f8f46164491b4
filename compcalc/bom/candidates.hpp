// The passing candidates of a board's requirements, turned into the integer program's model.
#pragma once

#include <vector>

#include "compcalc/bom/model.hpp"
#include "compcalc/model/parts_set.hpp"
#include "compcalc/search/result.hpp"

namespace compcalc {

// The model and the part value each of its value indices stands for.
struct BoardCandidates {
  BomModel model;
  std::vector<double> resistorValues;   // ascending; model.resistorPreferred follows it
  std::vector<double> capacitorValues;  // ascending; model.capacitorPreferred follows it
};

// buildCandidates - one requirement per entry of `passing` (its results, best first). Values
// equal to 1e-9 relative are one value, so that a series and own stock agree on 4.7 kΩ; those on
// `prefer` cost nothing.
BoardCandidates buildCandidates(const std::vector<std::vector<Result>>& passing,
                                const PreferredValues& prefer);

}  // namespace compcalc
