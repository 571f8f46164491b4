/*
 * Prices one pick per requirement by gathering the non-preferred value indices of all picks, while
 * part counts and errors simply add up requirement by requirement.
 */
#include "compcalc/bom/model.hpp"

#include <cassert>
#include <set>

namespace compcalc {

BomCost costOfChoices(const BomModel& model, const std::vector<std::size_t>& choiceOf) {
  assert(choiceOf.size() == model.requirements.size());
  // Sets, so a value that two picks share costs 1, not 2; preferred values never enter them.
  std::set<std::size_t> resistors;
  std::set<std::size_t> capacitors;
  BomCost cost;
  for (std::size_t r = 0; r < choiceOf.size(); ++r) {
    const BomChoice& choice = model.requirements[r].choices.at(choiceOf[r]);
    for (const std::size_t value : choice.resistorValues) {
      if (!model.resistorPreferred.at(value)) resistors.insert(value);
    }
    for (const std::size_t value : choice.capacitorValues) {
      if (!model.capacitorPreferred.at(value)) capacitors.insert(value);
    }
    cost.partCount += choice.partCount;
    cost.worstErrorSum += choice.worstError;
  }
  cost.resistorValuesOutsidePrefer = static_cast<int>(resistors.size());
  cost.capacitorValuesOutsidePrefer = static_cast<int>(capacitors.size());
  return cost;
}

}  // namespace compcalc
