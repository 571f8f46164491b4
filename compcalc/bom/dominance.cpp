/*
 * Thins each requirement's choices to those worth giving the integer program. offeredChoices
 * reduces every choice to its costed values once, then works in rounds: it counts how many
 * requirements still need each value, splits each offer's values into shared and private by that
 * count, and drops the dominated offers. A dropped offer can leave a value with one requirement
 * only, which makes it private next round and can let further offers go. Offers keep their
 * original choice index throughout, as it is the key into both the costed lists and the model.
 */
#include "compcalc/bom/dominance.hpp"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <map>
#include <set>
#include <tuple>

namespace compcalc {
namespace {

// How many requirements' offers need each costed value.
using RequirementsUsing = std::map<PartValue, int>;

// Whether `kept` holds `values` or any of its subsets. Enumerating subsets by bit mask needs
// fewer than 32 values; a network of three parts brings at most three, a choice at most nine.
bool holdsSubsetOf(const std::set<std::vector<PartValue>>& kept, const std::vector<PartValue>& values) {
  assert(values.size() < 32);
  // Bit i of the mask stands for values[i]: three values give 8 masks, and mask 5 picks the first
  // and third. A subset keeps the order of `values`, so it matches a kept list only when both are
  // sorted. Mask 0 is the empty subset, so a kept offer without shared values covers every later
  // one.
  const std::uint32_t subsets = std::uint32_t{1} << values.size();
  std::vector<PartValue> subset;
  for (std::uint32_t mask = 0; mask < subsets; ++mask) {
    subset.clear();
    for (std::size_t bit = 0; bit < values.size(); ++bit) {
      if ((mask >> bit) & 1U) subset.push_back(values[bit]);
    }
    if (kept.contains(subset)) return true;
  }
  return false;
}

// The offers of `candidates` (one requirement's), with values split by `requirementsUsing`.
std::vector<BomOffer> splitValues(const std::vector<BomOffer>& candidates,
                                  const std::vector<std::vector<PartValue>>& costed,
                                  const RequirementsUsing& requirementsUsing) {
  std::vector<BomOffer> offers;
  for (const BomOffer& candidate : candidates) {
    BomOffer offer{candidate.requirement, candidate.choice, {}, 0, 0};
    for (const PartValue& value : costed[candidate.choice]) {
      if (requirementsUsing.at(value) > 1) {
        offer.sharedValues.push_back(value);
      } else if (value.kind == ComponentKind::resistor) {
        ++offer.privateResistorValues;
      } else {
        ++offer.privateCapacitorValues;
      }
    }
    offers.push_back(std::move(offer));
  }
  return offers;
}

// The undominated offers among `offers` (one requirement's), in choice order.
std::vector<BomOffer> undominated(const BomRequirement& requirement, std::vector<BomOffer> offers) {
  // Private counts lead the order, so (0, 2) ranks before (1, 0). The choice index at the end
  // leaves no ties, so the unstable sort below has one definite result.
  const auto key = [&](const BomOffer& offer) {
    const BomChoice& choice = requirement.choices[offer.choice];
    return std::make_tuple(offer.privateResistorValues, offer.privateCapacitorValues, choice.partCount,
                           choice.worstError, offer.choice);
  };
  // Visited best first, an offer is dominated exactly when an earlier kept one needs a subset of
  // its shared values.
  std::sort(offers.begin(), offers.end(),
            [&](const BomOffer& a, const BomOffer& b) { return key(a) < key(b); });
  std::set<std::vector<PartValue>> kept;
  std::vector<BomOffer> worthOffering;
  for (BomOffer& offer : offers) {
    if (holdsSubsetOf(kept, offer.sharedValues)) continue;
    kept.insert(offer.sharedValues);
    worthOffering.push_back(std::move(offer));
  }
  std::sort(worthOffering.begin(), worthOffering.end(),
            [](const BomOffer& a, const BomOffer& b) { return a.choice < b.choice; });
  return worthOffering;
}

}  // namespace

std::vector<PartValue> costedValues(const BomModel& model, const BomChoice& choice) {
  std::vector<PartValue> values;
  for (const std::size_t value : choice.resistorValues) {
    if (!model.resistorPreferred.at(value)) values.push_back({ComponentKind::resistor, value});
  }
  for (const std::size_t value : choice.capacitorValues) {
    if (!model.capacitorPreferred.at(value)) values.push_back({ComponentKind::capacitor, value});
  }
  // unique removes only neighbouring repeats, so the sort must come first; the subset test relies
  // on the same order.
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  return values;
}

std::vector<BomOffer> offeredChoices(const BomModel& model, const Deadline& deadline) {
  std::vector<std::vector<std::vector<PartValue>>> costed(model.requirements.size());
  std::vector<std::vector<BomOffer>> offers(model.requirements.size());
  for (std::size_t r = 0; r < model.requirements.size(); ++r) {
    for (std::size_t c = 0; c < model.requirements[r].choices.size(); ++c) {
      costed[r].push_back(costedValues(model, model.requirements[r].choices[c]));
      offers[r].push_back({r, c, {}, 0, 0});
    }
  }
  std::size_t offerCount = 0;
  while (true) {
    RequirementsUsing requirementsUsing;
    for (std::size_t r = 0; r < offers.size(); ++r) {
      // The set makes a requirement count once per value: a value in three offers of requirement 0
      // and one of requirement 1 counts 2, not 4.
      std::set<PartValue> used;
      for (const BomOffer& offer : offers[r])
        used.insert(costed[r][offer.choice].begin(), costed[r][offer.choice].end());
      for (const PartValue& value : used) ++requirementsUsing[value];
    }
    std::size_t remaining = 0;
    for (std::size_t r = 0; r < offers.size(); ++r) {
      offers[r] = undominated(model.requirements[r], splitValues(offers[r], costed[r], requirementsUsing));
      remaining += offers[r].size();
    }
    // Rounds only remove offers, so an equal count means the same offers, and the split just made
    // still fits them. The deadline is tested after a round, so at least one split is always done.
    if (remaining == offerCount || deadline.passed()) break;
    offerCount = remaining;
  }
  std::vector<BomOffer> all;
  for (std::vector<BomOffer>& requirementOffers : offers) {
    std::move(requirementOffers.begin(), requirementOffers.end(), std::back_inserter(all));
  }
  return all;
}

}  // namespace compcalc
