// Drops the candidates that can never improve a board, before the integer program sees them.
#pragma once

#include <cstddef>
#include <vector>

#include "bom_model.hpp"

namespace compcalc {

// The values of a choice that cost something, as one sorted list without repeats: resistor
// indices as they are, capacitor indices after all resistor indices.
std::vector<std::size_t> costedValues(const BomModel& model, const BomChoice& choice);

// The indices of the choices of `requirement` worth offering, in their original order.
// A choice is dropped when another needs a subset of its costed values with fewer parts, or as
// many parts and no larger worst-case error (ties go to the better ranked): swapping the other in
// never raises any part of the board's cost, so the optimum is unchanged.
std::vector<std::size_t> undominatedChoices(const BomModel& model, const BomRequirement& requirement);

}  // namespace compcalc
