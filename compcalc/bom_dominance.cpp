#include "bom_dominance.hpp"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <numeric>
#include <set>

namespace compcalc {
namespace {

// Whether `kept` holds `values` or any of its subsets. Enumerating subsets by bit mask needs
// fewer than 32 values; a network of three parts brings at most three, a choice at most nine.
bool holdsSubsetOf(const std::set<std::vector<std::size_t>>& kept, const std::vector<std::size_t>& values) {
  assert(values.size() < 32);
  const std::uint32_t subsets = std::uint32_t{1} << values.size();
  std::vector<std::size_t> subset;
  for (std::uint32_t mask = 0; mask < subsets; ++mask) {
    subset.clear();
    for (std::size_t bit = 0; bit < values.size(); ++bit) {
      if ((mask >> bit) & 1U) subset.push_back(values[bit]);
    }
    if (kept.contains(subset)) return true;
  }
  return false;
}

}  // namespace

std::vector<std::size_t> costedValues(const BomModel& model, const BomChoice& choice) {
  std::vector<std::size_t> values;
  for (const std::size_t value : choice.resistorValues) {
    if (!model.resistorPreferred.at(value)) values.push_back(value);
  }
  for (const std::size_t value : choice.capacitorValues) {
    if (!model.capacitorPreferred.at(value)) values.push_back(model.resistorPreferred.size() + value);
  }
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  return values;
}

std::vector<std::size_t> undominatedChoices(const BomModel& model, const BomRequirement& requirement) {
  const std::vector<BomChoice>& choices = requirement.choices;
  // Visited best first by parts, then error, then rank, a choice is dominated exactly when an
  // earlier kept one needs a subset of its values.
  std::vector<std::size_t> order(choices.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (choices[a].partCount != choices[b].partCount) return choices[a].partCount < choices[b].partCount;
    return choices[a].worstError < choices[b].worstError;
  });
  std::set<std::vector<std::size_t>> kept;
  std::vector<std::size_t> worthOffering;
  for (const std::size_t index : order) {
    std::vector<std::size_t> values = costedValues(model, choices[index]);
    if (holdsSubsetOf(kept, values)) continue;
    kept.insert(std::move(values));
    worthOffering.push_back(index);
  }
  std::sort(worthOffering.begin(), worthOffering.end());
  return worthOffering;
}

}  // namespace compcalc
