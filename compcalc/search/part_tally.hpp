// What the ranking keys count over the parts of a candidate: parts, distinct values, values outside
// --prefer and the series the values come from.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "compcalc/model/network.hpp"
#include "compcalc/model/parts_set.hpp"
#include "compcalc/search/ranking.hpp"

namespace compcalc {

// seriesRank - the first of E3, E6, E12, E24, E48, E96, E192 (0 to 6) whose decade holds `value`'s
// three-digit mantissa (within 1e-9 relative), 7 for none.
int seriesRank(double value);

// The facts of each part value of one network list, looked up once.
struct PartFacts {
  std::vector<bool> preferred;
  std::vector<std::uint8_t> seriesRank;
  // Which value each part is: its index in the list, or, for the lists of two legs of one
  // component kind, its index among the values of both, so that equal values coincide.
  std::vector<std::uint32_t> identity;
};

// partFacts - the facts of every part value of `list`.
PartFacts partFacts(const NetworkList& list, const PreferredValues& prefer);

// legPartFacts - the facts of two lists of one component kind, equal values of both one identity.
std::array<PartFacts, 2> legPartFacts(const NetworkList& first, const NetworkList& second,
                                      const PreferredValues& prefer);

// A network and the facts of its list.
struct TalliedNetwork {
  const Network* network;
  const PartFacts* facts;
};

// tallyParts - adds the parts of networks of one component kind (at most three networks) to the
// key's part count, distinct values, values outside --prefer and series mix. The networks of the
// other component kind add on top: their values cannot coincide.
void tallyParts(RankKey& key, std::initializer_list<TalliedNetwork> networks);

}  // namespace compcalc
