/*
 * Looks up result columns by name and derives a result's part totals from its placed networks.
 * finishResult needs the networks in place first, and calling it again recomputes the totals
 * instead of adding to them.
 */
#include "compcalc/search/result.hpp"

#include <algorithm>
#include <stdexcept>

namespace compcalc {

// The layout must be set; a quantities vector shorter than the layout also throws
// std::out_of_range, through at().
double Result::quantity(const std::string& name) const {
  for (std::size_t i = 0; i < layout->quantities.size(); ++i) {
    if (layout->quantities[i].name == name) return quantities.at(i);
  }
  throw std::out_of_range("no quantity " + name);
}

PlacedNetwork placeNetwork(std::string role, ComponentKind kind, double value, std::vector<double> parts,
                           std::string text) {
  return PlacedNetwork{std::move(role), kind, value, std::move(parts), std::move(text)};
}

void finishResult(Result& result, const PreferredValues& prefer) {
  result.partCount = 0;
  result.resistorValues.clear();
  result.capacitorValues.clear();
  for (const PlacedNetwork& network : result.networks) {
    result.partCount += network.partCount();
    auto& values = network.kind == ComponentKind::resistor ? result.resistorValues : result.capacitorValues;
    values.insert(values.end(), network.parts.begin(), network.parts.end());
  }
  result.outsidePreferred = 0;
  for (auto* values : {&result.resistorValues, &result.capacitorValues}) {
    // Sorting brings equal values together for unique, which removes only neighbours. Each kind
    // has its own list, so equal numbers in ohms and farads stay distinct.
    std::sort(values->begin(), values->end());
    values->erase(std::unique(values->begin(), values->end()), values->end());
    result.outsidePreferred += static_cast<int>(
        std::count_if(values->begin(), values->end(), [&](double v) { return !prefer.contains(v); }));
  }
}

}  // namespace compcalc
