// Shrinks the board's integer program before GLPK sees it, without changing its optimum.
#pragma once

#include <cstddef>
#include <vector>

#include "compcalc/bom/model.hpp"
#include "compcalc/model/deadline.hpp"

namespace compcalc {

// The values of a choice that cost something (those not preferred), sorted, without repeats.
std::vector<PartValue> costedValues(const BomModel& model, const BomChoice& choice);

// A choice worth offering to the integer program. Its costed values split into shared ones
// (another requirement's offers need them too) and private ones, which only this requirement can
// use: those cost exactly one each when the choice is taken, so the program charges them to the
// choice instead of giving them a variable, which makes its relaxation far tighter.
struct BomOffer {
  std::size_t requirement = 0;
  std::size_t choice = 0;
  std::vector<PartValue> sharedValues;  // costed values, sorted
  int privateResistorValues = 0;
  int privateCapacitorValues = 0;
};

// offeredChoices - the offers of every requirement, by requirement, then choice index. A choice is
// dropped when another of its requirement needs a subset of its shared values and is no worse by
// (private resistor values, private capacitor values, parts, worst-case error) in that order
// (ties go to the better ranked): swapping the other in never raises the board's cost. Dropping
// choices can make more values private, so it repeats until nothing changes, or until `deadline`:
// the offers of every round are sound, only less reduced.
std::vector<BomOffer> offeredChoices(const BomModel& model, const Deadline& deadline);

}  // namespace compcalc
